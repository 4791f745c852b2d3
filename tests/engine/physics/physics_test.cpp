// Fixed-step physics: how many steps a stretch of frames holds, forces in a body's own axes,
// and a stopped clock.
#include "platform/physics.h"

#include <string>

#include "engine/engine_fixture.h"

namespace rd {
namespace {

using PhysicsTest = EngineTest;

TEST_F(PhysicsTest, StepCountFollowsScaledTimeNotFrames) {
    struct Case {
        int fps;
        float step;
        int steps;  // over one second
    };
    const Case cases[] = {
        {60, 0.02f, 50}, {30, 0.02f, 50}, {60, 0.01f, 100}, {50, 0.02f, 50}, {60, 0.005f, 200}};
    ASSERT_EQ(loadScene("Main", R"({ "objects": [
        { "name": "R", "components": [ { "type": "Recorder" } ] } ] })"),
              "");
    Recorder* r = recorder("R");
    runFrames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.step) + " s steps at " + std::to_string(c.fps) + " fps");
        engine.time().setFixedDeltaTime(c.step);
        setFps(c.fps);
        const int before = r->fixedSteps;
        runFrames(c.fps);
        EXPECT_EQ(r->fixedSteps - before, c.steps);
    }
}

TEST_F(PhysicsTest, RelativeForceActsAlongTurnedAxesForOneStep) {
    struct Case {
        const char* object;
        Vec3 localForce;
        Vec3 worldVelocity;  // after one 0.01 s step with mass 2
    };
    // Each body is turned 90 degrees about y: its forward is world +x, its right world -z.
    const Case cases[] = {
        {"Forward", {0, 0, 10}, {0.05f, 0, 0}},
        {"Right", {10, 0, 0}, {0, 0, -0.05f}},
        {"Up", {0, 10, 0}, {0, 0.05f, 0}},
    };
    std::string objects;
    for (const Case& c : cases) {
        if (!objects.empty()) objects += ",";
        objects += R"({ "name": ")" + std::string(c.object) + R"(", "rotation": [0, 90, 0],
            "components": [ { "type": "RigidBody", "mass": 2, "useGravity": false },
                            { "type": "Recorder" } ] })";
    }
    ASSERT_EQ(loadScene("Main", R"({ "objects": [ )" + objects + "] }"), "");
    engine.time().setFixedDeltaTime(0.01f);
    runFrames(2);  // frame 1 holds one step: the fixed clock is at 0.01 s of 0.0167
    const int stepsBefore = recorder("Forward")->fixedSteps;
    for (const Case& c : cases)
        engine.find(c.object)->getComponent<RigidBody>()->addRelativeForce(c.localForce);
    runFrames(1);  // frame 2 ends at 0.0333 s: steps at 0.02 and 0.03
    ASSERT_EQ(recorder("Forward")->fixedSteps - stepsBefore, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        const Vec3 v = engine.find(c.object)->getComponent<RigidBody>()->velocity();
        EXPECT_NEAR(v.x, c.worldVelocity.x, 1e-6f);
        EXPECT_NEAR(v.y, c.worldVelocity.y, 1e-6f);
        EXPECT_NEAR(v.z, c.worldVelocity.z, 1e-6f);
    }
    runFrames(5);
    const Vec3 later = engine.find("Forward")->getComponent<RigidBody>()->velocity();
    EXPECT_NEAR(later.x, 0.05f, 1e-6f);
}

TEST_F(PhysicsTest, ATemplateAuthoredWithAStartVelocityFliesAlongItsCopysOwnAxes) {
    ASSERT_EQ(loadScene("Main", R"({
        "templates": { "Rocket": { "name": "Rocket",
            "components": [ { "type": "RigidBody", "useGravity": false, "startVelocity": [0, 0, 40] } ] } },
        "objects": [ { "name": "Rest", "components": [ { "type": "RigidBody", "useGravity": false } ] } ] })"),
              "");
    runFrames(1);
    Template* rocket = engine.activeScene()->findTemplate("Rocket");
    ASSERT_NE(rocket, nullptr);
    // Turned 90 degrees about y, its forward is world +x.
    GameObject* copy = engine.instantiate(*rocket, {0, 1, 0}, Quat::angleAxis(90.0f, Vec3::up()));
    const Vec3 v = copy->getComponent<RigidBody>()->velocity();
    EXPECT_NEAR(v.x, 40.0f, 1e-4f);
    EXPECT_NEAR(v.z, 0.0f, 1e-4f);
    runFrames(30);
    EXPECT_NEAR(copy->transform().position().x, 20.0f, 1.0f);
    EXPECT_EQ(engine.find("Rest")->getComponent<RigidBody>()->velocity(), Vec3{}) << "the default is at rest";
}

TEST_F(PhysicsTest, StoppedClockTakesNoStepsAndDoesNotCatchUp) {
    ASSERT_EQ(loadScene("Main", R"({ "objects": [
        { "name": "Body", "position": [0, 10, 0],
          "components": [ { "type": "RigidBody" }, { "type": "Recorder" } ] } ] })"),
              "");
    Recorder* r = recorder("Body");
    runFrames(1);
    engine.time().setTimeScale(0.0f);
    runFrames(60);
    EXPECT_EQ(r->fixedSteps, 0);
    EXPECT_EQ(r->transform().position(), (Vec3{0, 10, 0}));
    EXPECT_EQ(r->getComponent<RigidBody>()->velocity(), Vec3{});

    // Back to normal speed: one second holds its fifty steps, no more.
    engine.time().setTimeScale(1.0f);
    runFrames(60);
    EXPECT_EQ(r->fixedSteps, 50);
    EXPECT_LT(r->transform().position().y, 10.0f);
}

}  // namespace
}  // namespace rd
