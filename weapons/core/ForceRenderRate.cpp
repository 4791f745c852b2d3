/*
 * Paces rendering from a pre-render callback registered with the display, which picks a pacing
 * mode and, if needed, waits until the frame is due. The due time in currentFrameTime is carried
 * from frame to frame. Creation with an invalid rate returns before registering, so no pacing
 * runs, and subscribed_ keeps destruction from removing a listener that was never added.
 */
#include "weapons/core/ForceRenderRate.h"

#include <cstdlib>
#include <string>

#include "platform/app.h"
#include "platform/time.h"
#include "platform/visual.h"

namespace rd {

void ForceRenderRate::describe(ClassBuilder<ForceRenderRate>& c) {
    c.field("frameRate", &ForceRenderRate::frameRate, FieldRange::atLeast(1)).method("Reset", &ForceRenderRate::Reset);
}

void ForceRenderRate::onCreate() {
    // A rate of 0 would make every frame due at infinity and the spin never end.
    if (frameRate < 1) {
        log().error("ForceRenderRate on " + gameObject().path() + ": frameRate must be 1 or more, got " +
                    std::to_string(frameRate) + "; the frame rate is left alone");
        return;
    }
    time().setCaptureFramerate(frameRate);
    time().setTargetFrameRate(-1);
    currentFrameTime = display().realtimeNow();
    cam = getComponent<Camera>();
    display().addPreRenderListener(this);
    subscribed_ = true;
}

void ForceRenderRate::onDestroy() {
    if (subscribed_) display().removePreRenderListener(this);
    subscribed_ = false;
}

void ForceRenderRate::onPause(bool pause) {
    if (!pause) currentFrameTime = display().realtimeNow();
}

void ForceRenderRate::Reset() { currentFrameTime = display().realtimeNow(); }

// The zero test must precede the division. With a 120 Hz display and a divisor of 2, 120 / 2 - 60
// = 0, so a frameRate of 60 is matched; at a divisor of 1 the difference is 60 and it is not.
bool ForceRenderRate::RespectVSync() const {
    if (display().inEditor()) return false;
    const int divisor = display().vSyncCount();
    if (divisor == 0) return false;
    return std::abs(display().refreshRate() / divisor - frameRate) <= 1;
}

void ForceRenderRate::onPreRender(Camera& camera) {
    if (&camera != cam) return;
    Display& d = display();
    if (d.vSyncCount() == 0) {
        time().setTargetFrameRate(kLimiterRate);
        d.notePacing(Pacing::Limiter, kLimiterRate);
        currentFrameTime = d.realtimeNow();
        return;
    }
    time().setTargetFrameRate(-1);
    if (RespectVSync()) {
        d.notePacing(Pacing::VSync, d.refreshRate() / d.vSyncCount());
        currentFrameTime = d.realtimeNow();
        return;
    }
    d.notePacing(Pacing::Self, frameRate);
    // Adding to the previous due time, not to the present, keeps small wake-up delays from
    // accumulating.
    currentFrameTime += 1.0 / static_cast<double>(frameRate);  // when this frame is due
    const double now = d.realtimeNow();
    if (!(currentFrameTime > now)) {
        // Behind: no wait, no catch-up; the next frame is due a whole frame from the present.
        currentFrameTime = d.realtimeNow();
        return;
    }
    // With 16.6 ms left, 11.6 ms remain after the margin; the cast truncates this to an 11 ms
    // sleep, and the loop below spins through the rest.
    const float sleep = static_cast<float>(currentFrameTime - now) - kSpinMargin;
    if (sleep > 0.0f) d.sleepMilliseconds(static_cast<int>(sleep * 1000.0f));
    while (d.realtimeNow() < currentFrameTime) {}
}

}  // namespace rd
