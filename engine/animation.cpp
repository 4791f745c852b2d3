/*
 * Plays animation clips as time counters: each distinct clip has a state with its speed, elapsed
 * nanoseconds and playing flag. play() rewinds every state and starts one, advance() moves it on
 * by game time until its length is reached, and the queries read the same states. The list is
 * brought up to date through state(), which play() and setSpeed() use.
 */
#include "platform/animation.h"

#include <cmath>
#include <cstdio>

#include "engine/engine.h"
#include "engine/quote.h"

namespace rd {

void Animation::describe(ClassBuilder<Animation>& c) {
    c.field("clips", &Animation::clips)
        .field("clip", &Animation::clip)
        .field("playOnStart", &Animation::playOnStart);
}

void Animation::ensureStates() {
    // A clip listed twice, or both in `clips` and `clip`, gets one state, so the counts differ and
    // the list is rebuilt on each call. With clips A and B and `clip` A, that is 2 states against
    // 3.
    if (states_.size() == clips.size() + (clip ? 1u : 0u)) return;
    std::vector<AnimationState> old = std::move(states_);
    states_.clear();
    auto add = [&](AnimationClip* c) {
        if (!c) return;
        for (const AnimationState& s : states_)
            if (s.clip == c) return;
        AnimationState st;
        st.clip = c;
        // Carries speed and progress over, so a rebuild doesn't interrupt a playing clip.
        for (const AnimationState& o : old)
            if (o.clip == c) st = o;
        states_.push_back(st);
    };
    for (AnimationClip* c : clips) add(c);
    add(clip);
}

void Animation::onCreate() { ensureStates(); }

void Animation::onStart() {
    if (playOnStart && clip) play(clip->name);
}

// The pointer holds only until the list is next rebuilt. The first match wins when clips share a
// name.
AnimationState* Animation::state(std::string_view name) {
    ensureStates();
    for (AnimationState& s : states_)
        if (s.clip->name == name) return &s;
    return nullptr;
}

bool Animation::play(std::string_view name) {
    AnimationState* target = state(name);
    // An unknown name leaves whatever is playing untouched.
    if (!target) return false;
    for (AnimationState& s : states_) {
        s.playing = false;
        s.elapsedNs = 0;
    }
    target->playing = true;
    engine().trace().event("anim")
        .str("object", gameObject().name())
        .str("op", "play")
        .str("clip", name)
        .num("speed", target->speed)
        .num("length", target->clip->length);
    return true;
}

void Animation::stop() {
    for (AnimationState& s : states_) {
        s.playing = false;
        s.elapsedNs = 0;
    }
    engine().trace().event("anim").str("object", gameObject().name()).str("op", "stop").str("clip", "").num("speed", 0.0f);
}

bool Animation::isPlaying() const {
    for (const AnimationState& s : states_)
        if (s.playing) return true;
    return false;
}

bool Animation::isPlaying(std::string_view name) const {
    for (const AnimationState& s : states_)
        if (s.playing && s.clip->name == name) return true;
    return false;
}

float Animation::length(const AnimationClip* c) const {
    if (!c) return 0.0f;
    for (const AnimationState& s : states_)
        if (s.clip->name == c->name) return s.length();
    return 0.0f;
}

void Animation::setSpeed(std::string_view name, float speed) {
    AnimationState* s = state(name);
    // Written as a negated range so that NaN is refused too. Speed 0 is allowed and holds the clip
    // where it is.
    if (!(speed >= 0.0f && speed <= kMaxSpeed)) {
        char text[128];
        std::snprintf(text, sizeof text, "(%g) refused: a clip speed must be a number from 0 to %g; it stays %g",
                      static_cast<double>(speed), static_cast<double>(kMaxSpeed),
                      static_cast<double>(s ? s->speed : 1.0f));
        log().error("Animation on " + quote(gameObject().name()) + ": setSpeed of clip " +
                    quote(name) + text);
        return;
    }
    if (s) s->speed = speed;
}

const AnimationState* Animation::current() const {
    for (const AnimationState& s : states_)
        if (s.playing) return &s;
    return nullptr;
}

void Animation::advance(std::int64_t gameDeltaNs) {
    for (AnimationState& s : states_) {
        if (!s.playing) continue;
        const std::int64_t lengthNs = Time::toNs(s.clip->length);
        // Compared before rounding, so no speed can carry the played time past the 64-bit range.
        const double step = std::fmax(static_cast<double>(gameDeltaNs) * static_cast<double>(s.speed), 0.0);
        if (step < static_cast<double>(lengthNs - s.elapsedNs)) s.elapsedNs += std::llround(step);
        else s.elapsedNs = lengthNs;
        // Checked after the addition because rounding can reach the end: with 10 ns left, a step
        // of 9.6 passes the test above and rounds to 10.
        if (s.elapsedNs >= lengthNs) {
            s.playing = false;
            s.elapsedNs = lengthNs;
        }
    }
}

}  // namespace rd
