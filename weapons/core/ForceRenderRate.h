// ForceRenderRate: holds the game to `frameRate` frames per second from the camera it sits on.
// Game time advances by exactly one frame's worth per rendered frame. Each frame, just before
// its camera renders, it picks who paces: the engine's frame limiter at 60 when vertical sync is
// off, the vertical sync alone when the display's rate already matches within 1, and otherwise
// itself, sleeping whole milliseconds to 5 ms before the frame is due and then spinning on the
// real-time clock. Its pacing clock re-anchors to the present whenever the game falls behind,
// in the first two modes, and on resume.
//
// Real time is read in double precision: in single precision its step reaches a millisecond
// after about 2.3 hours, and the due-time comparisons would then be off by a whole frame's
// sleep.
#pragma once

#include "platform/display.h"
#include "platform/framework.h"

namespace rd {

class Camera;

class ForceRenderRate : public Component, private PreRenderListener {
public:
    static constexpr std::string_view kClassName = "ForceRenderRate";
    static void describe(ClassBuilder<ForceRenderRate>& c);

    /// The rate the engine's limiter is given when vertical sync is off, whatever `frameRate`.
    static constexpr int kLimiterRate = 60;
    /// The sleep ends this long before the frame is due; the spin covers the rest.
    static constexpr float kSpinMargin = 0.005f;

    int frameRate = 60;             // authored: wanted frames per second, 1 or more
    double currentFrameTime = 0.0;  // runtime: real time (s) at which the current frame is due
    Camera* cam = nullptr;          // runtime: the camera of this object

    void onCreate() override;
    void onDestroy() override;
    void onPause(bool pause) override;
    /// Reset while the scene is being authored: re-anchors the pacing clock.
    void Reset();

private:
    /// Whether the display's vertical sync already gives `frameRate` (within 1).
    bool RespectVSync() const;
    /// The pre-render handler.
    void onPreRender(Camera& camera) override;

    bool subscribed_ = false;
};

}  // namespace rd
