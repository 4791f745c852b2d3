/*
 * Starts tweens by id or from code, lets a counted number of frames pass and checks where the
 * targets stand. The fixture loads a scene with three tweens and a bare camera; each test then
 * plays, rewinds, kills or shakes through a short-lived Tweens handle and reads the transform,
 * rectangle, scale or alpha. Progress outlives the handle, so building a new one for each call
 * still reaches tweens started earlier. Checks made in mid-motion fall well inside a duration, and
 * most landing checks run a tenth of a second past its end.
 */
#include <gtest/gtest.h>

#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/visual.h"
#include "support/game_fixture.h"

namespace rd::testing {
namespace {

using nlohmann::json;

// The three tweens here are the 3 that rewindAll and killAll report below, so adding one to this
// scene changes those counts.
class TweenTest : public GameFixture {
protected:
    void SetUp() override {
        // A fatal assertion inside a helper returns from that helper only; the wrapper makes SetUp
        // stop as well. Lift waits 0.5 s and goes from y 1 to 5, ending at 1.5 s; Slide goes from
        // z 2 to 10 in 2 s; the Card image goes from y 0.2 to 0.9 in 0.5 s.
        ASSERT_NO_FATAL_FAILURE(loadText("TweenTest", R"({
          "objects": [
            { "name": "Lift", "position": [0, 1, 0], "components": [
                { "type": "Tween", "id": "up", "kind": "moveY", "to": 5, "duration": 1, "delay": 0.5 } ] },
            { "name": "Slide", "position": [0, 0, 2], "components": [
                { "type": "Tween", "id": "slide", "kind": "moveZ", "to": 10, "duration": 2 } ] },
            { "name": "Card", "components": [
                { "type": "Image", "x": 0.1, "y": 0.2, "w": 0.3, "h": 0.1 },
                { "type": "Tween", "id": "card", "kind": "moveY", "to": 0.9, "duration": 0.5 } ] },
            { "name": "Camera", "position": [1, 2, 3] }
          ]
        })"));
        frame();
    }
    // The result of find is dereferenced as it comes, so the name must be in the loaded scene.
    Transform& tr(const char* name) { return engine().find(name)->transform(); }
    Tweens tweens() { return Tweens(engine()); }
    // Adding 0.5 rounds to the nearest frame. At 100 frames a second, 0.29 s multiplies out just
    // below 29, and the cast alone would drop it to 28.
    void runSeconds(double s) { frames(static_cast<int>(s * kFps + 0.5)); }
};

TEST_F(TweenTest, PlayByIdMovesOnlyThatIdAfterItsDelayAndLandsExactly) {
    EXPECT_EQ(tweens().playById("up"), 1);
    runSeconds(0.5);
    EXPECT_FLOAT_EQ(tr("Lift").position().y, 1.0f) << "still in its delay";
    EXPECT_FLOAT_EQ(tr("Slide").position().z, 2.0f) << "another id stays put";
    runSeconds(0.5);
    const float halfway = tr("Lift").position().y;
    // At 1.0 s the move is half done after its delay; a steady one would read exactly 3, midway
    // between 1 and 5.
    EXPECT_GT(halfway, 3.0f) << "eases out: past the middle at half time";
    EXPECT_LT(halfway, 5.0f);
    // 1.6 s in all, past the end at 1.5 s.
    runSeconds(0.6);
    EXPECT_FLOAT_EQ(tr("Lift").position().y, 5.0f);
    EXPECT_EQ(count("tween", {{"op", "play"}, {"id", "up"}, {"count", 1}}), 1u);
    EXPECT_EQ(tweens().playById("nothing"), 0);
}

TEST_F(TweenTest, RewindAllPutsTargetsBackAndTheDelayIsWaitedAgain) {
    tweens().playById("up");
    tweens().playById("slide");
    runSeconds(1.2);
    // Card is counted too, although it was never played.
    EXPECT_EQ(tweens().rewindAll(), 3);
    EXPECT_FLOAT_EQ(tr("Lift").position().y, 1.0f);
    EXPECT_FLOAT_EQ(tr("Slide").position().z, 2.0f);
    runSeconds(1.0);
    EXPECT_FLOAT_EQ(tr("Lift").position().y, 1.0f) << "rewound tweens wait for play";
    tweens().playById("up");
    // 0.4 s is short of the 0.5 s delay; had the rewind kept the delay already waited, Lift would
    // be moving by now. The next 1.2 s brings it to 1.6 s, past the end.
    runSeconds(0.4);
    EXPECT_FLOAT_EQ(tr("Lift").position().y, 1.0f) << "the delay counts again after a rewind";
    runSeconds(1.2);
    EXPECT_FLOAT_EQ(tr("Lift").position().y, 5.0f);
}

TEST_F(TweenTest, KillAllStopsWhereTheyAreWithoutCompleting) {
    tweens().playById("slide");
    runSeconds(1.0);
    // Read just before the kill with no frame between, so it is the very place where the tween has
    // to stay.
    const float mid = tr("Slide").position().z;
    ASSERT_GT(mid, 2.0f);
    ASSERT_LT(mid, 10.0f);
    EXPECT_EQ(tweens().killAll(), 3);
    // Long enough for the whole 2 s move, so an unchanged z shows that the tween stopped rather
    // than slowed.
    runSeconds(2.0);
    EXPECT_FLOAT_EQ(tr("Slide").position().z, mid);
    EXPECT_EQ(tweens().playById("slide"), 0) << "a killed tween is gone";
    EXPECT_EQ(count("tween", {{"op", "killAll"}, {"count", 3}}), 1u);
}

TEST_F(TweenTest, MoveYOfAControlMovesItsRectangle) {
    auto* card = engine().find("Card")->getComponent<Image>();
    tweens().playById("card");
    runSeconds(0.6);
    EXPECT_FLOAT_EQ(card->y, 0.9f);
    // No frame runs before the next check: the rewind itself has to write the rectangle back.
    tweens().rewindAll();
    EXPECT_FLOAT_EQ(card->y, 0.2f);
}

TEST_F(TweenTest, ShakesStayWithinTheirStrengthAndEndWhereTheyBegan) {
    Transform& cam = tr("Camera");
    const Vec3 start = cam.position();
    const Quat startRot = cam.rotation();
    tweens().shakePosition(cam, 1.0f, 0.5f);
    tweens().shakeRotation(cam, 1.0f, 20.0f);
    // The largest offset seen. Without it, a shake that never moved the camera would pass the
    // upper bound in the loop.
    float most = 0.0f;
    for (int i = 0; i < 30; ++i) {
        frame();
        const float d = (cam.position() - start).magnitude();
        EXPECT_LE(d, 0.5f + 1e-4f);
        most = std::max(most, d);
    }
    EXPECT_GT(most, 0.1f) << "it does shake";
    runSeconds(0.6);
    EXPECT_EQ(cam.position(), start);
    // Compared as an angle, which leaves room for rounding in the quaternion.
    EXPECT_LT(angleBetween(cam.rotation(), startRot), 1e-3f);

    // Finished shakes are reused: repeated shakes do not pile up components.
    const std::size_t components = engine().find("Camera")->components().size();
    tweens().shakePosition(cam, 1.0f, 0.5f);
    tweens().shakeRotation(cam, 1.0f, 20.0f);
    EXPECT_EQ(engine().find("Camera")->components().size(), components);
}

TEST_F(TweenTest, CodeMovesAlongZAndYTogether) {
    Transform& cam = tr("Camera");
    // Both tweens write to one position, so each may touch its own coordinate only: if the y move
    // wrote back a whole stored position, z would be held at its start. x stays at 1 throughout.
    tweens().moveZ(cam, 250.0f, 2.0f);
    tweens().moveY(cam, 0.0f, 1.0f);
    runSeconds(1.0);
    EXPECT_FLOAT_EQ(cam.position().y, 0.0f);
    EXPECT_LT(cam.position().z, 250.0f);
    runSeconds(1.1);
    EXPECT_FLOAT_EQ(cam.position().z, 250.0f);
    EXPECT_FLOAT_EQ(cam.position().x, 1.0f);
}

TEST_F(TweenTest, ATweenWhoseTargetIsDestroyedDoesNotMoveItsOwnObject) {
    ASSERT_NO_FATAL_FAILURE(loadText("Remote", R"({
      "objects": [
        { "name": "Remote", "position": [0, 3, 0], "components": [
            { "type": "Tween", "id": "far", "kind": "moveY", "target": "Thing", "to": 9, "duration": 1 } ] },
        { "name": "Thing", "position": [0, 1, 0] } ]
    })"));
    frame();
    engine().destroy(engine().find("Thing"));
    frame();
    // The tween still counts as played. Without a target it would move its own object, as Lift
    // does, so a lost target must not be taken for an absent one; Remote would then end at 9
    // instead of 3.
    EXPECT_EQ(Tweens(engine()).playById("far"), 1);
    frames(90);
    EXPECT_FLOAT_EQ(engine().find("Remote")->transform().position().y, 3.0f);
}

TEST_F(TweenTest, AnUnknownKindIsReportedOnceAndMovesNothing) {
    ASSERT_NO_FATAL_FAILURE(loadText("BadTween", R"({
      "objects": [ { "name": "Box", "position": [0, 1, 0], "components": [
          { "type": "Tween", "id": "x", "kind": "moveSideways", "to": 5, "duration": 0.1 } ] } ]
    })"));
    Tweens(engine()).playById("x");
    // Many frames, so that an error repeated on each update would show up as more than one line.
    frames(20);
    EXPECT_FLOAT_EQ(engine().find("Box")->transform().position().y, 1.0f);
    std::vector<std::string> errors;
    for (const auto& l : engine().log().lines())
        if (l.error) errors.emplace_back(l.text);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Box"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("moveSideways"), std::string::npos) << errors[0];
}

// A cloud's motion: it swells, wheels about the vertical and its glow dies down, each landing on
// its value, and a rewind puts all three back.
TEST_F(TweenTest, ScaleTurnAndFadeLandOnTheirValuesAndRewindBack) {
    ASSERT_NO_FATAL_FAILURE(loadText("CloudTween", R"({
      "objects": [ { "name": "Cloud", "scale": [0.5, 0.5, 0.5], "components": [
          { "type": "Sprite", "alpha": 0.8 },
          { "type": "Tween", "id": "go", "kind": "scale", "to": 2, "duration": 1 },
          { "type": "Tween", "id": "go", "kind": "turnY", "to": 90, "duration": 1 },
          { "type": "Tween", "id": "go", "kind": "fade", "to": 0, "duration": 1 } ] } ]
    })"));
    Transform& t = tr("Cloud");
    const auto* glow = t.gameObject().getComponent<Sprite>();
    // The three tweens share one id, and a single call starts them all.
    EXPECT_EQ(tweens().playById("go"), 3);
    runSeconds(0.5);
    EXPECT_GT(t.localScale().x, 1.25f) << "eases out";
    // Forward is (sin a, 0, cos a) after a turn by a, so half of 90 degrees gives about 0.707.
    // Unlike the scale, the turn is not eased; 0.03 allows it to be off by a little over two
    // degrees.
    EXPECT_NEAR(t.forward().x, std::sin(45.0f * Quat::kDegToRad), 0.03f) << "turns steadily";
    EXPECT_LT(glow->alpha, 0.4f);
    runSeconds(0.6);
    EXPECT_FLOAT_EQ(t.localScale().y, 2.0f);
    EXPECT_NEAR(t.forward().x, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(glow->alpha, 0.0f);
    tweens().rewindAll();
    EXPECT_FLOAT_EQ(t.localScale().z, 0.5f);
    EXPECT_NEAR(t.forward().z, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(glow->alpha, 0.8f);
    for (const auto& l : engine().log().lines()) EXPECT_FALSE(l.error) << l.text;
}

}  // namespace
}  // namespace rd::testing
