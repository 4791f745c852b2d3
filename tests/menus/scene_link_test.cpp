// SceneLink, our helper for the screens the game's menus do not lead to: the first page's
// buttons to the lists, the main menu and the grid, the way home from the pages whose own
// component has none, and the multi-flash pistol's way back.
#include "menu_fixture.h"
#include "platform/consent.h"

namespace rd::testing {
namespace {

class SceneLinkTest : public MenuFixture {};

TEST_F(SceneLinkTest, TheFirstPageLeadsToTheListsTheMainMenuAndTheGrid) {
    const std::pair<const char*, const char*> table[] = {
        {"ListsButton", "Categories"}, {"MenuButton", "MainMenu"}, {"GridButton", "CategoriesGrid"}};
    for (const auto& [button, scene] : table) {
        SCOPED_TRACE(button);
        load("Categories_b");
        frame();
        clearTrace();
        press(button);
        frames(2);
        EXPECT_EQ(active(), scene);
        EXPECT_EQ(clicks(), 1u);
    }
}

TEST_F(SceneLinkTest, TheMultiFlashPistolGoesBackToTheGridByKeyAndByButton) {
    load("ClassicPistol");
    frame();
    back();
    frames(2);
    EXPECT_EQ(active(), "CategoriesGrid");
    load("ClassicPistol");
    frame();
    clearTrace();
    press("BackButton");
    frames(2);
    EXPECT_EQ(active(), "CategoriesGrid");
    EXPECT_EQ(count("scene", {{"name", "CategoriesGrid"}}), 1u) << "one load for one press";
}

// The hub "Categories", the main menu and the grid lead home by the back key and by their Back
// control, with one click and one load each.
TEST_F(SceneLinkTest, TheMenuPagesGoHomeByKeyAndByButton) {
    for (const char* page : {"Categories", "MainMenu", "CategoriesGrid"}) {
        SCOPED_TRACE(page);
        load(page);
        frame();
        clearTrace();
        back();
        frames(2);
        EXPECT_EQ(active(), "Categories_b");
        EXPECT_EQ(clicks(), 1u);
        load(page);
        frame();
        clearTrace();
        press("BackButton");
        frames(2);
        EXPECT_EQ(active(), "Categories_b");
        EXPECT_EQ(count("scene", {{"name", "Categories_b"}}), 1u);
    }
}

// With the consent dialog up the back key closes the dialog and the page stays; the next one
// leaves.
TEST_F(SceneLinkTest, TheBackKeyClosesTheConsentDialogBeforeItLeavesThePage) {
    load("Categories");
    frame();
    press("PrivacyButton");
    frame();
    ASSERT_NE(engine().consent().showing(), nullptr);
    back();
    frames(2);
    EXPECT_EQ(engine().consent().showing(), nullptr);
    EXPECT_EQ(active(), "Categories");
    back();
    frames(2);
    EXPECT_EQ(active(), "Categories_b");
}

// The nuke screen's component answers no back key: its SceneLink taps the Back control for it,
// so the key leaves as the control does, slow motion undone and build index 1 loaded.
TEST_F(SceneLinkTest, TheNukesBackKeyLeavesAsItsBackControlDoes) {
    load("Nuke");
    frame();
    engine().findComponent("myNukeScript")->call("SetTimeScale");
    ASSERT_FLOAT_EQ(engine().time().timeScale(), 0.25f);
    clearTrace();
    back();
    frames(2);
    EXPECT_EQ(active(), engine().nameAt(1));
    EXPECT_FLOAT_EQ(engine().time().timeScale(), 1.0f);
    EXPECT_EQ(count("click", {{"object", "BackButton"}}), 1u);
    EXPECT_EQ(count("scene", {{"index", 1}}), 1u);
}

}  // namespace
}  // namespace rd::testing
