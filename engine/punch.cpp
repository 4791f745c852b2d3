/*
 * Plays a fading wobble on an object's local scale. `play` arms the tween, and `onUpdate` waits
 * out the delay, captures the starting scale and then writes that scale plus an offset each frame
 * until the duration is over, when the exact start is put back. `Punches` is the entry for
 * callers: it finds or adds the tween on an object and traces starts, rewinds and kills.
 */
#include "platform/punch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/engine.h"

namespace rd {

void PunchTween::describe(ClassBuilder<PunchTween>& c) {
    c.field("punch", &PunchTween::punch)
        .field("duration", &PunchTween::duration, FieldRange::atLeast(0.0))
        .field("delay", &PunchTween::delay, FieldRange::atLeast(0.0))
        .field("vibrations", &PunchTween::vibrations, FieldRange::atLeast(1.0))
        .field("elasticity", &PunchTween::elasticity, FieldRange::atLeast(0.0).atMost(1.0));
}

// With 2 vibrations, t = 0.25 gives phase 0.5, a swing of 1 and a fade of 0.75, so 0.75 of the
// punch. At t = 0.75 the swing is -1; elasticity 0.5 halves it and the fade is 0.25, so -0.125 of
// the punch.
Vec3 PunchTween::offsetAt(Vec3 punch, int vibrations, float elasticity, float t) {
    if (t <= 0.0f || t >= 1.0f) return {};
    // `vibrations` half-waves under a straight fade: out, back past the start, out again...
    const float phase = static_cast<float>(std::max(1, vibrations)) * t;
    float swing = std::sin(std::numbers::pi_v<float> * phase);
    if (swing < 0.0f) swing *= std::clamp(elasticity, 0.0f, 1.0f);
    return punch * (swing * (1.0f - t));
}

void PunchTween::play() {
    playing_ = true;
    // The scale is captured only when the delay has passed, so changes made during the delay count
    // as part of the start.
    captured_ = false;
    elapsedNs_ = 0;
}

void PunchTween::rewind() {
    // Before the capture `start_` holds nothing of this run, so the scale is left alone.
    if (captured_) transform().setLocalScale(start_);
    playing_ = false;
    captured_ = false;
    elapsedNs_ = 0;
}

// Unlike `rewind`, this leaves the scale wherever the punch had brought it.
void PunchTween::kill() {
    playing_ = false;
    captured_ = false;
}

void PunchTween::onUpdate() {
    if (!playing_) return;
    elapsedNs_ += Time::toNs(time().deltaTime());
    const std::int64_t delayNs = Time::toNs(delay);
    if (elapsedNs_ < delayNs) return;
    if (!captured_) {
        start_ = transform().localScale();
        captured_ = true;
    }
    const std::int64_t motionNs = elapsedNs_ - delayNs;
    const std::int64_t durationNs = Time::toNs(duration);
    // A duration of zero ends here on the first frame past the delay, so the division below does
    // not see a zero.
    if (motionNs >= durationNs) {
        transform().setLocalScale(start_);
        playing_ = false;
        captured_ = false;
        return;
    }
    const float t =
        static_cast<float>(static_cast<double>(motionNs) / static_cast<double>(durationNs));
    transform().setLocalScale(start_ + offsetAt(punch, vibrations, elasticity, t));
}

int Punches::rewind(Transform& t) {
    PunchTween* p = t.gameObject().getComponent<PunchTween>();
    if (!p || !p->isPlaying()) return 0;
    p->rewind();
    t.gameObject()
        .engine()
        .trace()
        .event("tween")
        .str("op", "rewind")
        .str("object", t.gameObject().name());
    return 1;
}

int Punches::kill(Transform& t) {
    PunchTween* p = t.gameObject().getComponent<PunchTween>();
    if (!p || !p->isPlaying()) return 0;
    p->kill();
    t.gameObject()
        .engine()
        .trace()
        .event("tween")
        .str("op", "kill")
        .str("object", t.gameObject().name());
    return 1;
}

PunchTween& Punches::punchScale(Transform& t, Vec3 punch, float duration, int vibrations,
                                float elasticity) {
    // A running punch is put back first; otherwise its half-swung scale would be captured as the
    // new start and repeated punches would drift.
    rewind(t);
    PunchTween* p = t.gameObject().getComponent<PunchTween>();
    if (!p) p = t.gameObject().addComponent<PunchTween>();
    p->punch = punch;
    p->duration = duration;
    // The component may be one already on the object, so a delay it had is cleared.
    p->delay = 0.0f;
    p->vibrations = vibrations;
    p->elasticity = elasticity;
    p->play();
    t.gameObject()
        .engine()
        .trace()
        .event("tween")
        .str("op", "start")
        .str("kind", "punchScale")
        .str("object", t.gameObject().name())
        .num("duration", duration)
        .num("strength", std::max({std::fabs(punch.x), std::fabs(punch.y), std::fabs(punch.z)}));
    return *p;
}

}  // namespace rd
