/*
 * Checks three small helpers of the nuke screen in a scene written inline, without any blast. Two
 * cameras compete for the static CameraShake::Instance, while the cloud and the spark are
 * templates that a test instantiates itself. Delays are counted in frames of 1/60 s.
 */
#include <gtest/gtest.h>

#include "nuke/CameraShake.h"
#include "support/game_fixture.h"

namespace rd::testing {
namespace {

class NukeHelpersTest : public GameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(loadText("Helpers", R"({
          "templates": {
            "Cloud": { "name": "Cloud", "components": [ { "type": "MoveToCamera" } ] },
            "Spark": { "name": "Spark", "components": [ { "type": "DestroyAfterNuke" } ] }
          },
          "objects": [
            { "name": "FirstCamera", "components": [ { "type": "CameraShake" } ] },
            { "name": "SecondCamera", "position": [0, 2, 0], "components": [ { "type": "CameraShake" } ] }
          ]
        })"));
        frame();
    }
};

TEST_F(NukeHelpersTest, TheLastCameraShakeIsTheInstanceAndShakesOnlyItsCamera) {
    ASSERT_EQ(CameraShake::Instance, engine().find("SecondCamera")->getComponent<CameraShake>());
    CameraShake::Shake(1.0f, 0.5f);
    // 20 frames are 0.33 s, inside the shake; the 60 that follow bring the total to 1.33 s, past
    // both arguments.
    frames(20);
    EXPECT_NE(engine().find("SecondCamera")->transform().position(), Vec3(0, 2, 0));
    EXPECT_EQ(engine().find("FirstCamera")->transform().position(), Vec3{});
    frames(60);
    EXPECT_EQ(engine().find("SecondCamera")->transform().position(), Vec3(0, 2, 0)) << "back where it was";

    // The camera that is not the instance goes first, to show that its end does not clear a
    // pointer belonging to the other one.
    engine().destroy(engine().find("FirstCamera"));
    frame();
    EXPECT_NE(CameraShake::Instance, nullptr) << "another camera going leaves the instance";
    engine().destroy(engine().find("SecondCamera"));
    frame();
    EXPECT_EQ(CameraShake::Instance, nullptr);
    CameraShake::Shake(1.0f, 0.5f);  // nothing to shake: nothing happens
    frame();
}

TEST_F(NukeHelpersTest, MoveToCameraDriftsInAndDownAndDestroyAfterNukeGoesAfterFourSeconds) {
    GameObject* cloud = engine().instantiate(*engine().activeScene()->findTemplate("Cloud"), {3, 400, 1200}, Quat{});
    GameObject* spark = engine().instantiate(*engine().activeScene()->findTemplate("Spark"), {}, Quat{});
    // The delay runs from the spark's first frame: after 239 frames it still lives, and the 241st
    // frame comes 240 steps, or 4 s, after the first.
    frames(60 * 4 - 1);
    EXPECT_FALSE(spark->destroyed());
    frames(2);
    EXPECT_EQ(engine().find("Spark"), nullptr) << "destroyed 4 s after its first frame";
    // 1201 frames have now run, 20 s from the first. The height has gone from 400 to 0 while the
    // depth is still on its way from 1200 to 250, so each axis ends on its own.
    frames(60 * 16);
    EXPECT_FLOAT_EQ(cloud->transform().position().y, 0.0f) << "down after 20 s";
    EXPECT_GT(cloud->transform().position().z, 250.0f);
    frames(60 * 6 + 2);
    EXPECT_FLOAT_EQ(cloud->transform().position().z, 250.0f) << "in after 26 s";
    EXPECT_FLOAT_EQ(cloud->transform().position().x, 3.0f);
}

}  // namespace
}  // namespace rd::testing
