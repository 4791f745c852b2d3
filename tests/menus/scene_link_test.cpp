// SceneLink, our helper for the screens the game's menus do not lead to: the first page's
// buttons to the lists, the main menu and the grid, and the multi-flash pistol's way back.
#include "menu_fixture.h"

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

}  // namespace
}  // namespace rd::testing
