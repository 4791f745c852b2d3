/*
 * Breaks destructible objects into pieces, directly or through a moving wall, and checks how the
 * pieces fly, settle and are limited by the manager; further tests cover the dust wall, the screen
 * fade, the delayed switch-off and the wind. The fixture loads one scene for them all and keeps
 * the manager found after the first frame. Tests place objects by hand, run frames and then read
 * both the components' state and the events they recorded, since an event count shows that
 * something happened once and not again on later frames.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/destruction.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/wind.h"
#include "support/game_fixture.h"

namespace rd::testing {
namespace {

using nlohmann::json;

// Shed breaks into 2 x 2 x 2 = 8 pieces and Crate into 1, which the piece counts in the tests rely
// on. Wind starts switched off and both balls ignore gravity, so nothing moves them until a test
// turns the wind on.
class DestructionTest : public GameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(loadText("DestructionTest", R"({
          "objects": [
            { "name": "Player", "tag": "Player", "position": [0, 2, 0] },
            { "name": "Manager", "components": [ { "type": "DestructionManager" } ] },
            { "name": "Shed", "position": [0, 0, 50], "components": [
                { "type": "Destructible", "size": [4, 2, 4], "cells": [2, 2, 2], "pieceMass": 20 } ] },
            { "name": "Crate", "position": [10, 0, 0], "components": [
                { "type": "Destructible", "size": [1, 1, 1], "cells": [1, 1, 1] } ] },
            { "name": "Ball", "position": [0, 5, 0], "components": [ { "type": "RigidBody", "useGravity": false } ] },
            { "name": "FarBall", "position": [0, 5, 100], "components": [ { "type": "RigidBody", "useGravity": false } ] },
            { "name": "Smoke", "components": [ { "type": "ParticleSystem", "emissionRate": 0, "startSpeed": 0, "lifetime": 10 } ] },
            { "name": "Wind", "active": false, "components": [ { "type": "WindZone", "strength": 4, "radius": 20 } ] },
            { "name": "Screen" }
          ]
        })"));
        frame();
        // Read after a frame has run, and asserted because the tests use the pointer without
        // checking it.
        manager_ = DestructionManager::instance;
        ASSERT_NE(manager_, nullptr);
    }
    GameObject& obj(const char* name) { return *engine().find(name); }
    Destructible& destructible(const char* name) { return *obj(name).getComponent<Destructible>(); }
    void runSeconds(double s) { frames(static_cast<int>(s * kFps + 0.5)); }
    // Borrowed from the scene's Manager object, not owned by the fixture.
    DestructionManager* manager_ = nullptr;
};

TEST_F(DestructionTest, PiecesFallCollideAndComeToRestOnTheGround) {
    // The push is up and along +z, which is why the mean z is later expected beyond the shed's own
    // 50.
    EXPECT_EQ(destructible("Shed").breakApart(Vec3{0, 60, 200}), 8);
    EXPECT_FALSE(obj("Shed").activeSelf()) << "the whole object gives way to its pieces";
    EXPECT_EQ(destructible("Shed").breakApart(Vec3{}), 0) << "breaks once";
    EXPECT_EQ(count("debris", {{"op", "break"}, {"object", "Shed"}, {"pieces", 8}}), 1u);
    runSeconds(12.0);
    EXPECT_EQ(manager_->debrisCount(), 8u);
    EXPECT_EQ(manager_->restingCount(), 8u) << "every piece settles";
    float meanZ = 0.0f;
    for (DebrisPiece* p : manager_->pieces()) {
        const Vec3 at = p->transform().position();
        EXPECT_GT(at.y, 0.3f) << "on the ground, not through it";
        EXPECT_LT(at.y, 2.5f) << "stacked at most two high";
        // Adds an eighth of each z, so the sum is the mean only because exactly 8 pieces were
        // counted above.
        meanZ += at.z / 8.0f;
    }
    EXPECT_GT(meanZ, 51.0f) << "thrown the way it was pushed";
}

// The camera's near space: pieces pushed at the camera fly away from it instead, one that lands
// inside is pushed out, and the wind neither blows rubble on the ground back in nor keeps it
// from coming to rest.
TEST_F(DestructionTest, NoPieceComesToRestInTheCamerasNearSpace) {
    // Sets up both cases: the shed stands 20 m out, beyond the 15 m, and is pushed towards the
    // origin, while the crate at x = 10 breaks inside the clearance.
    manager_->clearance = 15.0f;
    obj("Shed").transform().setPosition({0, 0, 20});
    EXPECT_EQ(destructible("Shed").breakApart(Vec3{0, 60, -300}), 8);
    EXPECT_EQ(destructible("Crate").breakApart(Vec3{}), 1) << "a piece that starts inside";
    obj("Wind").transform().setPosition({0, 0, 20});
    obj("Wind").transform().lookAt({0, 0, 0});
    obj("Wind").getComponent<WindZone>()->radius = 0.0f;
    // The pieces get 4 s without wind, then 12 s with it blowing towards the origin, so both
    // rubble already down and rubble still moving are put to the test.
    runSeconds(4.0);
    obj("Wind").setActive(true);
    runSeconds(12.0);
    // With no pieces left, the count comparison and both loops below would pass without checking
    // anything.
    ASSERT_GT(manager_->debrisCount(), 0u);
    EXPECT_EQ(manager_->restingCount(), manager_->debrisCount()) << "the wind does not keep rubble awake";
    for (DebrisPiece* p : manager_->pieces()) {
        const Vec3 at = p->transform().position();
        // Measured over the ground from the origin; height does not count.
        EXPECT_GT(std::hypot(at.x, at.z), 15.0f) << "a piece at " << at.x << ", " << at.z;
    }
    for (DebrisPiece* p : manager_->pieces()) {
        // Picks out the shed's pieces, which start around x = 0. The crate's piece starts at x =
        // 10 and may be pushed out in another direction, so it is not held to z.
        if (p->transform().position().x < 5.0f) {
            EXPECT_GT(p->transform().position().z, 20.0f) << "thrown away";
        }
    }
}

TEST_F(DestructionTest, LoweringTheLimitRemovesTheOldestSurplusAtOnce) {
    // The crate breaks first, so its piece is the oldest of the 1 + 8 = 9 and among the six to go
    // when the limit drops to 3.
    destructible("Crate").breakApart(Vec3{});
    destructible("Shed").breakApart(Vec3{});
    ASSERT_EQ(manager_->debrisCount(), 9u);
    // Remembered by address before the trim, to show that pieces are taken from the front of the
    // list and the last one stays.
    GameObject* newest = &manager_->pieces().back()->gameObject();
    manager_->setMaxPersistentDebris(3);
    EXPECT_EQ(manager_->debrisCount(), 3u);
    EXPECT_EQ(&manager_->pieces().back()->gameObject(), newest);
    EXPECT_EQ(count("debris", {{"op", "limit"}, {"limit", 3}, {"removed", 6}}), 1u);
    // The debris count drops within the call, but the physics world is read only after a frame has
    // passed.
    frame();
    EXPECT_EQ(manager_->world().count(), 3u);
    // Zero means that no debris is kept, not that there is no limit.
    manager_->setMaxPersistentDebris(0);
    frame();
    EXPECT_EQ(manager_->debrisCount(), 0u);
    EXPECT_EQ(manager_->world().count(), 0u);
    // With the limit at 0, new pieces go as they come.
    destructible("Crate").breakApart(Vec3{});  // already broken: nothing
    EXPECT_EQ(manager_->debrisCount(), 0u);
}

TEST_F(DestructionTest, TheShockWallBreaksWhatItReachesAndNothingBefore) {
    GameObject& wall = *engine().createObject("Wave");
    wall.transform().setPosition({0, 0, 0});
    // The ring's radius is the wall's distance from this origin, so moving the wall to z = 30 and
    // then 51 widens the ring past the crate at 10 m and then the shed at 50 m.
    wall.addComponent<ShockWall>()->origin = Vec3{0, 0, 0};
    wall.transform().setPosition({0, 0, 30});
    frames(3);
    EXPECT_FALSE(destructible("Shed").broken());
    EXPECT_TRUE(destructible("Crate").broken()) << "10 m from the origin, inside a 30 m ring";
    wall.transform().setPosition({0, 0, 51});
    frames(3);
    EXPECT_TRUE(destructible("Shed").broken());
    // One event for each object, although the wall stood over the crate for several frames.
    EXPECT_EQ(count("wall", {{"op", "break"}, {"wall", "shock"}}), 2u);
}

TEST_F(DestructionTest, TheDustWallRaisesItsDustOnceWhenItPassesThePlayer) {
    GameObject& wall = *engine().createObject("Dust");
    auto* dust = wall.addComponent<DustWall>();
    // The wall comes from z = 100 towards the player at z = 0: at 10 it has yet to arrive, at -1
    // it has just passed.
    dust->fixedFrom = Vec3{0, 0, 100};
    dust->dustBurst = 40;
    auto* particles = engine().createObject("Cloud", &wall)->addComponent<ParticleSystem>();
    // With no steady emission, the 40 particles counted below can only come from the burst.
    particles->emissionRate = 0.0f;
    wall.transform().setPosition({0, 0, 10});
    frames(2);
    EXPECT_FALSE(dust->reached());
    wall.transform().setPosition({0, 0, -1});
    frames(2);
    EXPECT_TRUE(dust->reached());
    EXPECT_EQ(particles->particleCount(), 40);
    frames(2);
    EXPECT_EQ(count("wall", {{"op", "reached"}, {"wall", "dust"}}), 1u);
}

TEST_F(DestructionTest, TheFadeCoversThenClearsAndRemovesItself) {
    ScreenFade& fade = ScreenFade::addTo(obj("Screen"), Vec3{1, 1, 1}, 1.0f, 5.0f);
    EXPECT_FLOAT_EQ(fade.alpha(), 1.0f);
    // Half of the 5 s, so alpha has fallen steadily from 1 to 0.5; the next 2.6 s runs past the
    // end.
    runSeconds(2.5);
    EXPECT_NEAR(fade.alpha(), 0.5f, 0.01f);
    runSeconds(2.6);
    EXPECT_TRUE(fade.finished());
    EXPECT_FALSE(fade.enabled());
    EXPECT_EQ(fade.alpha(), 0.0f);
    EXPECT_EQ(&ScreenFade::addTo(obj("Screen"), Vec3{1, 1, 1}, 1.0f, 5.0f), &fade) << "a finished one is handed out again";
    EXPECT_FLOAT_EQ(fade.alpha(), 1.0f);
    // The second fade has started but not ended, hence two starts and one end.
    EXPECT_EQ(count("fade", {{"op", "start"}}), 2u);
    EXPECT_EQ(count("fade", {{"op", "end"}}), 1u);
}

TEST_F(DestructionTest, DisableAfterCountsFromWhenItsObjectComesOn) {
    DisableAfter& off = DisableAfter::addTo(obj("Wind"));
    off.seconds = 2.0f;
    off.removeItself = true;
    // Longer than the 2 s limit, so a count that ran while the object was off would be used up
    // before it came on. After that, 1.9 s is just short of the limit and 0.2 s more is just past
    // it.
    runSeconds(3.0);
    EXPECT_FALSE(obj("Wind").activeSelf()) << "still off: it never came on";
    obj("Wind").setActive(true);
    runSeconds(1.9);
    EXPECT_TRUE(obj("Wind").activeSelf());
    runSeconds(0.2);
    EXPECT_FALSE(obj("Wind").activeSelf());
    EXPECT_TRUE(off.removed());
    obj("Wind").setActive(true);
    runSeconds(3.0);
    EXPECT_TRUE(obj("Wind").activeSelf()) << "removed: it does not act again";
    // Asking again returns the same component and clears its removed mark.
    EXPECT_EQ(&DisableAfter::addTo(obj("Wind")), &off) << "reused, not added again";
    EXPECT_FALSE(off.removed());
}

TEST_F(DestructionTest, TheWindPushesBodiesAndParticlesInsideItOnlyWhileOn) {
    auto* ball = obj("Ball").getComponent<RigidBody>();
    auto* far = obj("FarBall").getComponent<RigidBody>();
    auto* smoke = obj("Smoke").getComponent<ParticleSystem>();
    // Emitted by hand because the emission rate is 0; the 10 s lifetime keeps the particles alive
    // for the loop below, which would check nothing if there were none.
    smoke->emit(5);
    runSeconds(0.5);
    EXPECT_EQ(ball->velocity(), Vec3{}) << "switched off";
    // The wind blows along its object's forward, here world +x. Ball is 5 m away and inside the 20
    // m radius, FarBall is about 100 m away.
    obj("Wind").transform().lookAt({1, 0, 0});
    obj("Wind").setActive(true);
    runSeconds(1.0);
    EXPECT_NEAR(ball->velocity().x, 4.0f, 0.2f) << "4 m/s² for a second";
    EXPECT_EQ(far->velocity(), Vec3{}) << "outside the zone";
    for (const auto& p : smoke->particles()) EXPECT_NEAR(p.velocity.x, 4.0f, 0.2f);
    // A body that comes after the wind started is pushed too; one switched off is not.
    GameObject* late = engine().createObject("Late");
    late->transform().setPosition({0, 5, 2});
    auto* lateBody = late->addComponent<RigidBody>();
    lateBody->useGravity = false;
    // Ball already moves at 4 m/s. Were it still pushed while off, another second would bring it
    // to about 8.
    obj("Ball").setActive(false);
    runSeconds(1.0);
    EXPECT_NEAR(lateBody->velocity().x, 4.0f, 0.2f) << "a newcomer";
    obj("Ball").setActive(true);
    EXPECT_NEAR(ball->velocity().x, 4.0f, 0.2f) << "not pushed while off";
    obj("Wind").setActive(false);
    // Taken after the wind goes off; with no gravity on the ball, any later change could only come
    // from a wind still pushing.
    const Vec3 v = ball->velocity();
    runSeconds(1.0);
    EXPECT_EQ(ball->velocity(), v);
}

}  // namespace
}  // namespace rd::testing
