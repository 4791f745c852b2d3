// MainMenu: eleven weapon buttons loading build indices 2 to 12 in the background, a second tap
// during a load ignored, the progress bar, the privacy page, and a refused load.
#include "menu_fixture.h"
#include "menus/MainMenu.h"

namespace rd::testing {
namespace {

class MainMenuTest : public MenuFixture {
protected:
    void SetUp() override {
        load("MainMenu");
        frame();
        clearTrace();
    }
};

TEST_F(MainMenuTest, EachWeaponButtonLoadsItsBuildIndexInTheBackground) {
    const std::pair<const char*, int> table[] = {
        {"Load9MMwArmsScene", 2}, {"LoadCQ16", 3},    {"LoadShotGun", 4}, {"LoadSMG", 5},
        {"LoadHMG", 6},           {"LoadMiniGun", 7}, {"Loadm64C", 8},    {"LoadSniper", 9},
        {"LoadRevolver", 10},     {"LoadAK47", 11},   {"LoadPDR", 12},
    };
    for (const auto& [op, index] : table) {
        SCOPED_TRACE(op);
        load("MainMenu");
        frame();
        clearTrace();
        find<MainMenu>()->call(op);
        EXPECT_EQ(asyncLoads(), std::vector<int>{index});
        EXPECT_EQ(count("sound", {{"op", "oneshot"}, {"clip", "click"}, {"volume", 0.7}}), 1u);
        frames(4);  // three frames of loading, then in, or refused when the weapon is not authored
        if (find<MainMenu>())
            EXPECT_FALSE(find<MainMenu>()->loading()) << "a refused load goes back to idle";
        else
            EXPECT_EQ(active(), engine().scenes().nameAt(index));
    }
}

TEST_F(MainMenuTest, ASecondTapDuringTheLoadDoesNothingAndThePrivacyPageStillOpens) {
    EXPECT_FALSE(shown("ProgressBar")) << "opening the screen shows no progress bar";
    press("AK47Button");
    frame();
    EXPECT_TRUE(shown("ProgressBar"));
    press("SMGButton");
    frame();
    press("PrivacyButton");
    frame();
    EXPECT_EQ(asyncLoads(), std::vector<int>{11});
    EXPECT_EQ(clicks(), 2u) << "the first weapon tap and the privacy tap";
    EXPECT_EQ(count("url"), 1u);
    EXPECT_EQ(active(), "AK47");
}

TEST_F(MainMenuTest, TheBarShowsProgressOverNinetyPercentThenTheSceneChanges) {
    press("AK47Button");
    frames(3);
    std::vector<float> values;
    for (const auto& e : events("slider", {{"object", "ProgressBar"}}))
        values.push_back(e["value"].get<float>());
    ASSERT_EQ(values.size(), 2u);
    EXPECT_NEAR(values[0], 1.0f / 3.0f, 1e-5f);  // reported 0.3 of 0.9
    EXPECT_NEAR(values[1], 2.0f / 3.0f, 1e-5f);
    EXPECT_EQ(active(), "AK47");
}

TEST_F(MainMenuTest, ARefusedLoadIsLoggedAndTheMenuStaysUsable) {
    // A build list naming a scene that has no file: index 3, the CQ16 button's.
    std::vector<std::string> list = engine().buildList();
    list[3] = "NotAuthored";
    engine().setBuildList(list);
    press("CQ16Button");
    frames(4);
    EXPECT_EQ(active(), "MainMenu");
    EXPECT_EQ(count("log", {{"level", "error"}}), 1u);
    EXPECT_FALSE(shown("ProgressBar"));
    press("AK47Button");
    frames(3);
    EXPECT_EQ(active(), "AK47");
}

}  // namespace
}  // namespace rd::testing
