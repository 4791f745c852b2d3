// The hubs: "Categories" resets the remembered position and opens the lists; "Categories_b"
// opens weapons by build index, stores the row by the quotient by 3.1, snaps its column to the
// middle rows only, and both carry the consent dialog.
#include <limits>

#include "menu_fixture.h"
#include "menus/Categories.h"
#include "menus/Categoriesb.h"
#include "platform/consent.h"
#include "platform/display.h"

namespace rd::testing {
namespace {

// The hub tests load a hub scene, or a bare column of eleven rows, set or read the remembered
// scroll position and follow taps through to the scene load. That position has to be set before
// the load, since the first frame afterwards resets it in "Categories" or restores the column from
// it in "Categories_b". Snapping is tested by placing the content by hand and watching a single
// frame. The consent tests open the dialog with its button and need a frame after each answer
// before the "AdConsent" setting can be read.
class HubsTest : public MenuFixture {};

TEST_F(HubsTest, CategoriesResetsThePositionAndOpensEachList) {
    const std::pair<const char*, const char*> table[] = {{"PistolsButton", "CategoryPistols"},
                                                         {"LightButton", "CategoryLight"},
                                                         {"HeavyButton", "CategoryHeavy"}};
    for (const auto& [button, list] : table) {
        SCOPED_TRACE(list);
        // A position other than 0, so that the reset on opening the hub can be seen.
        setScrollPos(8);
        load("Categories");
        frame();
        EXPECT_EQ(scrollPos(), 0);
        press(button);
        press(button);  // the same finger twice in one frame counts once; a second frame's tap is
                        // ignored
        frame();
        // By now the first load is under way; if this tap counted, the pistol and heavy rows would
        // end in the wrong list.
        press("LightButton");
        frames(3);
        EXPECT_EQ(active(), list);
        EXPECT_EQ(content().y, 0.0f) << "the list starts at its first weapon";
    }
}

TEST_F(HubsTest, AWeaponButtonLoadsNumberPlusOneAndStoresTheQuotientRow) {
    // The row is number / 3.1 with the fraction cut off: 3 gives 0.97 and so 0, 4 gives 1.29 and
    // so 1, 31 gives exactly 10, 34 gives 10.97 and still 10, 35 gives 11.29 and so 11. Dividing
    // by 3 would move several of these to another row.
    const std::pair<int, int> table[] = {{1, 0},   {3, 0},   {4, 1},   {7, 2},  {31, 10},
                                         {33, 10}, {34, 10}, {35, 11}, {40, 12}};
    for (const auto& [number, row] : table) {
        SCOPED_TRACE(number);
        load("Categories_b");
        frame();
        clearTrace();
        find<Categoriesb>()->LoadScene(number);
        EXPECT_EQ(scrollPos(), row);
        // The load is asked for only if the build index, number + 1, exists; the row is stored and
        // the haptic given either way.
        ASSERT_EQ(count("scene", {{"mode", "async"}}),
                  number + 1 < engine().sceneCount() ? 1u : 0u);
        EXPECT_EQ(count("haptic", {{"kind", "selection"}}), 1u);
        frames(4);
    }
}

TEST_F(HubsTest, TheLargestNumberLoadsNoSceneAndTheHubGoesBackToIdle) {
    load("Categories_b");
    frame();
    clearTrace();
    // Its build index would be one past the largest int: there is none.
    find<Categoriesb>()->LoadScene(std::numeric_limits<int>::max());
    // 2147483647 / 3.1 is about 692736660.3. The row is stored although no scene can be loaded for
    // it.
    EXPECT_EQ(scrollPos(), 692736660);
    EXPECT_EQ(count("scene"), 0u);
    EXPECT_EQ(count("log", {{"level", "error"}}), 1u);
    frames(2);
    EXPECT_EQ(active(), "Categories_b");
    // The buttons have to come back after the refused load, or the hub would stay stuck in its
    // loading state.
    EXPECT_TRUE(shown("ScrollView/Content/Buttons"));
}

TEST_F(HubsTest, ASecondTapDuringALoadDoesNothingNotEvenAClick) {
    load("Categories_b");
    frame();
    clearTrace();
    find<Categoriesb>()->LoadScene(10);  // AK47
    find<Categoriesb>()->LoadScene(4);
    EXPECT_EQ(clicks(), 1u);
    // 10 / 3.1 gives row 3; had the second tap counted, its 4 would have stored row 1.
    EXPECT_EQ(scrollPos(), 3);
    EXPECT_FALSE(shown("HelpButton"));
    EXPECT_TRUE(shown("LoadingCircle"));
    frames(3);
    EXPECT_EQ(active(), "AK47");
}

TEST_F(HubsTest, OpeningTheColumnRestoresTheRowDimsAndKeepsAwake) {
    setScrollPos(4);
    load("Categories_b");
    frame();
    // The content moves by the negative of the row's own position, which brings that row to the
    // centre.
    EXPECT_FLOAT_EQ(content().y, -local("ScrollView/Content/Row4").y);
    EXPECT_EQ(engine().display().brightness(), 0.1f);
    ASSERT_EQ(count("brightness"), 1u);
    // The value is a float widened to double, so it is not exactly 0.1.
    EXPECT_NEAR(events("brightness")[0]["value"].get<double>(), 0.1, 1e-6);
    EXPECT_EQ(engine().display().sleepTimeout(), Display::kNeverSleep);
    frames(30);
    // Half a second of snapping leaves the same row nearest, so the restored place and the
    // snapping agree.
    EXPECT_EQ(find<Categoriesb>()->nearestRow(), 4);

    setScrollPos(7);  // one past the last row: the column stays where it was authored
    load("Categories_b");
    frame();
    EXPECT_EQ(content().y, 0.0f);
}

// A column of 11 rows one unit apart, `center` at 0: a row is nearest when the content puts it
// closest to 0.
constexpr const char* kElevenRows = R"({"objects": [
  {"name": "Hub", "components": [{"type": "Categoriesb", "contentPanel": "Content", "center": "Center",
    "theTargets": ["Content/R0", "Content/R1", "Content/R2", "Content/R3", "Content/R4", "Content/R5",
                   "Content/R6", "Content/R7", "Content/R8", "Content/R9", "Content/R10"]}]},
  {"name": "Center"},
  {"name": "Content", "children": [
    {"name": "R0", "position": [0, 0, 0]}, {"name": "R1", "position": [0, 1, 0]}, {"name": "R2", "position": [0, 2, 0]},
    {"name": "R3", "position": [0, 3, 0]}, {"name": "R4", "position": [0, 4, 0]}, {"name": "R5", "position": [0, 5, 0]},
    {"name": "R6", "position": [0, 6, 0]}, {"name": "R7", "position": [0, 7, 0]}, {"name": "R8", "position": [0, 8, 0]},
    {"name": "R9", "position": [0, 9, 0]}, {"name": "R10", "position": [0, 10, 0]}]}]})";

TEST_F(HubsTest, WithElevenRowsOnlyRowsThreeToSevenAreSnappedTo) {
    // -1 names no row, so the column starts where the scene text puts it.
    setScrollPos(-1);
    loadText("ElevenRows", kElevenRows);
    frame();
    Transform& c = engine().find("Content")->transform();
    for (int row = 0; row < 11; ++row) {
        SCOPED_TRACE(row);
        // For row 5 the content is at -4.7, which puts that row 0.3 above the centre. Snapping has
        // to lower the content towards -5.
        const float start = -static_cast<float>(row) + 0.3f;  // row nearest, 0.3 away
        c.setLocalPosition({0.0f, start, 0.0f});
        frame();
        EXPECT_EQ(find<Categoriesb>()->nearestRow(), row);
        // The two outer groups, rows 0 to 2 and 8 to 10, are still reported as nearest but are not
        // pulled in, so the content must keep its exact position.
        const bool snaps = row >= 3 && row <= 7;
        if (snaps)
            EXPECT_LT(c.localPosition().y, start) << "moves towards the row";
        else
            EXPECT_EQ(c.localPosition().y, start) << "rests where it was left";
    }
}

TEST_F(HubsTest, ATieGoesToTheHigherRowAndNothingSnapsWhileDragging) {
    setScrollPos(-1);
    loadText("ElevenRows", kElevenRows);
    frame();
    Transform& c = engine().find("Content")->transform();
    // The halves are exact in binary, so this is a true tie and not a matter of rounding.
    c.setLocalPosition({0.0f, -4.5f, 0.0f});  // rows 4 and 5 both 0.5 away
    frame();
    EXPECT_EQ(find<Categoriesb>()->nearestRow(), 5);

    find<Categoriesb>()->StartDrag();
    // Row 5 is nearest and would be snapped to at this place, so only the drag can be what holds
    // the content still.
    c.setLocalPosition({0.0f, -4.7f, 0.0f});
    frames(5);
    EXPECT_EQ(c.localPosition().y, -4.7f);
    find<Categoriesb>()->EndDrag();
    frame();
    EXPECT_LT(c.localPosition().y, -4.7f)
        << "snapping to row 5 resumes in the first frame after the drag";
}

// The parameter is the scene to load, so both hubs go through the same run of answers.
class ConsentTest : public MenuFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(ConsentTest, TheAnswerIsCopiedUnderAdConsent) {
    load(GetParam());
    frame();
    press("PrivacyButton");
    frame();
    Consent& consent = engine().consent();
    ASSERT_NE(consent.showing(), nullptr);
    ASSERT_EQ(consent.showing()->sections().size(), 1u);
    EXPECT_EQ(consent.showing()->sections()[0].id, "Ads");
    EXPECT_TRUE(consent.showing()->sections()[0].isOn) << "the toggle starts on";
    EXPECT_EQ(consent.showing()->privacyLinks().size(), 3u);
    EXPECT_EQ(clicks(), 1u);

    consent.dismiss();  // closed without an answer
    frame();
    // The fallback of -1 tells a stored 0 from a key that was not written at all. Closing without
    // an answer does write 0.
    EXPECT_EQ(engine().settings().getInt("AdConsent", -1), 0);

    // The dialog is opened anew for each answer, and the setting goes 0, 1, 0, so each step has to
    // change it.
    press("PrivacyButton");
    frame();
    consent.close();  // the toggle left on
    frame();
    EXPECT_EQ(engine().settings().getInt("AdConsent", -1), 1);
    EXPECT_EQ(consent.state("Ads"), ConsentState::Yes);

    press("PrivacyButton");
    frame();
    consent.showing()->setToggle("Ads", false);
    consent.close();
    frame();
    EXPECT_EQ(engine().settings().getInt("AdConsent", -1), 0);
    EXPECT_EQ(consent.state("Ads"), ConsentState::No);
}

INSTANTIATE_TEST_SUITE_P(BothHubs, ConsentTest, ::testing::Values("Categories", "Categories_b"));

}  // namespace
}  // namespace rd::testing

namespace rd::testing {
namespace {

TEST_F(HubsTest, TheDialogOnScreenTakesTouchesAndAnswersThroughItsControls) {
    load("Categories");
    frame();
    press("PrivacyButton");
    frame();
    // The hit test returns the control that would take a touch at this point; with the dialog open
    // it must not be the button beneath.
    UiControl* under = engine().ui().hitTest(0.5f, 0.48f);  // where the light list's button is
    ASSERT_NE(under, nullptr);
    EXPECT_NE(under->gameObject().name(), "LightButton") << "the dialog is modal";
    // Looks the toggle up again on each call, so no pointer is kept while the panel is redrawn.
    const auto toggleText = [this] { return engine().find("ConsentToggle0")->getComponent<Toggle>()->label; };
    EXPECT_EQ(toggleText(), "On");
    press("ConsentToggle0");
    frame();
    EXPECT_EQ(toggleText(), "Off") << "the toggle reads as it stands";
    engine().consent().showing()->setToggle("Ads", true);  // an answer given by code shows too
    frame();
    EXPECT_EQ(toggleText(), "On");
    // Leaves the toggle off, which is the answer that ConsentClose stores below.
    press("ConsentToggle0");
    frame();
    // Each link reads as the site it opens, not a whole address cut short.
    const ConsentDialog* dialog = engine().consent().showing();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->privacyLinks().size(), 3u);
    std::vector<std::string> sites;
    for (int i = 0; i < 3; ++i)
        sites.push_back(engine().find("ConsentLink" + std::to_string(i))->getComponent<Button>()->label);
    EXPECT_EQ(sites, (std::vector<std::string>{"ads.rangeday.example", "engine.rangeday.example", "rangeday.example"}));
    press("ConsentLink0");
    frame();
    EXPECT_EQ(count("url"), 1u);
    press("ConsentClose");
    // The answer has to reach the setting and the panel has to be removed before both are checked.
    frames(2);
    EXPECT_EQ(engine().settings().getInt("AdConsent", -1), 0)
        << "the toggle was switched off on the panel";
    EXPECT_EQ(engine().find("ConsentDialog"), nullptr) << "the panel goes with the dialog";

    press("PrivacyButton");
    frame();
    back();  // dismisses, and the hub "Categories" does not react to the back key
    frames(2);
    EXPECT_EQ(engine().consent().showing(), nullptr);
    EXPECT_EQ(active(), "Categories");
}

}  // namespace
}  // namespace rd::testing
