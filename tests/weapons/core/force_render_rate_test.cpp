// ForceRenderRate on a fake real-time clock: each read moves it on by a microsecond, so the
// governor's spin ends, and sleeps are recorded and move it on by exactly their length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "platform/visual.h"
#include "weapons/core/ForceRenderRate.h"

namespace rd {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kReadStep = 1'000;

class FakeClock final : public FrameClock {
public:
    std::int64_t ns = 0;
    int reads = 0;
    std::vector<std::int64_t> sleeps;  // each sleep's length, ns

    std::int64_t nowNs() override {
        ++reads;
        const std::int64_t now = ns;
        ns += kReadStep;
        return now;
    }
    void sleepForNs(std::int64_t d) override {
        sleeps.push_back(d);
        ns += d;
    }
    void sleepUntilNs(std::int64_t t) override { ns = std::max(ns, t); }
};

class ForceRenderRateTest : public ::testing::Test {
protected:
    ForceRenderRateTest() {
        engine_.registry().add<ForceRenderRate>();
        engine_.display().setClock(&clock_);
        engine_.trace().setListener([this](const std::string& l) { trace_.push_back(l); });
    }
    ~ForceRenderRateTest() override { engine_.display().setClock(nullptr); }

    /// A scene whose camera carries the governor at `rate`, and a second camera of its own.
    void load(int rate, int refreshHz, int vsync) {
        engine_.display().setRefreshRate(refreshHz);
        engine_.display().setVSyncCount(vsync);
        engine_.setBuildList({"Paced"});
        const std::string err = engine_.loadFromText("Paced", R"({"objects": [
            {"name": "Main", "components": [{"type": "Camera"},
                                            {"type": "ForceRenderRate", "frameRate": )" +
                                                         std::to_string(rate) + R"(}]},
            {"name": "Other", "components": [{"type": "Camera"}]}]})",
                                                      "Paced.json");
        ASSERT_EQ(err, "");
        governor_ = engine_.find("Main")->getComponent<ForceRenderRate>();
        ASSERT_NE(governor_, nullptr);
    }
    /// Runs one frame of the engine (the governor paces in its drawing phase) that began at
    /// the fake clock's `startNs` and whose work took `workNs` before the camera renders.
    void frameAt(std::int64_t startNs, std::int64_t workNs = 0) {
        clock_.ns = startNs + workNs;
        engine_.runFrame(frames_++ == 0 ? 0 : startNs - lastStartNs_);
        lastStartNs_ = startNs;
    }
    /// Frames that each begin where the previous one's pacing ended, as in a real loop.
    void runPaced(int n) {
        for (int i = 0; i < n; ++i) frameAt(clock_.ns);
    }
    Camera& camera(const char* object) { return *engine_.find(object)->getComponent<Camera>(); }
    std::int64_t dueNs() const { return std::llround(governor_->currentFrameTime * 1e9); }
    std::vector<std::string> traceOf(const std::string& ev) const {
        std::vector<std::string> out;
        for (const auto& l : trace_)
            if (l.find("\"ev\":\"" + ev + "\"") != std::string::npos) out.push_back(l);
        return out;
    }

    FakeClock clock_;
    Engine engine_;
    ForceRenderRate* governor_ = nullptr;
    std::vector<std::string> trace_;
    std::int64_t frames_ = 0;
    std::int64_t lastStartNs_ = 0;
};

TEST_F(ForceRenderRateTest, OnCreationGameTimeStepsByOneFrameAndPacingIsLeftToThePlatform) {
    engine_.time().setTargetFrameRate(30);
    clock_.ns = 2 * kMs;
    load(50, 60, 1);
    EXPECT_EQ(engine_.time().captureFramerate(), 50);
    EXPECT_EQ(engine_.time().targetFrameRate(), -1);
    EXPECT_DOUBLE_EQ(governor_->currentFrameTime, 0.002);
    EXPECT_EQ(governor_->cam, &camera("Main"));
}

TEST_F(ForceRenderRateTest, VerticalSyncOffHandsThePaceToTheLimiterAt60WhateverTheRate) {
    load(30, 60, 0);
    for (int f = 0; f < 5; ++f) frameAt(f * 16 * kMs, 3 * kMs);
    EXPECT_EQ(engine_.time().targetFrameRate(), ForceRenderRate::kLimiterRate);
    EXPECT_TRUE(clock_.sleeps.empty());
    EXPECT_EQ(dueNs(), 4 * 16 * kMs + 3 * kMs) << "re-anchored to the present each frame";
    EXPECT_EQ(engine_.display().pacing(), Pacing::Limiter);
    ASSERT_EQ(traceOf("pacing").size(), 1u) << "a mode is traced when it begins";
    EXPECT_NE(traceOf("pacing")[0].find("\"mode\":\"limiter\",\"fps\":60,\"vsync\":0"), std::string::npos);
}

TEST_F(ForceRenderRateTest, VerticalSyncAloneSetsThePaceWhenTheDisplayMatchesWithinOne) {
    struct Case {
        int refreshHz, vsync;
    };
    for (const Case c : {Case{60, 1}, Case{59, 1}, Case{61, 1}, Case{120, 2}, Case{183, 3}}) {
        SCOPED_TRACE(std::to_string(c.refreshHz) + " Hz / " + std::to_string(c.vsync));
        load(60, c.refreshHz, c.vsync);
        engine_.time().setTargetFrameRate(60);
        for (int f = 0; f < 3; ++f) frameAt(f * 17 * kMs, 2 * kMs);
        EXPECT_EQ(engine_.time().targetFrameRate(), -1);
        EXPECT_TRUE(clock_.sleeps.empty());
        EXPECT_EQ(dueNs(), 2 * 17 * kMs + 2 * kMs);
        EXPECT_EQ(engine_.display().pacing(), Pacing::VSync);
    }
}

TEST_F(ForceRenderRateTest, OtherDisplayRatesArePacedToOneSixtiethBySleepingThenSpinning) {
    struct Case {
        int refreshHz, vsync;
        bool editor;
    };
    for (const Case c : {Case{120, 1, false}, Case{90, 2, false}, Case{62, 1, false}, Case{60, 1, true}}) {
        SCOPED_TRACE(std::to_string(c.refreshHz) + " Hz / " + std::to_string(c.vsync) + (c.editor ? " editor" : ""));
        engine_.display().setInEditor(c.editor);
        clock_ = FakeClock{};
        load(60, c.refreshHz, c.vsync);
        const std::int64_t anchor = dueNs();
        runPaced(60);
        // Due times step by exactly 1/60 from the anchor; each frame ends at its due time.
        EXPECT_NEAR(dueNs() - anchor, 1'000'000'000, 1);
        EXPECT_GE(clock_.ns, dueNs());
        EXPECT_LE(clock_.ns, dueNs() + 2 * kReadStep);
        ASSERT_EQ(clock_.sleeps.size(), 60u);
        // A frame begun right at the last due time: 16.67 - 5 ms leaves 11 whole ms.
        EXPECT_EQ(clock_.sleeps.back(), 11 * kMs);
        EXPECT_EQ(engine_.time().targetFrameRate(), -1);
        EXPECT_EQ(engine_.display().pacing(), Pacing::Self);
        engine_.display().setInEditor(false);
    }
}

TEST_F(ForceRenderRateTest, SleepsAreWholeMillisecondsAndNoneWithinTheLastFive) {
    load(60, 120, 1);
    struct Case {
        std::int64_t workNs;  // spent in the frame before its camera renders
        std::int64_t sleepNs;
    };
    // Due 16.667 ms after the frame began: 16.667 - work - 5 ms, fraction dropped.
    for (const Case c : {Case{0, 11 * kMs}, Case{700'000, 10 * kMs}, Case{11 * kMs, 0}, Case{16 * kMs, 0}}) {
        SCOPED_TRACE(c.workNs);
        clock_.sleeps.clear();
        const std::int64_t start = dueNs();
        frameAt(start, c.workNs);
        EXPECT_EQ(clock_.sleeps, c.sleepNs ? std::vector<std::int64_t>{c.sleepNs} : std::vector<std::int64_t>{});
        EXPECT_NEAR(dueNs(), start + 16'666'667, 1) << "the frame is due one frame after the last due time";
        EXPECT_GE(clock_.ns, dueNs());
    }
}

TEST_F(ForceRenderRateTest, AnOverrunFrameNeitherWaitsNorCatchesUp) {
    load(60, 120, 1);
    runPaced(3);
    const std::int64_t due = dueNs();
    clock_.sleeps.clear();
    frameAt(due, 40 * kMs);  // overruns its due time by 23 ms
    EXPECT_TRUE(clock_.sleeps.empty());
    const std::int64_t present = dueNs();
    EXPECT_GT(present, due + 40 * kMs) << "re-anchored to the present";
    EXPECT_LE(clock_.ns - present, 2 * kReadStep) << "no spin";
    frameAt(clock_.ns);  // the next frame is paced a whole frame from the present
    EXPECT_NEAR(dueNs(), present + 16'666'667, 1);
    EXPECT_EQ(clock_.sleeps.size(), 1u);
}

TEST_F(ForceRenderRateTest, ACameraThatIsNotItsOwnChangesNothing) {
    load(60, 120, 1);
    engine_.time().setTargetFrameRate(45);
    const double due = governor_->currentFrameTime;
    const int reads = clock_.reads;
    engine_.display().raisePreRender(camera("Other"));
    EXPECT_EQ(governor_->currentFrameTime, due);
    EXPECT_EQ(clock_.reads, reads);
    EXPECT_TRUE(clock_.sleeps.empty());
    EXPECT_EQ(engine_.time().targetFrameRate(), 45);
}

TEST_F(ForceRenderRateTest, ResumeAndResetReanchorThePacingClock) {
    load(60, 120, 1);
    runPaced(3);
    engine_.pause(true);
    clock_.ns += 5'000 * kMs;  // five seconds away
    engine_.pause(false);
    const std::int64_t resumed = dueNs();
    EXPECT_GE(resumed, clock_.ns - 2 * kReadStep);
    clock_.sleeps.clear();
    runPaced(2);  // paced from the resume, no burst of late frames
    EXPECT_NEAR(dueNs(), resumed + 33'333'333, 1);
    EXPECT_EQ(clock_.sleeps.size(), 2u);

    clock_.ns += 700 * kMs;
    governor_->call("Reset");
    EXPECT_GE(dueNs(), clock_.ns - 2 * kReadStep);
    engine_.pause(true);  // pausing alone keeps the clock
    const double kept = governor_->currentFrameTime;
    clock_.ns += 100 * kMs;
    engine_.pause(true);
    EXPECT_EQ(governor_->currentFrameTime, kept);
}

TEST_F(ForceRenderRateTest, ADeviceRenderingThirtyFramesASecondRunsGameTimeAtHalfSpeed) {
    load(60, 60, 1);
    for (int f = 0; f <= 30; ++f) frameAt(f * 1'000'000'000LL / 30);
    EXPECT_DOUBLE_EQ(engine_.time().realSeconds(), 1.0);
    EXPECT_DOUBLE_EQ(engine_.time().gameSeconds(), 0.5);
    engine_.time().setTimeScale(2.0f);
    for (int f = 31; f <= 60; ++f) frameAt(f * 1'000'000'000LL / 30);
    EXPECT_DOUBLE_EQ(engine_.time().gameSeconds(), 1.5) << "times the time scale";
}

TEST_F(ForceRenderRateTest, HoursIntoARunDueTimesStillStepByOneFrame) {
    // In single precision real time would step by a millisecond by now.
    clock_.ns = 3LL * 3600 * 1'000'000'000;
    load(60, 120, 1);
    const std::int64_t anchor = dueNs();
    runPaced(6);
    EXPECT_NEAR(static_cast<double>(dueNs() - anchor), 1e8, 1.0);
    EXPECT_EQ(clock_.sleeps.back(), 11 * kMs);
}

TEST_F(ForceRenderRateTest, ARateBelowOneIsRefusedAndLeavesTheFrameRateAlone) {
    engine_.display().setRefreshRate(120);
    engine_.setBuildList({"Bad"});
    EXPECT_NE(engine_.loadFromText("Bad", R"({"objects": [{"name": "Main", "components": [
        {"type": "Camera"}, {"type": "ForceRenderRate", "frameRate": 0}]}]})", "Bad.json").find("frameRate"),
              std::string::npos);
    // Set in code instead of authored: the governor stays out of the way.
    GameObject* o = engine_.createObject("Late");
    o->addComponent<Camera>();
    ForceRenderRate* g = nullptr;
    {
        Engine::BuildGuard guard(engine_);
        g = o->addComponent<ForceRenderRate>();
        g->frameRate = 0;
    }
    engine_.refreshActivation(*o);
    EXPECT_EQ(engine_.time().captureFramerate(), 0);
    EXPECT_FALSE(engine_.display().hasPreRenderListeners());
    ASSERT_FALSE(engine_.log().lines().empty());
    EXPECT_NE(engine_.log().lines().back().text.find("frameRate must be 1 or more, got 0"), std::string::npos);
    (void)g;
}

TEST_F(ForceRenderRateTest, DestroyedItStopsListening) {
    load(60, 120, 1);
    EXPECT_TRUE(engine_.display().hasPreRenderListeners());
    engine_.destroy(engine_.find("Main"));
    frameAt(0);
    EXPECT_FALSE(engine_.display().hasPreRenderListeners());
}

}  // namespace
}  // namespace rd
