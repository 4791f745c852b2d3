// The pre-render notification, the simulated live clock and the traced sleep.
#include <gtest/gtest.h>

#include "engine/engine_fixture.h"
#include "platform/display.h"
#include "platform/visual.h"

namespace rd {
namespace {

/// Notes each notification in the shared test log and runs an optional hook.
struct Listener final : PreRenderListener {
    std::string name;
    std::function<void(Camera&)> hook;
    explicit Listener(std::string n) : name(std::move(n)) {}
    // Logs before running the hook, so a listener that removes itself in the hook still leaves its
    // entry.
    void onPreRender(Camera& camera) override {
        testLog(name + ".prerender " + camera.gameObject().name());
        if (hook) hook(camera);
    }
};

// The scene is one object with a camera and a recorder, so the camera's notifications can be
// placed among the object's own update entries.
class DisplayTest : public EngineTest {
protected:
    void loadCameraScene() {
        ASSERT_EQ(loadScene("Cam", R"({"objects": [
            {"name": "Eye", "components": [{"type": "Camera"}, {"type": "Recorder"}]}]})"), "");
    }
    Camera* camera() { return engine.find("Eye")->getComponent<Camera>(); }
};

TEST_F(DisplayTest, TheDrawnCameraIsAnnouncedAfterTheFrameHasRunAndBeforeTheFrontEndDraws) {
    loadCameraScene();
    Listener a("a");
    engine.display().addPreRenderListener(&a);
    engine.setDrawHook([] { testLog("draw"); });
    runFrames(1);
    const std::vector<std::string> frame = logOfFrame(0);
    // Must hold before the subtractions below, as the size is unsigned and would wrap.
    ASSERT_GE(frame.size(), 3u);
    EXPECT_EQ(frame[frame.size() - 3], "Eye.late");
    EXPECT_EQ(frame[frame.size() - 2], "a.prerender Eye");
    EXPECT_EQ(frame.back(), "draw");

    camera()->setEnabled(false);  // nothing renders: nothing is announced
    runFrames(1);
    EXPECT_TRUE(withPrefix(logOfFrame(1), "a.").empty());
    // The display holds the address of a local, so it has to be taken off before the test returns.
    engine.display().removePreRenderListener(&a);
}

// Expected calls: a and c in frame 0, then c and late in frame 1. b is removed before its turn and
// must not be told, even though the walk has already begun.
TEST_F(DisplayTest, ListenersMayComeAndGoWhileBeingTold) {
    loadCameraScene();
    Listener a("a"), b("b"), c("c"), late("late");
    Display& d = engine.display();
    // a removes itself and b, and adds `late`, while they are being told.
    a.hook = [&](Camera&) {
        d.removePreRenderListener(&a);
        d.removePreRenderListener(&b);
        d.addPreRenderListener(&late);
    };
    d.addPreRenderListener(&a);
    d.addPreRenderListener(&b);
    d.addPreRenderListener(&c);
    d.addPreRenderListener(&c);  // once only
    runFrames(2);
    EXPECT_EQ(withPrefix(logOfFrame(0), "a.").size(), 1u);
    EXPECT_TRUE(withPrefix(logOfFrame(0), "b.").empty());
    EXPECT_EQ(withPrefix(logOfFrame(0), "c.").size(), 1u);
    EXPECT_TRUE(withPrefix(logOfFrame(0), "late.").empty()) << "added during the walk: told next time";
    EXPECT_EQ(withPrefix(logOfFrame(1), "late.").size(), 1u);
    EXPECT_TRUE(withPrefix(logOfFrame(1), "a.").empty());
    d.removePreRenderListener(&c);
    d.removePreRenderListener(&late);
    // One removal of c is enough, which also shows that adding it twice left a single entry.
    EXPECT_FALSE(d.hasPreRenderListeners());
}

// A read returns the current time and then steps it on. After two reads the clock stands at two
// steps, and the 3 ms sleep adds 3'000'000 ns to that.
TEST_F(DisplayTest, TheSimulatedClockMovesOnEachReadAndSleepAndKeepsUpWithTheFrames) {
    Display& d = engine.display();
    runFrames(1);
    EXPECT_EQ(d.clock().nowNs(), 0);
    EXPECT_EQ(d.clock().nowNs(), SimulatedFrameClock::kReadStepNs) << "each read moves it on";
    d.sleepMilliseconds(3);
    EXPECT_EQ(d.clock().nowNs(), 2 * SimulatedFrameClock::kReadStepNs + 3'000'000);
    d.sleepMilliseconds(0);
    d.sleepMilliseconds(-4);
    const auto sleeps = traceOf("frame_sleep");
    ASSERT_EQ(sleeps.size(), 1u) << "only real sleeps are traced";
    EXPECT_NE(sleeps[0].find("\"ms\":3"), std::string::npos) << sleeps[0];
    // Frame 0 has already run, so these are frames 1 to 60, and frame 60 starts at exactly 1 s.
    // The read that checks it adds one step, hence 1.000001 from the next.
    runFrames(60);  // one second later the clock reads the frame's start, not what it had
    EXPECT_EQ(d.clock().nowNs(), 1'000'000'000);
    EXPECT_DOUBLE_EQ(d.realtimeNow(), 1.000001);
    // Takes a point in time, not a duration: the clock lands on 1.5 s whatever it read before.
    d.clock().sleepUntilNs(1'500'000'000);
    EXPECT_EQ(d.clock().nowNs(), 1'500'000'000);
}

}  // namespace
}  // namespace rd
