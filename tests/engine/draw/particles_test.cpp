// Where particles are born and how they move: a burst each time a system starts playing, a ring
// heading outward, a line along the system's own x axis, and drag and rise on their speed.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/particles.h"
#include "support/game_fixture.h"

namespace rd::testing {
namespace {

// Loads one scene with three particle systems and checks where their particles start and how their
// velocities change. All three have an emission rate of 0, so particles come only from the ring's
// burst on start or from an explicit emit, which keeps the counts exact. The ring is read before
// any further frames run, while its particles are still at their birth places; later frames then
// age the ring and the slow system together.
class ParticleShapeTest : public GameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(loadText("ParticleShapes", R"({
          "objects": [
            { "name": "Ring", "position": [0, 1, 100], "components": [ { "type": "ParticleSystem",
                "shape": "ring", "radius": 50, "burst": 40, "emissionRate": 0, "startSpeed": 10,
                "direction": [0, 0.5, 0], "lifetime": 5, "playOnStart": true } ] },
            { "name": "Line", "position": [0, 0, 20], "rotation": [0, 90, 0], "components": [
                { "type": "ParticleSystem", "shape": "line", "radius": 30, "emissionRate": 0,
                  "startSpeed": 0, "lifetime": 5 } ] },
            { "name": "Slow", "components": [ { "type": "ParticleSystem", "emissionRate": 0,
                "startSpeed": 10, "spread": 0, "direction": [0, 0, 1], "drag": 0.5, "rise": 2,
                "lifetime": 5 } ] }
          ]
        })"));
    }
    ParticleSystem& system(const char* name) { return *engine().find(name)->getComponent<ParticleSystem>(); }
};

TEST_F(ParticleShapeTest, BurstRingLineDragAndRise) {
    ParticleSystem& ring = system("Ring");
    ASSERT_EQ(ring.particleCount(), 40) << "the burst as it starts playing";
    for (const auto& p : ring.particles()) {
        // Offset from the ring's centre at (0, 1, 100), with height left out because the ring lies
        // flat.
        const Vec3 out{p.position.x, 0.0f, p.position.z - 100.0f};
        EXPECT_NEAR(out.magnitude(), 50.0f, 1e-3f);
        EXPECT_NEAR(p.position.y, 1.0f, 1e-5f);
        const Vec3 v = p.velocity;
        // The upward part of the direction tilts the velocity but must not add to the start speed
        // of 10.
        EXPECT_NEAR(v.magnitude(), 10.0f, 1e-3f);
        EXPECT_GT(v.x * out.x + v.z * out.z, 0.0f) << "heading outward";
        EXPECT_GT(v.y, 0.0f) << "and a little up";
    }
    ParticleSystem& line = system("Line");
    line.emit(30);
    for (const auto& p : line.particles()) {
        EXPECT_NEAR(p.position.x, 0.0f, 1e-3f) << "along its own x axis, turned onto world z";
        EXPECT_LE(std::abs(p.position.z - 20.0f), 30.0f + 1e-3f);
    }
    ParticleSystem& slow = system("Slow");
    slow.emit(1);
    frames(60);
    const Vec3 v = slow.particles().at(0).velocity;
    // Drag acts once per frame, so 60 steps leave about 6.05 of the 10.
    EXPECT_NEAR(v.z, 10.0f * std::pow(1.0f - 0.5f / 60.0f, 60.0f), 0.1f) << "half its speed a second";
    EXPECT_GT(v.y, 1.2f) << "rising";
    // With the 60 frames before, 310 in all: about 5.17 s, just past the lifetime of 5.
    frames(4 * 60 + 10);
    EXPECT_EQ(slow.particleCount(), 0) << "its lifetime is up";
    EXPECT_EQ(ring.particleCount(), 0);
}

}  // namespace
}  // namespace rd::testing
