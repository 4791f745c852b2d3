// The window's frame limiter on a fake clock whose sleeps wake as late as the test says.
#include <gtest/gtest.h>
#ifdef __linux__
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <deque>
#include <vector>

#include "desktop/frame_limiter.h"
#include "platform/display.h"
#include "platform/time.h"

namespace rd {
namespace {

constexpr std::int64_t kUs = 1'000;
constexpr std::int64_t kReadStep = 100;  // ns per read: a spin ends

/// Counts what the limiter asks of the waiting thread's scheduling.
class RecordingPriority final : public WaitPriority {
public:
    bool raised = false;
    int raises = 0;    // from not raised to raised
    int restores = 0;  // from raised to not raised
    std::int64_t spinBound = 0;

    void raise() override {
        if (!raised) ++raises;
        raised = true;
    }
    void restore() override {
        if (raised) ++restores;
        raised = false;
    }
    std::int64_t longestSpinNs() const override { return spinBound; }
};

class LateWakingClock final : public FrameClock {
public:
    const RecordingPriority* priority = nullptr;  // when set: sleeps not raised are counted
    int sleepsUnraised = 0;
    std::int64_t ns = 0;
    std::int64_t lateNs = 60 * kUs;  // how late each sleep wakes, unless `lates` says otherwise
    std::deque<std::int64_t> lates;
    int sleeps = 0;
    std::int64_t readsWhileAwake = 0;

    std::int64_t nowNs() override {
        const std::int64_t now = ns;
        ns += kReadStep;
        return now;
    }
    void sleepForNs(std::int64_t d) override { sleepUntilNs(ns + d); }
    void sleepUntilNs(std::int64_t t) override {
        ++sleeps;
        if (priority && !priority->raised) ++sleepsUnraised;
        std::int64_t late = lateNs;
        if (!lates.empty()) {
            late = lates.front();
            lates.pop_front();
        }
        ns = std::max(ns, t + late);
    }
};

struct Frames {
    std::vector<std::int64_t> starts;
    std::vector<std::int64_t> dues;
};

/// `n` frames at `fps`, each doing `workNs` of work after it starts.
Frames run(FrameLimiter& limiter, LateWakingClock& clock, int fps, int n, std::int64_t workNs) {
    Frames r;
    for (int i = 0; i < n; ++i) {
        r.starts.push_back(limiter.wait(fps));
        r.dues.push_back(limiter.lastDueNs());
        clock.ns += workNs;
    }
    return r;
}

TEST(FrameLimiterTest, FramesKeepToARunningDeadlineAndNeverDrift) {
    LateWakingClock clock;
    FrameLimiter limiter(clock);
    const Frames r = run(limiter, clock, 60, 601, 3'000 * kUs);
    for (std::size_t k = 0; k < r.starts.size(); ++k) {
        EXPECT_EQ(r.dues[k], r.starts[0] + static_cast<std::int64_t>(k) * 1'000'000'000 / 60) << "frame " << k;
        EXPECT_GE(r.starts[k], r.dues[k]) << "never early, frame " << k;
        EXPECT_LE(r.starts[k] - r.dues[k], kReadStep) << "late, frame " << k;
    }
    EXPECT_EQ(r.dues.back() - r.dues.front(), 10'000'000'000);
    EXPECT_EQ(clock.sleeps, 600);
}

TEST(FrameLimiterTest, TheMarginFollowsHowLateSleepsWake) {
    LateWakingClock clock;
    FrameLimiter limiter(clock);
    EXPECT_EQ(limiter.marginNs(), FrameLimiter::kInitialMarginNs);
    run(limiter, clock, 60, 3, 1'000 * kUs);
    EXPECT_EQ(limiter.marginNs(), 60 * kUs + FrameLimiter::kSafetyNs) << "quiet machine: a short spin";

    // One sleep wakes 700 us late: that frame starts late, the next ones are on time again.
    clock.lates = {700 * kUs};
    Frames r = run(limiter, clock, 60, 3, 1'000 * kUs);
    EXPECT_GT(r.starts[0] - r.dues[0], 500 * kUs);
    EXPECT_EQ(limiter.marginNs(), 700 * kUs + FrameLimiter::kSafetyNs);
    r = run(limiter, clock, 60, 3, 1'000 * kUs);
    for (std::size_t k = 0; k < r.starts.size(); ++k) EXPECT_LE(r.starts[k] - r.dues[k], kReadStep);

    // Once the late wake has left the window, the margin shrinks back.
    run(limiter, clock, 60, static_cast<int>(FrameLimiter::kWindow), 1'000 * kUs);
    EXPECT_EQ(limiter.marginNs(), 60 * kUs + FrameLimiter::kSafetyNs);
    // With the window full, a rare late wake is left out; a steady one is not.
    clock.lates = {900 * kUs};
    run(limiter, clock, 60, 10, 1'000 * kUs);
    EXPECT_EQ(limiter.marginNs(), 60 * kUs + FrameLimiter::kSafetyNs);
    clock.lates = {900 * kUs, 900 * kUs, 900 * kUs};
    run(limiter, clock, 60, 3, 1'000 * kUs);
    EXPECT_EQ(limiter.marginNs(), 900 * kUs + FrameLimiter::kSafetyNs);
    clock.lateNs = 50'000 * kUs;  // however late the machine gets, it still sleeps a little
    run(limiter, clock, 60, 60, 0);
    EXPECT_EQ(limiter.marginNs(), FrameLimiter::kMaxMarginNs);

    // A wait whose priority bounds the spin: the margin stays within it, late wakes or not.
    RecordingPriority bounded;
    bounded.spinBound = 400 * kUs;
    FrameLimiter boundedLimiter(clock, &bounded);
    clock.lateNs = 60 * kUs;
    run(boundedLimiter, clock, 60, 3, 1'000 * kUs);
    EXPECT_EQ(boundedLimiter.marginNs(), 60 * kUs + FrameLimiter::kSafetyNs);
    clock.lateNs = 900 * kUs;
    run(boundedLimiter, clock, 60, 3, 1'000 * kUs);
    EXPECT_EQ(boundedLimiter.marginNs(), 400 * kUs);
}

TEST(FrameLimiterTest, AStallReanchorsWithoutABurstAndASmallOverrunKeepsTheGrid) {
    LateWakingClock clock;
    FrameLimiter limiter(clock);
    const std::int64_t anchor = run(limiter, clock, 60, 5, 1'000 * kUs).dues[0];
    auto grid = [&](std::int64_t k) { return anchor + k * 1'000'000'000 / 60; };
    // Less than a frame late: starts at once, the next frame keeps to the grid.
    clock.ns = grid(5) + 10'000 * kUs;
    EXPECT_EQ(limiter.wait(60), grid(5) + 10'000 * kUs);
    limiter.wait(60);
    EXPECT_EQ(limiter.lastDueNs(), grid(6));
    // A 200 ms stall: starts at once, and the deadline starts over from there.
    clock.ns += 200'000 * kUs;
    const std::int64_t late = limiter.wait(60);
    EXPECT_EQ(limiter.lastDueNs(), late) << "re-anchored to the late start";
    const int sleeps = clock.sleeps;
    limiter.wait(60);
    EXPECT_EQ(limiter.lastDueNs(), late + 16'666'666);
    EXPECT_EQ(clock.sleeps, sleeps + 1) << "it waited: no catch-up frame";
}

TEST(FrameLimiterTest, ARateChangeOrResetStartsANewDeadlineAndNoRateWaitsForNothing) {
    LateWakingClock clock;
    FrameLimiter limiter(clock);
    run(limiter, clock, 60, 3, 0);
    clock.ns += 5 * kUs;
    const std::int64_t at = clock.ns;
    EXPECT_EQ(limiter.wait(30), at) << "the first frame of a rate is due at once";
    EXPECT_EQ(limiter.wait(30) - at, 33'333'333);
    limiter.reset();
    const int sleeps = clock.sleeps;
    limiter.wait(30);
    limiter.wait(0);
    limiter.wait(-1);
    EXPECT_EQ(clock.sleeps, sleeps);
}

TEST(FrameLimiterTest, ItNeverStartsAFrameEarlyWhateverTheSleepsDo) {
    LateWakingClock clock;
    FrameLimiter limiter(clock);
    // Sleeps that end early (a clock stepped back, a wake before its time) and very late ones.
    clock.lates = {-300 * kUs, 0, -2'000 * kUs, 5'000 * kUs, -16'000 * kUs, 40 * kUs};
    const Frames r = run(limiter, clock, 60, 8, 500 * kUs);
    for (std::size_t k = 0; k < r.starts.size(); ++k)
        EXPECT_GE(r.starts[k], r.dues[k]) << "frame " << k;
}

TEST(FrameLimiterTest, TheThreadIsRaisedWhileItSleepsInTimeAndRestoredWhenItStopsPacing) {
    LateWakingClock clock;
    RecordingPriority priority;
    clock.priority = &priority;
    {
        FrameLimiter limiter(clock, &priority);
        limiter.wait(60);
        EXPECT_FALSE(priority.raised) << "the first frame of a rate does not wait";
        run(limiter, clock, 60, 30, 2'000 * kUs);
        EXPECT_TRUE(priority.raised);
        EXPECT_EQ(priority.raises, 1) << "raised once and kept through the frames";
        EXPECT_EQ(priority.restores, 0);
        EXPECT_EQ(clock.sleepsUnraised, 0);

        // A frame that leaves no time to sleep: restored for it, raised again by the next sleep.
        clock.ns = limiter.lastDueNs() + 16'666'666 - 10 * kUs;
        limiter.wait(60);
        EXPECT_FALSE(priority.raised) << "within the margin";
        EXPECT_EQ(priority.restores, 1);
        limiter.wait(60);
        EXPECT_TRUE(priority.raised);
        clock.ns += 100'000 * kUs;  // a stall: re-anchored
        limiter.wait(60);
        EXPECT_FALSE(priority.raised) << "after a stall";
        limiter.wait(60);

        struct Case {
            const char* what;
            void (*stop)(FrameLimiter&);
        };
        const Case cases[] = {
            {"reset", [](FrameLimiter& l) { l.reset(); }},
            {"no rate", [](FrameLimiter& l) { l.wait(0); }},
            {"a new rate", [](FrameLimiter& l) { l.wait(30); }},
        };
        for (const Case& c : cases) {
            run(limiter, clock, 60, 3, 1'000 * kUs);
            ASSERT_TRUE(priority.raised) << c.what;
            c.stop(limiter);
            EXPECT_FALSE(priority.raised) << c.what;
        }
        run(limiter, clock, 60, 3, 1'000 * kUs);
        EXPECT_TRUE(priority.raised);
    }
    EXPECT_FALSE(priority.raised) << "the limiter's end";
    EXPECT_EQ(clock.sleepsUnraised, 0);
}

#ifdef __linux__
struct ThreadScheduling {
    std::uint32_t size = 0, policy = 0;
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    std::uint64_t runtime = 0, deadline = 0, period = 0;
    bool operator==(const ThreadScheduling&) const = default;
};

ThreadScheduling threadScheduling() {
    ThreadScheduling a;
    EXPECT_EQ(syscall(SYS_sched_getattr, 0, &a, sizeof a, 0), 0);
    return a;
}

TEST(ThreadWaitPriorityTest, RaisesTheCallingThreadAndPutsItBackAsItWas) {
    const ThreadScheduling before = threadScheduling();
    ASSERT_EQ(before.policy, static_cast<std::uint32_t>(SCHED_OTHER));
    for (const bool allowRealTime : {true, false}) {
        {
            ThreadWaitPriority priority(allowRealTime);
            EXPECT_EQ(priority.raised(), ThreadWaitPriority::Raised::Unknown);
            priority.raise();
            priority.raise();
            const ThreadScheduling raised = threadScheduling();
            switch (priority.raised()) {
                case ThreadWaitPriority::Raised::RealTime:
                    EXPECT_TRUE(allowRealTime);
                    EXPECT_EQ(raised.policy, static_cast<std::uint32_t>(SCHED_FIFO));
                    break;
                case ThreadWaitPriority::Raised::ShortSlice:
                    EXPECT_EQ(raised.policy, static_cast<std::uint32_t>(SCHED_OTHER));
                    EXPECT_EQ(raised.runtime,
                              static_cast<std::uint64_t>(ThreadWaitPriority::kShortSliceNs));
                    break;
                default:
                    EXPECT_EQ(raised, before) << "nothing granted, nothing changed";
            }
            priority.restore();
            EXPECT_EQ(threadScheduling(), before) << "allowRealTime " << allowRealTime;
            priority.raise();
        }
        EXPECT_EQ(threadScheduling(), before)
            << "put back at its end, allowRealTime " << allowRealTime;
    }
}
#endif

TEST(WindowPacerTest, WithoutARendererTheLimiterPacesAtTheTargetOrTheRefreshRate) {
    LateWakingClock clock;
    WindowPacer pacer(clock, nullptr);
    Display display;
    Time time;
    display.setRefreshRate(50);
    time.setTargetFrameRate(-1);
    for (int i = 0; i < 3; ++i) pacer.afterFrame(display, time);
    EXPECT_FALSE(pacer.vsyncPaces());
    EXPECT_EQ(pacer.limiter().lastDueNs(), 40'000'000);
    time.setTargetFrameRate(100);
    const std::int64_t at = clock.ns;
    pacer.afterFrame(display, time);
    pacer.afterFrame(display, time);
    EXPECT_EQ(pacer.limiter().lastDueNs(), at + 10'000'000);
    EXPECT_STREQ(pacer.describe(display), "limiter 100");
    display.notePacing(Pacing::Self, 60);  // a camera's governor paces by itself
    EXPECT_STREQ(pacer.describe(display), "self 60");
}

}  // namespace
}  // namespace rd
