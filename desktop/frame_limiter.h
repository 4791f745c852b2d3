// The window's frame pacing: the engine's frame limiter, and the choice each frame between it and
// the display's vertical sync, so that exactly one of them paces.
//
// The limiter keeps a running deadline (frame k of a rate is due k/rate after the moment the
// rate began, so frames never drift), sleeps to a short margin before the deadline and spins on
// the clock for the rest. The margin is measured: it follows how late the machine's sleeps have
// woken over the last kWindow frames (all but the latest 1 %), so a quiet machine spins for tens
// of microseconds a frame and a busy one sleeps shorter rather than starting frames late.
//
// On a busy machine a sleep that ends is not yet a thread that runs: it waits for a core behind
// the busy threads, for milliseconds. So while it keeps to its deadline the limiter holds the
// waiting thread at a raised scheduling (WaitPriority) and drops it the moment it stops pacing.
#pragma once

#include <array>
#include <cstdint>

#include "platform/frame_clock.h"

struct SDL_Renderer;

namespace rd {

class Display;
class Time;

/// Raises the scheduling of the thread that waits for frames, and puts it back. raise() may be
/// called again while raised; restore() when not raised does nothing.
class WaitPriority {
public:
    virtual ~WaitPriority() = default;
    virtual void raise() = 0;
    virtual void restore() = 0;
    /// The longest spin worth making once raised (a longer one would be preempted halfway), or 0
    /// when it sets no bound of its own.
    virtual std::int64_t longestSpinNs() const { return 0; }
};

/// The calling thread's own scheduling. Raised, it is real-time (first in, first out, at the
/// lowest real-time priority) where the system allows it, and otherwise keeps its class with the
/// shortest time slice the kernel gives (a woken thread with a short slice is let in ahead of
/// busy ones sooner). What the thread was is read at the first raise(), on the thread that then
/// waits; a thread outside the normal class (already real-time, batch or idle) is left as it is.
class ThreadWaitPriority final : public WaitPriority {
public:
    enum class Raised { Unknown, Nothing, ShortSlice, RealTime };
    /// The time slice asked for when real-time is not allowed: the kernel's least.
    static constexpr std::int64_t kShortSliceNs = 100'000;

    /// `allowRealTime` false: never asks for real-time (what a process without the right gets).
    explicit ThreadWaitPriority(bool allowRealTime = true) : allowRealTime_(allowRealTime) {}
    ~ThreadWaitPriority() override { restore(); }
    ThreadWaitPriority(const ThreadWaitPriority&) = delete;
    ThreadWaitPriority& operator=(const ThreadWaitPriority&) = delete;

    void raise() override;
    void restore() override;
    /// A few short slices: measured under load, a longer spin in a short slice started frames
    /// no sooner and cost up to 1.6 ms a frame.
    std::int64_t longestSpinNs() const override {
        return kind_ == Raised::ShortSlice ? 4 * kShortSliceNs : 0;
    }
    /// What raise() gives: Unknown before the first.
    Raised raised() const { return kind_; }

private:
    // The kernel's scheduling attributes as its first published layout.
    struct Attributes {
        std::uint32_t size = 0;
        std::uint32_t policy = 0;
        std::uint64_t flags = 0;
        std::int32_t nice = 0;
        std::uint32_t priority = 0;
        std::uint64_t runtime = 0;
        std::uint64_t deadline = 0;
        std::uint64_t period = 0;
    };
    void choose();

    bool allowRealTime_;
    Raised kind_ = Raised::Unknown;
    bool isRaised_ = false;
    Attributes own_{};
    Attributes raisedTo_{};
};

class FrameLimiter {
public:
    /// Sleeps measured for the margin.
    static constexpr std::size_t kWindow = 120;
    /// The margin before any sleep has been measured.
    static constexpr std::int64_t kInitialMarginNs = 1'000'000;
    /// Added to the latest wake seen, so that a wake a little later still leaves time to spin.
    static constexpr std::int64_t kSafetyNs = 25'000;
    /// Unless the wait's priority bounds the spin lower.
    static constexpr std::int64_t kMaxMarginNs = 2'000'000;
    /// One wake in this many, the latest ones, is left out of the margin.
    static constexpr std::size_t kIgnoredOneIn = 100;

    /// `priority` (may be null: nothing raised) is raised for a wait that sleeps and stays
    /// raised through the frame that follows, so that neither the wake nor the frame queues
    /// behind busy threads (dropping it at the deadline would hand the core away right there). It
    /// is restored by a wait with no time to sleep (a frame asked for late or within the margin,
    /// the first frame of a rate), a rate below 1, reset(), or the limiter's end: a raised
    /// thread sleeps every frame, or is raised no longer.
    explicit FrameLimiter(FrameClock& clock, WaitPriority* priority = nullptr)
        : clock_(clock), priority_(priority) {}
    ~FrameLimiter() { restorePriority(); }
    FrameLimiter(const FrameLimiter&) = delete;
    FrameLimiter& operator=(const FrameLimiter&) = delete;

    /// Blocks until the next frame is due at `fps` frames per second and returns the clock's
    /// reading then. The first frame of a rate (or after reset()) is due at once. A frame asked
    /// for more than a whole frame late starts at once and the deadline re-anchors there: no
    /// burst of frames to catch up. Less late, it starts at once and the next one keeps to the
    /// deadline. `fps` below 1 waits for nothing.
    std::int64_t wait(int fps);
    /// The next frame starts a new deadline from the present (after a pause or a stall).
    void reset() {
        fps_ = 0;
        restorePriority();
    }

    std::int64_t marginNs() const { return marginNs_; }
    /// When the frame last waited for was due, ns on the clock.
    std::int64_t lastDueNs() const { return lastDueNs_; }

private:
    void noteWake(std::int64_t lateNs);
    void restorePriority() {
        if (priority_) priority_->restore();
    }

    FrameClock& clock_;
    WaitPriority* priority_;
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
    /// The limiter raises the thread that made the pacer while it waits, when `clock` really
    /// sleeps (a SteadyFrameClock).
    WindowPacer(FrameClock& clock, SDL_Renderer* renderer);

    void afterFrame(const Display& display, const Time& time);
    bool vsyncPaces() const { return vsyncPaces_; }
    /// What paces the frames now, for the frame-rate read-out: "vsync", "limiter 60", or "self 60"
    /// when a camera's governor paces them itself. The text lives until the next call.
    const char* describe(const Display& display);
    const FrameLimiter& limiter() const { return limiter_; }

private:
    FrameClock& clock_;
    ThreadWaitPriority threadPriority_;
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
