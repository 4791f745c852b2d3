/*
 * Moves, scales, turns, fades, punches or shakes a target over time, with one component for each
 * motion. play starts the clock, begin captures the target's start values once the delay is over,
 * and each update runs advance, which turns the elapsed time into progress t from 0 to 1 and hands
 * it to apply. apply works from the captured start, not from the last frame, so apply(0) is also
 * how a tween rewinds. Tweens starts motions from code, reusing spent components, and plays,
 * rewinds or kills them in groups.
 */
#include "platform/tween.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/engine.h"
#include "engine/base/quote.h"
#include "platform/app.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "platform/visual.h"

namespace rd {

namespace {

// Fast at first and slowing to the end: t = 0.5 already gives 0.75.
float easeOutQuad(float t) { return 1.0f - (1.0f - t) * (1.0f - t); }

Vec3 randomDirection(Random& r) {
    // Uniform on the sphere: z uniform in [-1, 1], angle uniform about it.
    const float z = r.range(-1.0f, 1.0f);
    const float a = r.range(0.0f, 2.0f * 3.14159265f);
    // The radius of the circle at height z. The clamp keeps a rounding error from putting a
    // negative number under the root.
    const float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {s * std::cos(a), s * std::sin(a), z};
}


// A zero vector has no direction, so the x axis stands in. This happens when the cross product of
// two parallel directions is passed in.
Vec3 unit(Vec3 v) {
    const float m = v.magnitude();
    return m > 0.0f ? v / m : Vec3{1.0f, 0.0f, 0.0f};
}

}  // namespace

void Tween::describe(ClassBuilder<Tween>& c) {
    c.recyclableWhereUnset()
        .field("id", &Tween::id)
        .field("kind", &Tween::kind)
        .field("target", &Tween::target)
        .field("to", &Tween::to)
        .field("duration", &Tween::duration)
        .field("delay", &Tween::delay)
        .field("strength", &Tween::strength)
        .field("vibrations", &Tween::vibrations, FieldRange::count().atMost(Tween::kMaxVibrations))
        .field("randomness", &Tween::randomness)
        .field("fadeOut", &Tween::fadeOut)
        .field("snapping", &Tween::snapping)
        .field("punch", &Tween::punch)
        .field("elasticity", &Tween::elasticity, FieldRange::atLeast(0.0).atMost(1.0))
        .field("autoPlay", &Tween::autoPlay)
        .field("autoKill", &Tween::autoKill)
        .method("play", &Tween::play)
        .method("rewind", &Tween::rewind)
        .method("kill", &Tween::kill);
}

Tween::Motion Tween::motionOf(std::string_view kind) {
    static constexpr std::pair<std::string_view, Motion> kKinds[] = {
        {"moveZ", Motion::MoveZ},           {"moveY", Motion::MoveY},   {"shakePosition", Motion::ShakePosition},
        {"shakeRotation", Motion::ShakeRotation}, {"punchScale", Motion::PunchScale}, {"scale", Motion::Scale},
        {"turnY", Motion::TurnY},           {"fade", Motion::Fade}};
    for (const auto& [name, motion] : kKinds)
        if (kind == name) return motion;
    // apply writes nothing for an unknown kind, though the tween still runs through its time.
    return Motion::Unknown;
}

void Tween::onCreate() {
    hadTarget_ = target != nullptr;
    if (motionOf(kind) == Motion::Unknown)
        log().error("Tween on " + quote(gameObject().path()) + ": unknown kind " + quote(kind) +
                    " (moveZ, moveY, shakePosition, shakeRotation, punchScale, scale, turnY, fade); it will "
                    "not move anything");
}

void Tween::onStart() {
    // A tween that code has already played or killed before its start is left as it is.
    if (autoPlay && state_ == State::Waiting) play();
}

void Tween::onUpdate() { advance(time().gameDeltaNs()); }

void Tween::play() {
    // Playing a running tween does not restart it, and a killed one stays dead.
    if (state_ == State::Killed || isPlaying()) return;
    if (state_ == State::Complete) rewind();
    elapsedNs_ = 0;
    state_ = State::Delaying;
    // Without a delay the start values are captured during this call, not at the next update, so
    // the fields a motion uses must be set before play.
    if (delay <= 0.0f) begin();
}

void Tween::rewind() {
    if (state_ == State::Killed) return;
    // Before the first begin there are no start values, and the target has not been moved.
    if (captured_) apply(0.0f);
    elapsedNs_ = 0;
    state_ = State::Waiting;
}

// Leaves the target where the motion had brought it; only rewind puts it back.
void Tween::kill() {
    state_ = State::Killed;
    shakePoints_.clear();
}

void Tween::begin() {
    state_ = State::Moving;
    // A tween rewound and played again starts from the same place; a new one from where the
    // target is now.
    if (!captured_) {
        Transform* tp = targetTransform();
        if (!tp) {
            // Killed instead of left moving: advance looks for this state right after begin.
            kill();
            return;
        }
        Transform& t = *tp;
        startPosition_ = t.position();
        startRotation_ = t.rotation();
        startLocalRotation_ = t.localRotation();
        startScale_ = t.localScale();
        // Looked up because moveY on a control drives the control's own y, not the transform; the
        // sprite below serves fade.
        control_ = t.gameObject().getComponent<UiControl>();
        if (control_) startControlY_ = control_->y;
        sprite_ = t.gameObject().getComponent<Sprite>();
        if (sprite_) startAlpha_ = sprite_->alpha;
        captured_ = true;
    }
    // Resolved at each begin, so a changed kind counts from the next run. Jolts are drawn anew as
    // well, so a replayed shake takes a different path.
    motion_ = motionOf(kind);
    if (motion_ == Motion::ShakePosition || motion_ == Motion::ShakeRotation) makeShakePoints();
}

void Tween::makeShakePoints() {
    Random& r = random();
    // However long the shake, its jolts stay a number a phone holds.
    constexpr float kMostJolts = 100000.0f;
    // vibrations counts jolts per second: 10 over 0.5 s makes 5. Below one jolt the list holds a
    // single zero point, and the target does not shake.
    const float jolts = static_cast<float>(vibrations) * duration;
    const int n = jolts >= 1.0f ? static_cast<int>(std::lround(std::min(jolts, kMostJolts))) : 1;
    shakePoints_.assign(static_cast<std::size_t>(n), Vec3{});
    Vec3 dir = randomDirection(r);
    // In degrees: at 0 the jolts swing along one straight line, at 90 one may leave sideways.
    const float spread = std::clamp(randomness, 0.0f, 180.0f) * Quat::kDegToRad;
    for (int i = 0; i + 1 < n; ++i) {
        if (i > 0) {
            // Swing back past the start, off the straight line by up to `randomness`.
            const Vec3 back = -dir;
            // The cross product is perpendicular to the way back, so the cosine and sine below
            // tilt that way by exactly the angle a.
            const Vec3 side = unit(cross(back, randomDirection(r)));
            const float a = r.range(0.0f, spread);
            dir = unit(back * std::cos(a) + side * std::sin(a));
        }
        // With 5 points and strength 1 the sizes fall 1, 0.8, 0.6, 0.4, and the untouched last
        // point is 0.
        const float size = fadeOut ? strength * (1.0f - static_cast<float>(i) / static_cast<float>(n)) : strength;
        shakePoints_[static_cast<std::size_t>(i)] = dir * size;
    }
    // The last jolt lands back at the start.
}

void Tween::apply(float t) {
    Transform* tp = targetTransform();
    if (!tp) {
        kill();
        return;
    }
    Transform& tr = *tp;
    if (motion_ == Motion::PunchScale) {
        // The offset is zero at both ends, so the scale finishes where it started.
        tr.setLocalScale(startScale_ + punchOffsetAt(punch, vibrations, elasticity, t));
        return;
    }
    if (motion_ == Motion::Scale) {
        // One number serves all three axes, so a start scale that was uneven ends up even.
        tr.setLocalScale(startScale_ + (Vec3{to, to, to} - startScale_) * easeOutQuad(t));
        return;
    }
    if (motion_ == Motion::TurnY) {
        // Not eased: the turn grows evenly with t. Placed on the left, it goes about the parent's
        // up axis, not the target's own tilted one.
        tr.setLocalRotation(Quat::angleAxis(to * t, Vec3::up()) * startLocalRotation_);
        return;
    }
    if (motion_ == Motion::Fade) {
        // Without a sprite on the target a fade changes nothing but still runs to its end.
        if (sprite_) sprite_->alpha = startAlpha_ + (to - startAlpha_) * easeOutQuad(t);
        return;
    }
    if (motion_ == Motion::MoveZ || motion_ == Motion::MoveY) {
        const bool alongY = motion_ == Motion::MoveY;
        if (alongY && control_) {
            float y = startControlY_ + (to - startControlY_) * easeOutQuad(t);
            if (snapping) y = std::round(y);
            control_->y = y;
            return;
        }
        // Read afresh and changed on one axis only, so other code or a second tween can move the
        // remaining axes meanwhile.
        Vec3 p = tr.position();
        const float from = alongY ? startPosition_.y : startPosition_.z;
        float v = from + (to - from) * easeOutQuad(t);
        if (snapping) v = std::round(v);
        (alongY ? p.y : p.z) = v;
        tr.setPosition(p);
        return;
    }
    Vec3 offset{};
    // At both ends the offset stays zero, so a shake starts, finishes and rewinds exactly at the
    // captured place.
    if (t > 0.0f && t < 1.0f && !shakePoints_.empty()) {
        const float n = static_cast<float>(shakePoints_.size());
        // Progress along the list of points. With 5 points, t = 0.5 gives 2.5: index 2 and k =
        // 0.5, halfway from point 1 to point 2. The way to point 0 begins at zero.
        const float seg = std::min(t * n, n - 1e-4f);
        const auto i = static_cast<std::size_t>(seg);
        const Vec3 from = i == 0 ? Vec3{} : shakePoints_[i - 1];
        const float k = seg - static_cast<float>(i);
        offset = from + (shakePoints_[i] - from) * k;
    }
    if (motion_ == Motion::ShakePosition) {
        if (snapping) offset = {std::round(offset.x), std::round(offset.y), std::round(offset.z)};
        tr.setPosition(startPosition_ + offset);
    } else if (motion_ == Motion::ShakeRotation) {
        // Here the same offset is read as Euler angles, and snapping is not applied.
        tr.setRotation(startRotation_ * Quat::euler(offset));
    }
    // Any other kind was reported when the tween was created.
}

Vec3 Tween::punchOffsetAt(Vec3 punch, int vibrations, float elasticity, float t) {
    // Zero at both ends, and for NaN, which fails both comparisons.
    if (!(t > 0.0f && t < 1.0f)) return {};
    // `vibrations` half-waves under a straight fade: out, back past the start, out again...
    const float phase = static_cast<float>(std::max(1, vibrations)) * t;
    float swing = std::sin(3.14159265358979f * phase);
    // Only the swings back past the start are damped. With 4 vibrations and elasticity 0.5, t =
    // 0.125 gives 1 * 0.875 of the punch and t = 0.375 gives -0.5 * 0.625, about -0.31. At 0 they
    // vanish.
    if (swing < 0.0f) swing *= std::clamp(elasticity, 0.0f, 1.0f);
    return punch * (swing * (1.0f - t));
}

void Tween::advance(std::int64_t dtNs) {
    if (!isPlaying()) return;
    // Counts from play with the delay included; the delay is taken off again when t is worked out.
    elapsedNs_ += dtNs;
    const std::int64_t delayNs = Time::toNs(delay);
    if (state_ == State::Delaying) {
        if (elapsedNs_ < delayNs) return;
        // Time beyond the delay already counts as motion: with a delay of 0.1 s and a duration of
        // 0.4 s, 0.14 s elapsed gives t = 0.1.
        begin();
        if (state_ == State::Killed) return;
    }
    const std::int64_t durNs = Time::toNs(duration);
    // A duration of zero goes straight to the end. The cap makes a late frame land exactly on 1.
    const float t = durNs > 0 ? static_cast<float>(std::min<double>(1.0, static_cast<double>(elapsedNs_ - delayNs) / static_cast<double>(durNs))) : 1.0f;
    apply(t);
    // apply kills a tween whose target has gone, and that must not be overwritten with Complete.
    if (state_ == State::Killed) return;
    if (t >= 1.0f) {
        state_ = State::Complete;
        // Comes after the last apply, so the end value is in place before the tween is spent.
        if (autoKill) kill();
    }
}

// --- Tweens -----------------------------------------------------------------------------------

void Tweens::collect(std::vector<Component*>& out) const {
    // Appends the tweens not yet killed, the active scene's before the persistent scene's. There
    // may be no active scene, hence the null test.
    auto from = [&out](const Scene* s) {
        if (!s) return;
        for (const auto& o : s->objects()) {
            if (o->destroyed()) continue;
            for (const auto& c : o->components())
                if (auto* t = dynamic_cast<Tween*>(c.get()); t && t->state() != Tween::State::Killed) out.push_back(t);
        }
    };
    from(engine_.activeScene());
    from(&engine_.persistentScene());
}

std::vector<Tween*> Tweens::all() const {
    std::vector<Component*> found;
    collect(found);
    std::vector<Tween*> out;
    for (Component* c : found) out.push_back(static_cast<Tween*>(c));
    return out;
}

template <class F>
int Tweens::eachLive(F&& f) {
    // Listed before any is touched, in the engine's scratch (no allocation once it has grown).
    std::vector<Component*>& listed = engine_.listScratch();
    // The scratch list works like a stack: this call owns the entries from begin on and cuts them
    // off at the end, leaving those of an outer call alone. Indexes are used because a nested call
    // may grow the list and move its storage.
    const std::size_t begin = listed.size();
    collect(listed);
    const std::size_t end = listed.size();
    int n = 0;
    for (std::size_t i = begin; i < end; ++i)
        if (f(*static_cast<Tween*>(listed[i]))) ++n;
    listed.resize(begin);
    return n;
}

// Returns how many carry the id, including those already running, which play leaves unchanged.
int Tweens::playById(std::string_view id) {
    const int n = eachLive([&](Tween& t) {
        if (t.id != id) return false;
        t.play();
        return true;
    });
    engine_.trace().event("tween").str("op", "play").str("id", id).num("count", n);
    return n;
}

// The tweens go back to waiting and do not start again by themselves.
int Tweens::rewindAll() {
    const int n = eachLive([](Tween& t) {
        t.rewind();
        return true;
    });
    engine_.trace().event("tween").str("op", "rewindAll").num("count", n);
    return n;
}

int Tweens::killAll() {
    const int n = eachLive([](Tween& t) {
        t.kill();
        return true;
    });
    engine_.trace().event("tween").str("op", "killAll").num("count", n);
    return n;
}

// Readies a tween but does not play it. Duration, strength and the like keep old values from an
// earlier use, so each caller must set the ones its kind reads.
Tween& Tweens::startOn(Transform& t, std::string_view kind) {
    GameObject& o = t.gameObject();
    Tween* tw = nullptr;
    // Reuse needs the same target as well as a spent tween, which saves adding a component for
    // every motion.
    for (const auto& c : o.components())
        if (auto* x = dynamic_cast<Tween*>(c.get()); x && x->isSpent() && x->target == &t) {
            tw = x;
            break;
        }
    if (!tw) tw = o.addComponent<Tween>();
    // A reused tween starts over as a new one.
    tw->id.clear();
    tw->kind = std::string(kind);
    tw->target = &t;
    tw->delay = 0.0f;
    // The caller plays it once the fields are set; onStart must not do it.
    tw->autoPlay = false;
    tw->autoKill = true;
    tw->state_ = Tween::State::Waiting;
    tw->elapsedNs_ = 0;
    // Makes begin take the target's present state. Kept start values would throw it back to where
    // the earlier motion began.
    tw->captured_ = false;
    tw->hadTarget_ = true;
    tw->control_ = nullptr;
    tw->shakePoints_.clear();
    return *tw;
}

// The reference is good for adjusting this motion only: once the tween is spent, a later start on
// the same object may reuse it.
Tween& Tweens::move(Transform& t, std::string_view kind, float to, float duration, bool snapping) {
    Tween& tw = startOn(t, kind);
    tw.to = to;
    tw.duration = duration;
    tw.snapping = snapping;
    engine_.trace().event("tween").str("op", "start").str("kind", kind).str("object", t.gameObject().name())
        .num("duration", duration).num("to", to);
    tw.play();
    return tw;
}

Tween& Tweens::moveZ(Transform& t, float to, float duration, bool snapping) {
    return move(t, "moveZ", to, duration, snapping);
}

Tween& Tweens::moveY(Transform& t, float to, float duration, bool snapping) {
    return move(t, "moveY", to, duration, snapping);
}

Tween& Tweens::shake(Transform& t, std::string_view kind, float duration, float strength, int vibrations,
                     float randomness, bool snapping, bool fadeOut) {
    Tween& tw = startOn(t, kind);
    tw.duration = duration;
    tw.strength = strength;
    tw.vibrations = vibrations;
    tw.randomness = randomness;
    tw.snapping = snapping;
    tw.fadeOut = fadeOut;
    engine_.trace().event("tween").str("op", "start").str("kind", kind)
        .str("object", t.gameObject().name()).num("duration", duration).num("strength", strength);
    // Comes last: with no delay this draws the jolts at once from the duration, strength,
    // vibrations and randomness set above.
    tw.play();
    return tw;
}

Tween& Tweens::shakePosition(Transform& t, float duration, float strength, int vibrations, float randomness,
                             bool snapping, bool fadeOut) {
    return shake(t, "shakePosition", duration, strength, vibrations, randomness, snapping, fadeOut);
}

Tween& Tweens::punchScale(Transform& t, Vec3 punch, float duration, int vibrations, float elasticity) {
    // Puts the target back first, so repeated punches do not add up: begun at a swollen 1.2, the
    // next would take 1.2 as its resting scale. This rewinds the other tweens playing on the
    // target too.
    rewind(t);
    Tween& tw = startOn(t, "punchScale");
    tw.punch = punch;
    tw.duration = duration;
    tw.vibrations = vibrations;
    tw.elasticity = elasticity;
    engine_.trace().event("tween").str("op", "start").str("kind", "punchScale")
        .str("object", t.gameObject().name()).num("duration", duration)
        .num("strength", std::max({std::fabs(punch.x), std::fabs(punch.y), std::fabs(punch.z)}));
    tw.play();
    return tw;
}

template <class F>
int Tweens::eachPlayingOn(Transform& t, std::string_view op, F&& f) {
    // Looks only at components on the target's own object, so a tween elsewhere that aims at it is
    // not found. The component list is walked directly, so f must not add or remove components.
    int n = 0;
    for (const auto& c : t.gameObject().components()) {
        auto* tw = dynamic_cast<Tween*>(c.get());
        if (!tw || !tw->isPlaying() || tw->targetTransform() != &t) continue;
        f(*tw);
        ++n;
    }
    // Nothing is traced when no tween was playing.
    if (n > 0) engine_.trace().event("tween").str("op", op).str("object", t.gameObject().name());
    return n;
}

int Tweens::rewind(Transform& t) {
    return eachPlayingOn(t, "rewind", [](Tween& tw) {
        tw.rewind();
        // One started from code would have gone by itself once complete: it is spent now,
        // and the next tween started on the object reuses it.
        if (tw.autoKill) tw.kill();
    });
}

int Tweens::kill(Transform& t) {
    // Unlike rewind, this leaves the target partway through its motion.
    return eachPlayingOn(t, "kill", [](Tween& tw) { tw.kill(); });
}

Tween& Tweens::shakeRotation(Transform& t, float duration, float strength, int vibrations, float randomness,
                             bool fadeOut) {
    // Snapping is passed as false because apply rounds position offsets only.
    return shake(t, "shakeRotation", duration, strength, vibrations, randomness, false, fadeOut);
}

}  // namespace rd
