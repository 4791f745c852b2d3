// The component lifecycle: the order of calls, activation of objects and components, deferred
// destruction, components added mid-frame, pause and quit.
#include <string>
#include <vector>

#include "engine/engine_fixture.h"

namespace rd {
namespace {

using LifecycleTest = EngineTest;
using Lines = std::vector<std::string>;

// Loading alone creates and enables the component, so both lines are in the log before any frame
// runs. Start is held back to the first frame.
TEST_F(LifecycleTest, CallsComeInOrderAcrossTheFirstFrames) {
    ASSERT_EQ(loadScene("Main", R"({ "objects": [
        { "name": "A", "components": [ { "type": "Recorder", "count": 3 } ] } ] })"),
              "");
    EXPECT_EQ(log, (Lines{"A.create", "A.enable"}));
    EXPECT_EQ(recorder("A")->countAtCreate, 3);  // authored fields are in before onCreate
    // Frames 0 and 1 run here. Start shows up once, ahead of the first update, and frame 1 has
    // only update and late.
    runFrames(2);
    EXPECT_EQ(log, (Lines{"A.create", "A.enable", "frame 0", "A.start", "A.update", "A.late",
                          "frame 1", "A.update", "A.late"}));
}

// The child "Kid" is not marked inactive itself; its parent being off is enough to hold back its
// creation too.
TEST_F(LifecycleTest, InactiveObjectsAreCreatedOnFirstActivation) {
    ASSERT_EQ(loadScene("Main", R"({ "objects": [
        { "name": "On", "components": [ { "type": "Recorder" } ] },
        { "name": "Off", "active": false, "components": [ { "type": "Recorder" } ],
          "children": [ { "name": "Kid", "components": [ { "type": "Recorder" } ] } ] } ] })"),
              "");
    runFrames(1);
    EXPECT_TRUE(logOf("Off.").empty());
    EXPECT_TRUE(logOf("Kid.").empty());

    GameObject* off = engine.find("Off");
    ASSERT_NE(off, nullptr);
    // Emptied so that the next check sees only what the activation itself logs, and so that the
    // counts at the end start from this first activation.
    log.clear();
    off->setActive(true);
    // Create and enable run inside setActive, with no frame needed, and the parent gets both
    // before the child gets either.
    EXPECT_EQ(log, (Lines{"Off.create", "Off.enable", "Kid.create", "Kid.enable"}));
    runFrames(1);
    // Filtered by name because "On" is updated in the same frame and its lines are mixed in with
    // these.
    EXPECT_EQ(withPrefix(logOfFrame(1), "Off."), (Lines{"Off.start", "Off.update", "Off.late"}));
    EXPECT_EQ(withPrefix(logOfFrame(1), "Kid."), (Lines{"Kid.start", "Kid.update", "Kid.late"}));

    // A second activation enables again but never creates or starts again.
    off->setActive(false);
    off->setActive(true);
    runFrames(1);
    EXPECT_EQ(logOf("Off.create").size(), 1u);
    EXPECT_EQ(logOf("Off.start").size(), 1u);
    // Two enables since the log was cleared: one from the first activation and one from the
    // second.
    EXPECT_EQ(logOf("Kid.enable").size(), 2u);
}

TEST_F(LifecycleTest, DeactivatingAnObjectDisablesItAndEverythingBelow) {
    ASSERT_EQ(loadScene("Main", R"({ "objects": [
        { "name": "Parent", "components": [ { "type": "Recorder" } ],
          "children": [ { "name": "Child", "components": [ { "type": "Recorder" } ] } ] } ] })"),
              "");
    runFrames(1);
    GameObject* parent = engine.find("Parent");
    GameObject* child = engine.find("Child");
    log.clear();

    parent->setActive(false);
    // Disabling happens inside setActive and goes from the parent down, while destruction takes
    // the children first.
    EXPECT_EQ(log, (Lines{"Parent.disable", "Child.disable"}));
    // Nothing has switched the child itself off at this point; the inactive parent alone makes
    // this false.
    EXPECT_FALSE(recorder("Child")->isActiveAndEnabled());
    runFrames(1);
    EXPECT_TRUE(logOfFrame(1).empty());

    // A child switched off on its own stays off when its parent comes back.
    child->setActive(false);
    // Cleared after the child is switched off, so whatever that call logs under an inactive parent
    // is not checked here.
    log.clear();
    parent->setActive(true);
    EXPECT_EQ(log, (Lines{"Parent.enable"}));
    child->setActive(true);
    EXPECT_EQ(log, (Lines{"Parent.enable", "Child.enable"}));
    runFrames(1);
    // Both had their start in frame 0, so coming back brings updates but no second start. All
    // updates run before the first late update.
    EXPECT_EQ(logOfFrame(2), (Lines{"Parent.update", "Child.update", "Parent.late", "Child.late"}));
}

TEST_F(LifecycleTest, DisabledComponentGetsNoUpdates) {
    ASSERT_EQ(loadScene("Main", R"({ "objects": [
        { "name": "A", "components": [ { "type": "Recorder" } ] },
        { "name": "Late", "components": [ { "type": "Recorder", "enabled": false } ] } ] })"),
              "");
    // Authored disabled: created with its object, but neither enabled nor started.
    EXPECT_EQ(logOf("Late."), (Lines{"Late.create"}));
    runFrames(1);
    EXPECT_EQ(logOf("Late."), (Lines{"Late.create"}));

    Recorder* a = recorder("A");
    a->setEnabled(false);
    EXPECT_EQ(log.back(), "A.disable");
    runFrames(2);
    EXPECT_TRUE(logOfFrame(1).empty());
    EXPECT_TRUE(logOfFrame(2).empty());

    a->setEnabled(true);
    recorder("Late")->setEnabled(true);
    runFrames(1);
    // A was enabled first but has already started, so only Late gets a start, and it comes before
    // every update of the frame, A's included.
    EXPECT_EQ(logOfFrame(3),
              (Lines{"Late.start", "A.update", "Late.update", "A.late", "Late.late"}));
    EXPECT_EQ(logOf("A.start").size(), 1u);
    EXPECT_EQ(logOf("A.enable").size(), 2u);
}

TEST_F(LifecycleTest, DestroyTakesEffectAtTheEndOfTheFrame) {
    ASSERT_EQ(loadScene("Main", R"({ "objects": [
        { "name": "A", "components": [ { "type": "Recorder" } ] },
        { "name": "B", "components": [ { "type": "Recorder" }, { "type": "Plain" } ],
          "children": [ { "name": "BKid", "components": [ { "type": "Recorder" } ] } ] },
        { "name": "C", "components": [ { "type": "Recorder" } ] } ] })"),
              "");
    runFrames(1);
    // The hook runs on each update of A, so the frame check keeps the two destroy calls to frame
    // 1. A is updated before B and C, so both still have their turns ahead when they are marked.
    recorder("A")->updateHook = [this](Recorder& self) {
        if (self.frame() != 1) return;
        engine.destroy(engine.find("B"));
        engine.destroy(engine.find("C"), 0.5f);
    };
    runFrames(1);
    // B is still updated in the frame it was destroyed in; it goes after the end-of-frame update,
    // its children first, each component disabled before it is destroyed.
    EXPECT_EQ(logOfFrame(1), (Lines{"A.update", "B.update", "BKid.update", "C.update", "A.late",
                                    "B.late", "BKid.late", "C.late", "BKid.disable", "BKid.destroy",
                                    "B.disable", "B.destroy", "B.plain.destroy"}));
    EXPECT_EQ(engine.find("B"), nullptr);
    EXPECT_EQ(engine.find("BKid"), nullptr);

    // The delayed one goes at the end of the first frame 0.5 s of game time later.
    runFrames(29);
    // Frames 2 to 30 have run, 29 after the call in frame 1. The test needs 29 steps to fall short
    // of 0.5 s and 30 to reach it, as they do at 1/60 s a step, so C goes in frame 31.
    EXPECT_NE(engine.find("C"), nullptr);
    runFrames(1);
    EXPECT_EQ(withPrefix(logOfFrame(31), "C."),
              (Lines{"C.update", "C.late", "C.disable", "C.destroy"}));
    EXPECT_EQ(engine.find("C"), nullptr);
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateFirstUpdatesNextFrame) {
    ASSERT_EQ(loadScene("Main", R"({ "objects": [
        { "name": "A", "components": [ { "type": "Recorder" } ] } ] })"),
              "");
    recorder("A")->updateHook = [this](Recorder& self) {
        // Without the frame check an object would be made in every frame.
        if (self.frame() == 1) engine.createObject("New")->addComponent<Recorder>();
    };
    runFrames(3);
    // The new component is created and enabled inside A's update, yet gets neither update nor late
    // in this frame. Its start opens the next one.
    EXPECT_EQ(logOfFrame(1), (Lines{"A.update", "New.create", "New.enable", "A.late"}));
    EXPECT_EQ(logOfFrame(2), (Lines{"New.start", "A.update", "New.update", "A.late", "New.late"}));
}

TEST_F(LifecycleTest, PauseAndQuitReachLiveComponents) {
    ASSERT_EQ(loadScene("Main", R"({ "objects": [
        { "name": "A", "components": [ { "type": "Recorder" } ] },
        { "name": "Off", "components": [ { "type": "Recorder", "enabled": false } ] } ] })"),
              "");
    runFrames(1);
    log.clear();
    engine.pause(true);
    engine.pause(true);  // already paused: nothing new
    engine.pause(false);
    // Off's component is disabled, so it hears of neither the pause nor the resume.
    EXPECT_EQ(log, (Lines{"A.pause", "A.resume"}));
    EXPECT_EQ(traceOf("pause").size(), 1u);
    EXPECT_EQ(traceOf("resume").size(), 1u);

    log.clear();
    engine.quit();
    engine.quit();
    // The second quit call adds no second line, and the disabled component is not told either.
    EXPECT_EQ(log, (Lines{"A.quit"}));  // nothing is destroyed by quitting
    EXPECT_TRUE(engine.app().quitRequested());
}

TEST_F(LifecycleTest, EnabledDuringUpdateUpdatesThisFrameOnlyIfItsTurnIsStillToCome) {
    ASSERT_EQ(loadScene("Main", R"({ "objects": [
        { "name": "Before", "components": [ { "type": "Recorder" } ] },
        { "name": "A", "components": [ { "type": "Recorder" } ] },
        { "name": "Mid", "components": [ { "type": "Recorder" } ] },
        { "name": "After", "components": [ { "type": "Recorder" } ] },
        { "name": "Gone", "components": [ { "type": "Recorder" } ] } ] })"),
              "");
    // Everything starts in frame 0, so no start lines turn up among those checked below.
    runFrames(1);
    for (const char* name : {"Before", "After", "Gone"}) recorder(name)->setEnabled(false);
    // A whole frame passes with the three switched off before any hook switches them on again.
    runFrames(1);
    Recorder* a = recorder("A");
    Recorder* mid = recorder("Mid");
    // Updates follow scene order: Before, A, Mid, After, Gone. A's hook therefore runs when only
    // Before's turn has passed. Both hooks clear themselves after one run, which leaves frame 3
    // undisturbed.
    a->updateHook = [&](Recorder&) {
        recorder("Before")->setEnabled(true);  // its turn has passed: next frame
        recorder("After")->setEnabled(true);   // still to come: this frame
        recorder("Gone")->setEnabled(true);
        recorder("Gone")->setEnabled(false);   // joined and left again: not at all
        a->updateHook = nullptr;
    };
    mid->updateHook = [&](Recorder&) {
        recorder("After")->setEnabled(false);  // left and joined again while waiting: once
        recorder("After")->setEnabled(true);
        mid->updateHook = nullptr;
    };
    runFrames(2);
    // Before misses this frame's update but still gets its late call, since the late pass begins
    // after all updates and by then it is enabled. After is updated once despite being enabled
    // twice.
    EXPECT_EQ(logOfFrame(2), (Lines{"A.update", "Before.enable", "After.enable", "Gone.enable",
                                    "Gone.disable", "Mid.update", "After.disable", "After.enable",
                                    "After.update", "Before.late", "A.late", "Mid.late",
                                    "After.late"}));
    // Before and After are back in their scene places, not at the end in the order they were
    // enabled. Gone was left disabled and does not appear.
    EXPECT_EQ(logOfFrame(3), (Lines{"Before.update", "A.update", "Mid.update", "After.update",
                                    "Before.late", "A.late", "Mid.late", "After.late"}));
}

}  // namespace
}  // namespace rd
