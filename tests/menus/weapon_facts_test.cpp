// What a weapon's tile says of it, read from the weapon's own scene: its calibre, its clip size
// and the cadence its fire clip allows at 60 frames per second (a pistol and the launcher fire a
// shot a tap).
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "menus/WeaponFacts.h"
#include "support/game_fixture.h"

namespace rd {
namespace {

using WeaponFactsTest = testing::GameFixture;

TEST_F(WeaponFactsTest, EveryListedWeaponSaysWhatItsSceneHolds) {
    const std::pair<const char*, const char*> table[] = {
        {"9MMwArms", "9×19 mm · 15 rounds · semi-auto"},
        {"Revolver", ".357 cal · 6 rounds · semi-auto"},
        {"40Cal", ".40 cal · 12 rounds · semi-auto"},
        {"pistolMark23", ".45 cal · 12 rounds · semi-auto"},
        {"AK47", "7.62×39 mm · 30 rounds · 600 rpm"},
        {"CQ16", "5.56×45 mm · 20 rounds · 720 rpm"},
        {"PDR", "5.56×45 mm · 30 rounds · 900 rpm"},
        {"SMG", "9×19 mm · 32 rounds · 720 rpm"},
        {"Sniper", "8.6×70 mm · 5 rounds · 43 rpm"},
        {"SCRifle", "7.62×51 mm · 20 rounds · 514 rpm"},
        {"M64C", "5.56×45 mm · 45 rounds · 600 rpm"},
        {"Carbine", "5.56×45 mm · 30 rounds · 600 rpm"},
        {"Commando", "5.56×45 mm · 30 rounds · 720 rpm"},
        {"HMG", "12.7×99 mm · 100 rounds · 450 rpm"},
        {"Minigun", "7.62×51 mm · 100 rounds · 900 rpm"},
        {"Thumper", "40×46 mm grenade · 1 round · single shot"},
        {"12GaugeSG", "12 gauge · 8 rounds · 75 rpm"},
        {"ShotGun", "12 gauge · 6 rounds · 60 rpm"},
    };
    for (const auto& [scene, line] : table) {
        SCOPED_TRACE(scene);
        WeaponFacts facts;
        std::string error;
        ASSERT_TRUE(readWeaponFacts(engine(), scene, facts, error)) << error;
        EXPECT_EQ(factsLine(facts), line);
    }
}

TEST_F(WeaponFactsTest, AFireClipBetweenFramesWaitsForTheNextFrameAndAMissingPartIsLeftOut) {
    const auto scene = [](const char* calibre, const char* clip) {
        return std::string("{") + calibre +
               R"("clips": {"Fire": {"length": )" + clip + R"(, "tracks": []}},
                  "objects": [{"name": "Gun", "children": [{"name": "Body", "components": [
                    {"type": "GenericShooter2", "clipSize": 25, "fireAnim": "Fire", "fireAnimSpeed": 1.0}]}]}]})";
    };
    WeaponFacts facts;
    std::string error;
    // 0.09 s is 5.4 frames: the shot comes on the sixth, 600 a minute.
    ASSERT_TRUE(readWeaponFacts(scene(R"("calibre": "6.5 mm",)", "0.09"), facts, error)) << error;
    EXPECT_EQ(factsLine(facts), "6.5 mm · 25 rounds · 600 rpm");
    ASSERT_TRUE(readWeaponFacts(scene("", "0"), facts, error)) << error;
    EXPECT_EQ(factsLine(facts), "25 rounds");
    EXPECT_FALSE(readWeaponFacts(R"({"objects": [{"name": "Sign", "components": []}]})", facts, error));
    EXPECT_FALSE(readWeaponFacts("{ not json", facts, error));
}

}  // namespace
}  // namespace rd
