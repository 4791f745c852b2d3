/*
 * Holds the program's frames to their rate. After each frame WindowPacer::afterFrame either trusts
 * the renderer's vertical sync or calls FrameLimiter::wait, which sleeps through the FrameClock
 * and spins out the rest. How late each sleep ends is fed back through noteWake into the margin of
 * the next wait. The raised thread scheduling outlasts a single wait, and the system calls act on
 * the calling thread, so waiting and restoring belong on the same thread.
 */
#include "desktop/frame_limiter.h"

#include <SDL.h>

#ifdef __linux__
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>

#include "platform/display.h"
#include "platform/time.h"

namespace rd {

namespace {
constexpr std::int64_t kNsPerS = 1'000'000'000;

/// Tells the core it is spinning (fewer pipeline flushes, the sibling thread gets the core);
/// it does not give up the time slice.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
}  // namespace

#ifdef __linux__
namespace {
// The bytes of ThreadWaitPriority::Attributes: two 4-byte fields, one of 8, two of 4 and three of
// 8.
constexpr std::uint32_t kFirstLayoutSize = 48;
constexpr std::uint64_t kResetOnFork = 1;  // threads it starts are not real-time

// A template because Attributes is a private type that a free function can deduce but not name.
// The first 0 in the system call means the calling thread.
template <typename Attributes>
bool readAttributes(Attributes& a) {
    static_assert(sizeof(Attributes) == kFirstLayoutSize);
    return syscall(SYS_sched_getattr, 0, &a, sizeof a, 0) == 0;
}

template <typename Attributes>
bool setAttributes(Attributes a) {
    // The kernel reads the size to learn which layout it is given; a freshly made Attributes still
    // has 0 there.
    a.size = kFirstLayoutSize;
    return syscall(SYS_sched_setattr, 0, &a, 0) == 0;
}
}  // namespace

// Runs once, at the first raise(), and leaves the thread raised if either way works. Real-time is
// tried first; a refusal falls through to the short slice.
void ThreadWaitPriority::choose() {
    kind_ = Raised::Nothing;
    if (!readAttributes(own_) || own_.policy != SCHED_OTHER) return;
    if (allowRealTime_) {
        raisedTo_ = Attributes{};
        raisedTo_.policy = SCHED_FIFO;
        raisedTo_.flags = kResetOnFork;
        raisedTo_.priority = 1;
        if (setAttributes(raisedTo_)) {
            kind_ = Raised::RealTime;
            isRaised_ = true;
            return;
        }
    }
    // Starts from the thread's own attributes, so that its policy and nice value stay and only the
    // slice changes.
    raisedTo_ = own_;
    raisedTo_.runtime = kShortSliceNs;
    if (!setAttributes(raisedTo_)) return;
    // A kernel that has no slice to ask for takes the request and ignores it.
    Attributes now{};
    if (readAttributes(now) && now.runtime == static_cast<std::uint64_t>(kShortSliceNs)) {
        kind_ = Raised::ShortSlice;
        isRaised_ = true;
        return;
    }
    // The slice read back is not the one asked for, so the change is undone. kind_ stays Nothing,
    // and later raises make no system call.
    setAttributes(own_);
}

void ThreadWaitPriority::raise() {
    if (kind_ == Raised::Unknown)
        choose();
    else if (!isRaised_ && kind_ != Raised::Nothing)
        isRaised_ = setAttributes(raisedTo_);
}

void ThreadWaitPriority::restore() {
    if (!isRaised_) return;
    setAttributes(own_);
    isRaised_ = false;
}
#else
void ThreadWaitPriority::choose() {
    kind_ = Raised::Nothing;
}
void ThreadWaitPriority::raise() {
    if (kind_ == Raised::Unknown) choose();
}
void ThreadWaitPriority::restore() {}
#endif

std::int64_t FrameLimiter::wait(int fps) {
    std::int64_t now = clock_.nowNs();
    if (fps < 1) {
        fps_ = 0;
        restorePriority();
        return now;
    }
    // A new rate, or the first wait after reset(), starts its grid at this moment and returns
    // without waiting.
    if (fps != fps_) {
        fps_ = fps;
        anchorNs_ = now;
        framesSince_ = 0;
        lastDueNs_ = now;
        restorePriority();
        return now;
    }
    ++framesSince_;
    // Frame k is due k/fps after the anchor, in exact integers; the anchor moves a whole second
    // at a time, so the product stays small however long the run.
    if (framesSince_ >= fps_) {
        anchorNs_ += kNsPerS;
        framesSince_ -= fps_;
    }
    // Multiplying before dividing keeps the grid exact: at 60 fps frame 3 is due 50,000,000 ns
    // after the anchor, while three rounded periods would give 49,999,998.
    const std::int64_t due = anchorNs_ + framesSince_ * kNsPerS / fps_;
    const std::int64_t period = kNsPerS / fps_;
    lastDueNs_ = due;
    // At 60 fps, a frame due at 50 ms but asked for at 70 ms restarts the grid at 70. Asked for at
    // 60 ms it returns at once, and the next is still due at 66.7.
    if (now >= due + period) {
        anchorNs_ = now;
        framesSince_ = 0;
        lastDueNs_ = now;
        restorePriority();
        return now;
    }
    const std::int64_t wake = due - marginNs_;
    if (now < wake) {
        if (priority_) priority_->raise();
        clock_.sleepUntilNs(wake);
        now = clock_.nowNs();
        noteWake(now - wake);
    } else {
        restorePriority();
    }
    while (now < due) {
        spinPause();
        now = clock_.nowNs();
    }
    return now;
}

// Keeps the lateness in a ring of the last kWindow sleeps and derives the next margin from it.
void FrameLimiter::noteWake(std::int64_t lateNs) {
    late_[lateNext_] = std::max<std::int64_t>(lateNs, 0);
    lateNext_ = (lateNext_ + 1) % kWindow;
    lateCount_ = std::min(lateCount_ + 1, kWindow);
    // The latest wake but the worst 1 % (a preempted sleep now and then must not make every
    // frame of the next two seconds spin for milliseconds).
    std::array<std::int64_t, kWindow> seen = late_;
    const auto end = seen.begin() + static_cast<std::ptrdiff_t>(lateCount_);
    // With 120 samples one is skipped and the second latest counts; below 100 samples none is
    // skipped. The sort works on a copy, because late_ has to stay in ring order.
    const auto at = end - 1 - static_cast<std::ptrdiff_t>(lateCount_ / kIgnoredOneIn);
    std::nth_element(seen.begin(), at, end);
    const std::int64_t bound = priority_ ? priority_->longestSpinNs() : 0;
    // A wake 60 us late gives a margin of 85 us. One 3 ms late is cut to 2 ms, or to 400 us when
    // the thread has only short slices.
    marginNs_ = std::min(*at + kSafetyNs, bound > 0 ? std::min(bound, kMaxMarginNs) : kMaxMarginNs);
}

WindowPacer::WindowPacer(FrameClock& clock, SDL_Renderer* renderer)
    : clock_(clock),
      limiter_(clock, dynamic_cast<SteadyFrameClock*>(&clock) ? &threadPriority_ : nullptr),
      renderer_(renderer) {}

void WindowPacer::afterFrame(const Display& display, const Time& time) {
    const int asked = display.vSyncCount();
    // The renderer is touched only when the count changes, or when vsyncAsked_ was put back to -1
    // below.
    if (asked != vsyncAsked_) {
        vsyncAsked_ = asked;
        vsyncPaces_ = false;
        if (renderer_) {
            const bool on = asked > 0 && !vsyncUnheld_;
            SDL_RendererInfo info{};
            // The switch is made in either direction, but sync counts as pacing only if it was
            // asked for, accepted and then reported by the renderer.
            vsyncPaces_ = SDL_RenderSetVSync(renderer_, on ? 1 : 0) == 0 && on &&
                          SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        }
        fastFrames_ = 0;
        limiter_.reset();
    }
    const int refresh = display.refreshRate();
    if (vsyncPaces_) {
        const std::int64_t end = clock_.nowNs();
        // At 60 Hz the limit is 8.33 ms between ends: 5 ms gives 600,000,000 and is fast, 10 ms
        // gives 1,200,000,000 and is not.
        const bool fast = lastEndNs_ >= 0 && (end - lastEndNs_) * 2 * refresh < kNsPerS;
        lastEndNs_ = end;
        fastFrames_ = fast ? fastFrames_ + 1 : 0;
        if (fastFrames_ < kUnheldFrames) return;
        vsyncUnheld_ = true;
        // No display count equals -1, so the next call enters the switch above, where vsyncUnheld_
        // keeps sync off. This frame already falls through to the limiter.
        vsyncAsked_ = -1;  // switched off at the next frame
    }
    // Forgets the last end, so that sync, if it returns, is not judged across the frames the
    // limiter paced.
    lastEndNs_ = -1;
    const int target = time.targetFrameRate();
    limiterRate_ = target > 0 ? target : refresh;
    limiter_.wait(limiterRate_);
}

const char* WindowPacer::describe(const Display& display) {
    if (display.pacing() == Pacing::Self)
        std::snprintf(described_, sizeof described_, "self %d", display.pacingRate());
    else if (vsyncPaces_)
        std::snprintf(described_, sizeof described_, "vsync");
    else
        std::snprintf(described_, sizeof described_, "limiter %d", limiterRate_);
    return described_;
}

}  // namespace rd
