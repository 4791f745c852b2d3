/*
 * Plays keyframed clips on the objects below a component, as offsets laid over whatever else moves
 * those objects. Each clip has a state with its time, speed and bindings from tracks to
 * transforms. play starts one clip and ends the others, advance moves its clock, and pose swaps
 * the value it applied last for the new sample, so release can take out exactly the clip's own
 * share. soundEvents runs a frame ahead of the clip and hands its sounds over with a delay. A
 * state must be bound before it is posed.
 */
#include "platform/animation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/base/quote.h"
#include "engine/core/engine.h"
#include "platform/audio.h"
#include "platform/visual.h"

namespace rd {

// The value that changes nothing: a zero offset or rotation, a scale factor of 1, active at 1.
// bind and release record it as the applied value while no pose is on the target.
Vec3 AnimationTrack::neutral() const {
    switch (property) {
        case Property::Scale: return Vec3::one();
        case Property::Active: return {1.0f, 0.0f, 0.0f};
        default: return {};
    }
}

Vec3 AnimationTrack::sample(float t) const {
    if (keys.empty()) return neutral();
    // The first key after t; the one before it is where t lies.
    const auto next = std::upper_bound(keys.begin(), keys.end(), t,
                                       [](float time, const AnimationKey& k) { return time < k.time; });
    // Outside the keys the nearest one holds: the first before its time, the last from its time
    // on.
    if (next == keys.begin()) return keys.front().value;
    if (next == keys.end()) return keys.back().value;
    const AnimationKey& a = *(next - 1);
    // Active steps instead of blending: the key last reached holds until the next one.
    if (property == Property::Active) return a.value;
    const AnimationKey& b = *next;
    // a.time <= t < b.time here, so the divisor is positive. With keys 0 at 0 s and 10 at 0.1 s, t
    // = 0.025 gives f = 0.25 and the value 2.5.
    const float f = (t - a.time) / (b.time - a.time);
    return a.value + (b.value - a.value) * f;
}

void Animation::describe(ClassBuilder<Animation>& c) {
    c.field("clips", &Animation::clips)
        .field("clip", &Animation::clip)
        .field("playOnStart", &Animation::playOnStart)
        .field("audioSource", &Animation::audioSource);
}

void Animation::ensureStates() {
    // The default clip needs a state of its own only when the list does not already hold it.
    const bool extra = clip && std::find(clips.begin(), clips.end(), clip) == clips.end();
    if (states_.size() == clips.size() + (extra ? 1u : 0u)) return;
    // Rebuilding replaces the elements, so a pointer got from state() must not be kept across a
    // change of the clip list.
    std::vector<AnimationState> old = std::move(states_);
    states_.clear();
    // Gives a clip one state at most: nulls and repeats are passed over.
    auto add = [&](AnimationClip* c) {
        if (!c) return;
        for (const AnimationState& s : states_)
            if (s.clip == c) return;
        AnimationState st;
        st.clip = c;
        // A clip that had a state keeps it whole, so its speed, played time and applied values
        // survive the rebuild.
        for (const AnimationState& o : old)
            if (o.clip == c) st = o;
        states_.push_back(st);
    };
    for (AnimationClip* c : clips) add(c);
    add(clip);
}

void Animation::onCreate() {
    ensureStates();
    for (AnimationState& s : states_) bind(s);
    // A source that was set stays; otherwise one is looked up from this object down.
    if (!audioSource) audioSource = gameObject().getComponentInChildren<AudioSource>(true);
}

void Animation::onDestroy() {
    // The objects below go with this one: nothing to put back.
    for (AnimationState& s : states_) s.bindings.clear();
}

namespace {
/// The object `path` names below `from` ("Model/Bolt"; empty: `from` itself), or null.
GameObject* below(GameObject& from, std::string_view path) {
    // Takes one name per turn: for "Model/Bolt" it finds Model among the children, then Bolt among
    // Model's. The first match that is not destroyed wins, and a step without a match leaves null,
    // which ends the walk.
    GameObject* at = &from;
    std::string_view rest = path;
    while (at && !rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        GameObject* found = nullptr;
        for (GameObject* c : at->children())
            if (!c->destroyed() && c->name() == name) {
                found = c;
                break;
            }
        at = found;
    }
    return at;
}
}  // namespace

void Animation::bind(AnimationState& s) {
    // Bindings run parallel to the clip's tracks, and pose and release pair them by index. Filling
    // them anew forgets what was applied without taking it off the targets.
    s.bindings.assign(s.clip->tracks.size(), {});
    for (std::size_t i = 0; i < s.clip->tracks.size(); ++i) {
        const AnimationTrack& track = s.clip->tracks[i];
        GameObject* at = below(gameObject(), track.path);
        // The binding keeps its null target: pose skips it and unboundTracks counts it.
        if (!at) continue;
        AnimationState::Binding& b = s.bindings[i];
        b.target = &at->transform();
        b.applied = track.neutral();
        // Active hides sprites instead of switching the object off. They are gathered once, here,
        // so a sprite added below later is not affected until the next bind.
        if (track.property == AnimationTrack::Property::Active)
            b.sprites = at->getComponentsInChildren<Sprite>(true);
    }
    // An event whose part is not found keeps null and sounds from this object's own position.
    s.eventParts.assign(s.clip->events.size(), nullptr);
    for (std::size_t i = 0; i < s.clip->events.size(); ++i)
        if (GameObject* at = below(gameObject(), s.clip->events[i].path))
            s.eventParts[i] = &at->transform();
}

// Counts event parts as well as tracks. An empty path names the object itself, so it does not
// count as unbound.
int Animation::unboundTracks() {
    ensureStates();
    int n = 0;
    for (AnimationState& s : states_) {
        // A state added after onCreate has no bindings yet; without this its tracks would go
        // uncounted.
        if (s.bindings.size() != s.clip->tracks.size()) bind(s);
        for (const AnimationState::Binding& b : s.bindings)
            if (!b.target) ++n;
        for (const Transform* part : s.eventParts)
            if (!part) ++n;
    }
    return n;
}

// Works on the difference to the last pose, so movement from elsewhere is kept. At z = 1 a sample
// of -0.08 gives 0.92; if other code then adds 0.5, a sample of -0.04 gives 1.42 + 0.08 - 0.04 =
// 1.46.
void Animation::pose(AnimationState& s, float clipTime) {
    for (std::size_t i = 0; i < s.bindings.size(); ++i) {
        AnimationState::Binding& b = s.bindings[i];
        if (!b.target) continue;
        const AnimationTrack& track = s.clip->tracks[i];
        const Vec3 v = track.sample(clipTime);
        Transform& t = *b.target;
        switch (track.property) {
            case AnimationTrack::Property::Position:
                t.setLocalPosition(t.localPosition() - b.applied + v);
                break;
            case AnimationTrack::Property::Rotation:
                // The applied turn sits on the right, so its conjugate must follow directly to
                // cancel it before the new turn goes on. Rotations do not commute: another order
                // would give another result.
                t.setLocalRotation(t.localRotation() * Quat::euler(b.applied).conjugate() * Quat::euler(v));
                break;
            case AnimationTrack::Property::Scale: {
                const Vec3 k = t.localScale();
                // Divides the old factor out before the new one goes in: scale 3 with 1.5 applied
                // and 2 sampled becomes 4. An applied factor must not be zero.
                t.setLocalScale({k.x / b.applied.x * v.x, k.y / b.applied.y * v.y, k.z / b.applied.z * v.z});
                break;
            }
            case AnimationTrack::Property::Active:
                for (Sprite* sp : b.sprites) sp->hidden = v.x <= 0.5f;
                break;
        }
        b.applied = v;
        b.live = true;
    }
}

// Undoes the last pose. Only a binding that pose has written is live, so a null target is not
// reached and a second release does nothing.
void Animation::release(AnimationState& s) {
    for (std::size_t i = 0; i < s.bindings.size(); ++i) {
        AnimationState::Binding& b = s.bindings[i];
        if (!b.live) continue;
        const AnimationTrack& track = s.clip->tracks[i];
        Transform& t = *b.target;
        switch (track.property) {
            case AnimationTrack::Property::Position: t.setLocalPosition(t.localPosition() - b.applied); break;
            case AnimationTrack::Property::Rotation:
                t.setLocalRotation(t.localRotation() * Quat::euler(b.applied).conjugate());
                break;
            case AnimationTrack::Property::Scale: {
                const Vec3 k = t.localScale();
                t.setLocalScale({k.x / b.applied.x, k.y / b.applied.y, k.z / b.applied.z});
                break;
            }
            case AnimationTrack::Property::Active:
                // What the sprites showed before the clip is not recorded: they all become
                // visible.
                for (Sprite* sp : b.sprites) sp->hidden = false;
                break;
        }
        b.applied = track.neutral();
        b.live = false;
    }
}

void Animation::onStart() {
    if (playOnStart && clip) play(clip->name);
}

AnimationState* Animation::state(std::string_view name) {
    ensureStates();
    for (AnimationState& s : states_)
        if (s.clip->name == name) return &s;
    return nullptr;
}

bool Animation::play(std::string_view name) {
    AnimationState* target = state(name);
    // An unknown name returns before anything is touched, so a clip already running goes on.
    if (!target) return false;
    for (AnimationState& s : states_) {
        // The target's own state is released too, so a replay starts from the unposed object.
        release(s);
        s.playing = false;
        s.elapsedNs = 0;
        // Below zero, so that an event at time 0 still counts as not yet sounded.
        s.soundedUntilNs = -1;
    }
    if (target->bindings.size() != target->clip->tracks.size()) bind(*target);
    target->playing = true;
    // Posed at once, so the first keys take hold without waiting for the next advance.
    pose(*target, 0.0f);
    engine().trace().event("anim")
        .str("object", gameObject().name())
        .str("op", "play")
        .str("clip", name)
        .num("speed", target->speed)
        .num("length", target->clip->length);
    // The next frame is expected to advance the clip as far as this frame's time would.
    const double ahead =
        static_cast<double>(engine().time().gameDeltaNs()) * static_cast<double>(target->speed);
    // Capped at the clip's length while still a double, so a high speed cannot overflow the
    // rounding.
    soundEvents(*target, std::llround(std::fmin(
                             ahead, static_cast<double>(Time::toNs(target->clip->length)))));
    return true;
}

void Animation::stop() {
    for (AnimationState& s : states_) {
        release(s);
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
    // Matched by name, not by pointer, as play does.
    for (const AnimationState& s : states_)
        if (s.clip->name == c->name) return s.length();
    return 0.0f;
}

void Animation::setSpeed(std::string_view name, float speed) {
    AnimationState* s = state(name);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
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

// Sounds the events after soundedUntilNs and up to one step beyond the current time, then moves
// that mark, so each plays once per run. With the clip at 100 ms, a step of 16 ms and a real frame
// of 16 ms, an event at 104 ms is delayed by 4/16 of the frame, 4 ms.
void Animation::soundEvents(AnimationState& s, std::int64_t clipStepNs) {
    const std::vector<AnimationEvent>& events = s.clip->events;
    if (events.empty()) return;
    const std::int64_t lengthNs = Time::toNs(s.clip->length);
    const std::int64_t now = s.elapsedNs;
    // A key authored on a frame's moment may lie a rounding past it: it is that frame's.
    constexpr std::int64_t kSlackNs = 1000;
    const std::int64_t until =
        std::min(lengthNs, now + std::max<std::int64_t>(clipStepNs, 0) + kSlackNs);
    // The delay is in real seconds: the event's share of the clip step is applied to the real
    // frame, so slowed game time or a faster clip keeps its place in the frame.
    const double realStep = static_cast<double>(engine().time().realDeltaNs());
    // A clip without tracks passes play's size check even when unbound, so its event parts may be
    // missing here.
    if (s.eventParts.size() != events.size()) bind(s);
    for (std::size_t i = 0; i < events.size(); ++i) {
        const AnimationEvent& e = events[i];
        const std::int64_t at = Time::toNs(e.time);
        if (at <= s.soundedUntilNs || at > until) continue;
        // One ahead of the clip is held back by its share of the frame; one already passed
        // (a frame longer than the last) sounds at once.
        const double delay =
            at > now && clipStepNs > 0
                ? static_cast<double>(at - now) / static_cast<double>(clipStepNs) * realStep * 1e-9
                : 0.0;
        // Without a source the event is dropped, not kept for later: the mark below moves past it
        // all the same.
        if (!audioSource) continue;
        const Transform* part = s.eventParts[i];
        audioSource->playOneShotAt(e.sound, e.volume,
                                   part ? part->position() : transform().position(), delay);
    }
    // The mark does not move back. If a 33 ms frame looked ahead to 133 ms and the next one only
    // reaches 132 ms, 133 stays and nothing sounds twice.
    s.soundedUntilNs = std::max(s.soundedUntilNs, until);
}

void Animation::advance(std::int64_t gameDeltaNs) {
    for (AnimationState& s : states_) {
        if (!s.playing) continue;
        const std::int64_t lengthNs = Time::toNs(s.clip->length);
        const std::int64_t before = s.elapsedNs;
        // Compared before rounding, so no speed can carry the played time past the 64-bit range.
        const double step = std::fmax(static_cast<double>(gameDeltaNs) * static_cast<double>(s.speed), 0.0);
        if (step < static_cast<double>(lengthNs - s.elapsedNs)) s.elapsedNs += std::llround(step);
        else s.elapsedNs = lengthNs;
        // Called after the time has moved and before the end is handled, so events passed in the
        // last step still sound. The step is the time really added: at 0.49 s of a 0.5 s clip, a
        // step of 0.02 s counts as 0.01 s.
        soundEvents(s, s.elapsedNs - before);
        if (s.elapsedNs >= lengthNs) {
            s.playing = false;
            s.elapsedNs = lengthNs;
            // A finished clip does not hold its last key: its share comes off and the objects
            // return to their own pose.
            release(s);
        } else {
            pose(s, s.time());
        }
    }
}

}  // namespace rd
