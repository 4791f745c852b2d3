// Input across frames and scene changes: a quick click is one tap (of the fire button and of a
// finger), and a press held into a new screen does not act there until it has been let go.
#include <gtest/gtest.h>

#include "platform/input.h"
#include "platform/segment_display.h"
#include "support/game_fixture.h"

namespace rd {
namespace {

TEST(InputTest, APressReleasedBeforeTheFrameReadsHeldForThatFrameOnly) {
    Input in;
    in.setButton("Fire1", true);
    in.setButton("Fire1", false);
    EXPECT_TRUE(in.button("Fire1"));
    in.endFrame();
    EXPECT_FALSE(in.button("Fire1"));
    // Held across frames, then let go: not held from the release on.
    in.setButton("Fire1", true);
    in.endFrame();
    in.setButton("Fire1", true);  // another source presses while held: no new tap
    in.setButton("Fire1", false);
    EXPECT_FALSE(in.button("Fire1"));
}

TEST(InputTest, ATouchDownAndUpBeforeTheFrameIsSeenWholeInThatFrame) {
    Input in;
    in.touchDown(3, 0.2f, 0.4f);
    in.touchUp(3);
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.touch(0).phase, TouchPhase::Ended);
    EXPECT_TRUE(in.touch(0).wentDown) << "the frame sees the tap land as well as lift";
    EXPECT_EQ(in.touch(0).x, 0.2f);
    in.endFrame();
    EXPECT_EQ(in.touchCount(), 0);
    // Held across a frame, it went down in the first frame only.
    in.touchDown(3, 0.2f, 0.4f);
    EXPECT_TRUE(in.touch(0).wentDown);
    in.endFrame();
    in.touchUp(3);
    EXPECT_FALSE(in.touch(0).wentDown);
}

TEST(InputTest, AButtonHeldIntoANewSceneWaitsForItsRelease) {
    Input in;
    in.setButton("Fire1", true);
    in.setButton("Other", false);
    in.holdUntilReleased();
    EXPECT_FALSE(in.button("Fire1")) << "carried across the load";
    in.endFrame();
    in.setButton("Fire1", true);  // still held: the front end says so again
    EXPECT_FALSE(in.button("Fire1"));
    in.setButton("Fire1", false);
    in.endFrame();
    EXPECT_FALSE(in.button("Fire1"));
    in.setButton("Fire1", true);
    EXPECT_TRUE(in.button("Fire1")) << "a new press after the release";
    in.endFrame();
    EXPECT_TRUE(in.button("Fire1"));
    // A tap in the very frame of the load is part of what chose the screen.
    in.setButton("Other", true);
    in.setButton("Other", false);
    in.holdUntilReleased();
    EXPECT_FALSE(in.button("Other"));
}

using SceneChangeInputTest = testing::GameFixture;

TEST_F(SceneChangeInputTest, TheRifleArrivesFullWithThePressThatChoseItStillHeld) {
    load("AK47");
    frames(5);
    fireDown();
    frames(2);
    load("AK47");  // the finger stays down through the load
    frames(40);
    auto* display = engine().find("AmmoDisplay")->getComponent<SegmentDisplay>();
    EXPECT_EQ(display->text(), "30") << "the carried press fired";
    fireUp();
    frames(2);
    fireDown();
    frames(40);
    EXPECT_NE(display->text(), "30") << "a new press fires";
}

}  // namespace
}  // namespace rd
