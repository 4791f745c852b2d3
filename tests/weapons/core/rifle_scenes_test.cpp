// The authored rifle scenes: one component, many weapons. Each scene's own data (magazine,
// sounds, the side the shells are thrown to) decides what the player gets.
#include <gtest/gtest.h>

#include <string>

#include "platform/segment_display.h"
#include "support/game_fixture.h"
#include "weapons/core/GenericShooter2.h"

namespace rd {
namespace {

struct RifleScene {
    const char* scene;
    const char* shot;
    const char* reload;
    int magazine;
    double shellLift;  // vertical push on an ejected shell outside slow motion
    bool shellSounds;
};

class RifleSceneTest : public testing::GameFixture, public ::testing::WithParamInterface<RifleScene> {};

TEST_P(RifleSceneTest, HoldingFireEmptiesTheMagazineThrowsShellsAndReloads) {
    const RifleScene& p = GetParam();
    load(p.scene);
    frame();
    auto* gun = find<GenericShooter2>();
    ASSERT_NE(gun, nullptr);
    EXPECT_EQ(gun->clipSize, p.magazine);
    EXPECT_EQ(find<SegmentDisplay>()->text(), std::to_string(p.magazine));

    fireDown();
    ASSERT_TRUE(runUntil([&] { return gun->currentammo == 0; }, 600));
    fireUp();
    frame();
    EXPECT_EQ(count("sound", {{"op", "oneshot"}, {"clip", p.shot}}), static_cast<std::size_t>(p.magazine));

    const auto forces = events("physics", {{"op", "force"}});
    ASSERT_FALSE(forces.empty());
    EXPECT_EQ(forces.front()["value"][1].get<double>(), p.shellLift);
    std::size_t drops = 0;
    for (const char* clip : {"shell_drop_1", "shell_drop_2", "shell_drop_3"}) drops += count("sound", {{"clip", clip}});
    EXPECT_EQ(drops > 0, p.shellSounds);

    ASSERT_TRUE(runUntil([&] { return gun->currentammo == p.magazine; }, 600));
    EXPECT_EQ(count("sound", {{"op", "oneshot"}, {"clip", p.reload}}), 1u);
}

const RifleScene kRifleScenes[] = {
    {"AK47", "ak47_shot", "ak47_reload", 30, 70.0, true},
    {"SMG", "smg_shot", "smg_reload", 32, -70.0, true},
    // The light weapons.
    {"CQ16", "cq16_shot", "cq16_reload", 20, 70.0, true},
    {"PDR", "pdr_shot", "pdr_reload", 30, -70.0, true},
    // The bolt is worked long after the shot: the case's ring is in the shot's sound instead.
    {"Sniper", "sniper_shot", "sniper_reload", 5, 70.0, false},
    {"SCRifle", "scrifle_shot", "scrifle_reload", 20, 70.0, true},
    {"M64C", "m64c_shot", "m64c_reload", 45, 70.0, true},
    {"Carbine", "carbine_shot", "carbine_reload", 30, 70.0, true},
    {"Commando", "commando_shot", "commando_reload", 30, 70.0, true},
};

INSTANTIATE_TEST_SUITE_P(Scenes, RifleSceneTest, ::testing::ValuesIn(kRifleScenes),
                         [](const auto& info) { return std::string(info.param.scene); });

}  // namespace
}  // namespace rd
