// The window's frame pacing: the engine's frame limiter, and the choice each frame between it and
// the display's vertical sync, so that exactly one of them paces.
//
// The limiter keeps a running deadline (frame k of a rate is due k/rate after the moment the
// rate began, so frames never drift), sleeps to a short margin before the deadline and spins on
// the clock for the rest. The margin is measured: it follows how late the machine's sleeps have
// woken over the last kWindow frames (all but the latest 1 %), so a quiet machine spins for tens
// of microseconds a frame and a busy one sleeps shorter rather than starting frames late.
#pragma once

#include <array>
#include <cstdint>

#include "platform/frame_clock.h"

struct SDL_Renderer;

namespace rd {

class Display;
class Time;

class FrameLimiter {
public:
    /// Sleeps measured for the margin.
    static constexpr std::size_t kWindow = 120;
    /// The margin before any sleep has been measured.
    static constexpr std::int64_t kInitialMarginNs = 1'000'000;
    /// Added to the latest wake seen, so that a wake a little later still leaves time to spin.
    static constexpr std::int64_t kSafetyNs = 25'000;
    static constexpr std::int64_t kMaxMarginNs = 2'000'000;
    /// One wake in this many, the latest ones, is left out of the margin.
    static constexpr std::size_t kIgnoredOneIn = 100;

    explicit FrameLimiter(FrameClock& clock) : clock_(clock) {}

    /// Blocks until the next frame is due at `fps` frames per second and returns the clock's
    /// reading then. The first frame of a rate (or after reset()) is due at once. A frame asked
    /// for more than a whole frame late starts at once and the deadline re-anchors there: no
    /// burst of frames to catch up. Less late, it starts at once and the next one keeps to the
    /// deadline. `fps` below 1 waits for nothing.
    std::int64_t wait(int fps);
    /// The next frame starts a new deadline from the present (after a pause or a stall).
    void reset() { fps_ = 0; }

    std::int64_t marginNs() const { return marginNs_; }
    /// When the frame last waited for was due, ns on the clock.
    std::int64_t lastDueNs() const { return lastDueNs_; }

private:
    void noteWake(std::int64_t lateNs);

    FrameClock& clock_;
    int fps_ = 0;                  // 0: no deadline yet
    std::int64_t anchorNs_ = 0;    // a whole second's start on the deadline's grid
    std::int64_t framesSince_ = 0;  // frames since anchorNs_, below fps_ after each rebase
    std::int64_t lastDueNs_ = 0;
    std::int64_t marginNs_ = kInitialMarginNs;
    std::array<std::int64_t, kWindow> late_{};
    std::size_t lateCount_ = 0;
    std::size_t lateNext_ = 0;
};

/// Decides after each frame who paces the window and waits when the limiter does. Vertical sync
/// paces when the display asks for it (any count above 0: the renderer can only switch it on or
/// off) and the renderer has it, whatever the target frame rate; otherwise the limiter paces at
/// the target frame rate, or at the refresh rate when the target is -1. Sync that the renderer
/// claims but that does not hold frames back (some drivers without a display) is given up for
/// the limiter after kUnheldFrames frames in a row at under half a refresh.
class WindowPacer {
public:
    static constexpr int kUnheldFrames = 30;

    /// `renderer` may be null (nothing to switch; the limiter always paces).
    WindowPacer(FrameClock& clock, SDL_Renderer* renderer) : clock_(clock), limiter_(clock), renderer_(renderer) {}

    void afterFrame(const Display& display, const Time& time);
    bool vsyncPaces() const { return vsyncPaces_; }
    /// What paces the frames now, for the frame-rate read-out: "vsync", "limiter 60", or "self 60"
    /// when a camera's governor paces them itself. The text lives until the next call.
    const char* describe(const Display& display);
    const FrameLimiter& limiter() const { return limiter_; }

private:
    FrameClock& clock_;
    FrameLimiter limiter_;
    SDL_Renderer* renderer_;
    int vsyncAsked_ = -1;      // the display's count last applied
    bool vsyncPaces_ = false;
    bool vsyncUnheld_ = false;  // seen not to hold frames: never trusted again
    int fastFrames_ = 0;
    std::int64_t lastEndNs_ = -1;
    int limiterRate_ = 0;
    char described_[32] = {};
};

}  // namespace rd
