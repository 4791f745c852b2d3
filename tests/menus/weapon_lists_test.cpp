// The weapon lists: the position each tap remembers, the list placed at it when it opens, the
// order of the load test in the pistols list, and the way back to the hub.
#include "menu_fixture.h"
#include "menus/CategoryHeavy.h"
#include "menus/CategoryLight.h"
#include "menus/CategoryPistols.h"

namespace rd::testing {
namespace {

class WeaponListsTest : public MenuFixture {};

TEST_F(WeaponListsTest, EachWeaponStoresItsPositionAndLoadsItsSceneByName) {
    struct Case {
        const char* list;
        const char* button;
        int stored;
        const char* scene;
    };
    const Case table[] = {
        {"CategoryPistols", "9MMwArmsButton", 0, "9MMwArms"},
        {"CategoryPistols", "pistolMark23Button", 3, "pistolMark23"},
        {"CategoryLight", "AK47Button", 0, "AK47"},
        {"CategoryLight", "CommandoButton", 8, "Commando"},
        {"CategoryHeavy", "MinigunButton", 1, "Minigun"},
        {"CategoryHeavy", "ShotGunButton", 4, "ShotGun"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.button);
        load(c.list);
        frame();
        clearTrace();
        press(c.button);
        frame();
        EXPECT_EQ(scrollPos(), c.stored);
        ASSERT_EQ(count("scene", {{"mode", "async"}}), 1u);
        EXPECT_EQ(events("scene", {{"mode", "async"}})[0]["name"], c.scene);
        EXPECT_FALSE(shown("ScrollView/Content/Buttons"));
        EXPECT_TRUE(shown("ProgressBar"));
        frames(4);  // the load ends (in, or refused) before the next list opens
    }
}

TEST_F(WeaponListsTest, OpeningAgainPlacesTheRememberedWeaponAndAForeignPositionLeavesTheList) {
    setScrollPos(8);  // Commando, the ninth light weapon
    load("CategoryLight");
    frame();
    EXPECT_FLOAT_EQ(content().y, -local("ScrollView/Content/Anchor9").y) << "placed at once";
    frames(60);  // the end of the list springs back within the view
    const float end =
        -(find<CategoryLight>()->scrollRect->contentHeight - find<CategoryLight>()->scrollRect->h);
    EXPECT_NEAR(content().y, end, 1e-4f);
    EXPECT_EQ(count("scroll"), 1u) << "the trace says where the list came to rest";

    load("CategoryPistols");  // four anchors: 8 is not one of them
    frames(2);
    EXPECT_EQ(content().y, 0.0f);
}

TEST_F(WeaponListsTest, ATapDuringALoadOverwritesThePositionInTheHeavyListButNotInThePistols) {
    load("CategoryHeavy");
    frame();
    find<CategoryHeavy>()->LoadHMG();
    find<CategoryHeavy>()->LoadShotGun();
    EXPECT_EQ(scrollPos(), 4);
    EXPECT_EQ(clicks(), 1u);

    load("CategoryPistols");
    frame();
    clearTrace();
    find<CategoryPistols>()->Load9MMwArmsScene();
    find<CategoryPistols>()->LoadGun4();
    EXPECT_EQ(scrollPos(), 0);
    EXPECT_EQ(clicks(), 1u);
    EXPECT_EQ(count("scene", {{"mode", "async"}}), 1u);
}

TEST_F(WeaponListsTest, TheBackKeyLoadsTheHubAtOnceWithAClick) {
    load("CategoryLight");
    frame();
    clearTrace();
    back();
    frame();
    EXPECT_EQ(active(), "Categories");
    EXPECT_EQ(count("scene", {{"name", "Categories"}, {"mode", "single"}}), 1u);
    EXPECT_EQ(clicks(), 1u);
    EXPECT_EQ(count("slider"), 0u);
}

TEST_F(WeaponListsTest, TheBackKeyWhileAWeaponLoadsStaysOnTheHub) {
    // In the frame of the tap, one frame and two frames after it (when the weapon would come in).
    for (int late = 0; late <= 2; ++late) {
        SCOPED_TRACE(late);
        load("CategoryLight");
        frame();
        press("AK47Button");
        frames(late);
        back();
        frame();
        EXPECT_EQ(active(), "Categories");
        frames(5);
        EXPECT_EQ(active(), "Categories");
    }
}

TEST_F(WeaponListsTest, ARefusedWeaponPutsTheListBackToIdle) {
    // A build without the CQ16's scene.
    std::vector<std::string> list = engine().buildList();
    std::erase(list, std::string("CQ16"));
    engine().setBuildList(list);
    load("CategoryLight");
    frame();
    press("CQ16Button");
    frames(4);
    EXPECT_EQ(active(), "CategoryLight");
    EXPECT_TRUE(shown("ScrollView/Content/Buttons"));
    EXPECT_FALSE(shown("ProgressBar"));
    EXPECT_FALSE(find<CategoryLight>()->loading());
}

}  // namespace
}  // namespace rd::testing
