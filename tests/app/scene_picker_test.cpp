// The stand-in menu pages: from the launch scene a player reaches every weapon screen built so
// far, and the back key walks the pages back up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scene_picker.h"
#include "platform/scenes.h"
#include "support/game_fixture.h"

namespace rd {
namespace {

class ScenePickerTest : public testing::GameFixture {
protected:
    std::string active() { return engine().scenes().activeName(); }
    /// Presses a button and runs the frames a scene load takes.
    void choose(const std::string& button) {
        press(button);
        frames(2);
    }
};

TEST_F(ScenePickerTest, EveryWeaponIsReachableFromTheLaunchPage) {
    struct Path {
        const char* list;
        const char* button;
        const char* weapon;
    };
    const Path paths[] = {
        {"PistolsButton", "9MMButton", "9MMwArms"},     {"PistolsButton", "ClassicpistolButton", "ClassicPistol"},
        {"LightButton", "AK-47Button", "AK47"},         {"LightButton", "SMGButton", "SMG"},
        {"HeavyButton", "MinigunButton", "Minigun"},    {"HeavyButton", "RocketlauncherButton", "Thumper"},
        {"HeavyButton", "FlamethrowerButton", "Flamethrower"},
    };
    for (const Path& p : paths) {
        SCOPED_TRACE(p.weapon);
        load("Launch");
        frames(2);  // before the launch ads' start date the launch screen goes on by itself
        ASSERT_EQ(active(), "Categories_b");
        choose(p.list);
        choose(p.button);
        EXPECT_EQ(active(), p.weapon);
        EXPECT_EQ(count("log", {{"level", "error"}}), 0u);
    }
}

TEST_F(ScenePickerTest, BackWalksUpAndAnUnknownSceneIsLoggedAndIgnored) {
    load("CategoryHeavy");
    frame();
    back();
    frames(2);
    EXPECT_EQ(active(), "Categories");
    back();
    frames(2);
    EXPECT_EQ(active(), "MainMenu");
    back();  // the top page has nowhere to go back to
    frames(2);
    EXPECT_EQ(active(), "MainMenu");

    find<ScenePicker>()->Load("NoSuchScene");
    frames(2);
    EXPECT_EQ(active(), "MainMenu");
    EXPECT_EQ(count("log", {{"level", "error"}}), 1u);
}

}  // namespace
}  // namespace rd
