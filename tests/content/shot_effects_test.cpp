// What a shot leaves in the picture of a weapon screen, read off the walk's draw list: a mark on
// the target for every round (a pattern of pellets, a rocket's scorch), the oldest giving way
// once the ring is full, smoke drifting after a burst, the light of the flash (left out with
// reduced flashing), and the flamethrower's jet reaching the board in a landscape window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/draw/scene_draw.h"
#include "platform/visual.h"
#include "support/game_fixture.h"
#include "weapons/core/TargetHoles.h"

namespace rd {
namespace {

class FixedMeasure : public TextMeasure {
public:
    float width(std::string_view text, int h) override { return static_cast<float>(text.size() * h) * 0.6f; }
    float lineHeight(std::string_view, int h) override { return static_cast<float>(h) * 1.2f; }
};

class ShotEffectsTest : public testing::GameFixture {
protected:
    const DrawList& build(int width = 450, int height = 800) { return walk_.build(width, height); }

    int parts(const DrawList& l, std::string_view art, std::string_view part) const {
        int n = 0;
        for (const DrawCommand& c : l.commands)
            if (c.op == DrawOp::Part && c.color.a > 0 && l.string(c.text) == art && l.string(c.text2) == part) ++n;
        return n;
    }
    /// Frames of fire held down; returns how many times `flash` lit.
    int holdFire(const std::string& flash, int count) {
        GameObject* f = engine().find(flash);
        EXPECT_NE(f, nullptr);
        int lit = 0;
        bool was = false;
        fireDown();
        for (int i = 0; i < count; ++i) {
            frame();
            const bool on = f && f->activeInHierarchy();
            if (on && !was) ++lit;
            was = on;
        }
        fireUp();
        return lit;
    }

    FixedMeasure measure_;
    SceneDraw walk_{engine(), measure_};
};

struct MarkCase {
    const char* scene;
    int frames;
    const char* part;  // the mark a round leaves
    int pellets;
};

TEST_F(ShotEffectsTest, EveryRoundMarksTheTargetAndTheRingKeepsTheNewest) {
    const MarkCase cases[] = {
        {"AK47", 90, "hole", 1},       // a burst
        {"HMG", 400, "hole", 1},       // more rounds than the ring holds
        {"ShotGun", 40, "hole", 9},    // one shell, a pattern of pellets
        {"Thumper", 30, "scorch", 1},  // a rocket's blast
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.scene);
        load(c.scene);
        frames(30);
        EXPECT_EQ(parts(build(), "target.svg", c.part), 0) << "a fresh target";
        const int shots = holdFire("MuzzleFlash", c.frames);
        ASSERT_GT(shots, 0);
        frames(5);
        auto* holes = engine().findComponent<TargetHoles>();
        ASSERT_NE(holes, nullptr);
        const int expected = std::min(shots * c.pellets, holes->capacity);
        EXPECT_EQ(holes->markCount(), expected);
        EXPECT_EQ(parts(build(), "target.svg", c.part), expected);
        holes->Clear();
        EXPECT_EQ(parts(build(), "target.svg", c.part), 0);
    }
}

TEST_F(ShotEffectsTest, ABurstLightsTheRangeAndLeavesSmoke) {
    load("AK47");
    frames(30);
    fireDown();
    frames(2);
    EXPECT_EQ(parts(build(), "flash.svg", "light"), 1);
    walk_.comfort.reducedFlashing = true;
    EXPECT_EQ(parts(build(), "flash.svg", "light"), 0) << "reduced flashing leaves the light out";
    walk_.comfort.reducedFlashing = false;
    frames(60);
    fireUp();
    frames(40);  // well after the last flash
    const DrawList& l = build();
    EXPECT_EQ(parts(l, "flash.svg", "light"), 0);
    int smoke = 0;
    for (const DrawCommand& c : l.commands)
        if (c.op == DrawOp::Particles && c.blend == Blend::Alpha) smoke += static_cast<int>(c.count);
    EXPECT_GT(smoke, 5);
}

TEST_F(ShotEffectsTest, TheFlameReachesTheBoard) {
    // A window held as the weapon is: the board downrange of the nozzle (upright, the weapon
    // spans the width and the board waits above it).
    engine().display().setScreenSize(1280, 720);
    load("Flamethrower");
    frames(60);
    fireDown();
    frames(90);
    const DrawList& l = build(1280, 720);
    const auto board = std::find_if(l.commands.begin(), l.commands.end(), [&](const DrawCommand& c) {
        return c.op == DrawOp::Part && l.string(c.text2) == "board";
    });
    ASSERT_NE(board, l.commands.end());
    // The board's face: 52 document units square about its origin.
    const float half = 26.0f * board->w, cx = board->transform.tx, cy = board->transform.ty;
    int onBoard = 0;
    for (const DrawCommand& c : l.commands) {
        if (c.op != DrawOp::Particles || c.blend != Blend::Add) continue;
        for (std::uint32_t i = c.first; i < c.first + c.count; ++i) {
            const auto& p = l.particles[i];
            if (std::abs(p.x - cx) < half && std::abs(p.y - cy) < half) ++onBoard;
        }
    }
    EXPECT_GE(onBoard, 5);
}

}  // namespace
}  // namespace rd
