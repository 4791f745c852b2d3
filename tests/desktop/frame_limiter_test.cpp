// The window's frame limiter on a fake clock whose sleeps wake as late as the test says.
#include <gtest/gtest.h>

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

class LateWakingClock final : public FrameClock {
public:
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
