// The screen frame that the pistol and the flamethrower each compose, run on their
// authored scenes: the banner and its backdrop when the screen is enabled, the app-open ad on
// resume, slow motion on and off, the toggle refused while the reload clip plays, and back
// navigation by category number.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ads/AdController2.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "support/game_fixture.h"

namespace rd {
namespace {

using nlohmann::json;

// One row per weapon under test; the test bodies read the expected names and speeds from here, so
// adding a weapon means adding a row to kScreens, not a new test.
struct Screen {
    const char* scene;
    const char* weaponClass;
    const char* reloadCall;  // the weapon's reload operation
    const char* reloadClip;
    // Expected time scale while slow motion is on. The fixed step is expected to shrink with it:
    // 0.02 * 0.25 = 0.005 for the first row and 0.02 * 0.2 = 0.004 for the second.
    float slowMoSpeed;
    const char* speedDown;
    const char* speedUp;
    const char* empty;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Screen;
// without it a failing parameter would be printed as raw bytes.
void PrintTo(const Screen& s, std::ostream* os) { *os << s.scene; }

constexpr Screen kScreens[] = {
    {"9MMwArms", "PistolScript2", "DoReload", "9MM_reload", 0.25f, "9mm_speed_down", "9mm_speed_up", "9mm_dry"},
    {"Flamethrower", "flamethrower", "reload", "Flamethrower_reload", 0.2f, "speed_down", "speed_up", "empty_click"},
};

class ScreenFrameTest : public testing::GameFixture, public ::testing::WithParamInterface<Screen> {
protected:
    const Screen& screen() const { return GetParam(); }

    /// An ad controller that outlives scene loads, with a hidden banner, then the weapon screen.
    void loadWithAds() {
        // The ad host must be loaded before the weapon scene, so that AdController2::instance and
        // its banner exist when the weapon is first enabled. The banner starts hidden, so a
        // visible one later proves that the weapon showed it.
        ASSERT_NO_FATAL_FAILURE(
            loadText("AdsHost", R"({"objects": [ { "name": "Ads", "components": [ { "type": "AdController2" } ] } ]})"));
        ads = AdController2::instance;
        ASSERT_NE(ads, nullptr);
        ads->bannerView = engine().ads().makeBanner("test-banner");
        ads->bannerView->Hide();
        ASSERT_NO_FATAL_FAILURE(load(screen().scene));
    }

    // Looked up afresh on each call because a scene load replaces the objects. The result is
    // dereferenced unchecked, so a scene holding the weapon must be loaded first.
    Component& weapon() { return *engine().findComponent(screen().weaponClass); }
    Toggle& slowMoToggle() { return *engine().find("SlowMoToggle")->getComponent<Toggle>(); }
    AudioSource& fireAudio() { return *engine().find("FireAudio")->getComponent<AudioSource>(); }
    bool backdropShown() { return engine().find("BannerBG")->activeSelf(); }
    // Counts show operations in the trace so far, not the banner's present state, so the figure
    // grows with each enable.
    std::size_t bannerShows() const { return count("ads", {{"op", "banner_show"}}); }
    std::size_t oneShots(const std::string& clip, double volume) const {
        return count("sound", {{"op", "oneshot"}, {"source", "FireAudio"}, {"clip", clip}, {"volume", volume}});
    }
    float timeScale() { return engine().time().timeScale(); }
    float fixedStep() { return engine().time().fixedDeltaTime(); }

    // Null until loadWithAds has run; the tests that load the weapon scene directly must not use
    // it.
    AdController2* ads = nullptr;
};

TEST_P(ScreenFrameTest, EnableShowsTheBannerUnlessAdsAreDisabledAndHidesTheBackdropForScreenshots) {
    ASSERT_NO_FATAL_FAILURE(loadWithAds());
    EXPECT_EQ(bannerShows(), 1u);
    EXPECT_TRUE(ads->bannerView->visible());
    EXPECT_TRUE(backdropShown());
    EXPECT_EQ(engine().display().sleepTimeout(), Display::kNeverSleep);

    ads->takingScreenshots = true;
    // Disabling and enabling again is what makes the weapon run its enable step a second time, now
    // with the screenshot flag set.
    weapon().setEnabled(false);
    weapon().setEnabled(true);
    EXPECT_EQ(bannerShows(), 2u);
    EXPECT_FALSE(backdropShown());

    // The previous step left the backdrop hidden. Showing it by hand means the final check can
    // pass only if this last enable hides it again.
    engine().find("BannerBG")->setActive(true);
    ads->areAdsDisabled = true;
    weapon().setEnabled(false);
    weapon().setEnabled(true);
    EXPECT_EQ(bannerShows(), 2u) << "no banner with ads disabled";
    EXPECT_FALSE(backdropShown()) << "the backdrop still goes for screenshots";
}

TEST_P(ScreenFrameTest, ResumeAsksForTheAppOpenAdOnlyWhenThePacingTimerHasRunOut) {
    ASSERT_NO_FATAL_FAILURE(loadWithAds());
    frame();
    AppOpenAdManager* manager = AppOpenAdManager::Instance();
    const int before = manager->requests();
    struct Case {
        float timer;
        int asked;
    };
    // A timer of exactly 0 counts as run out, as does a negative one. The three cases ask 0 + 1 +
    // 1 times, which gives the total of 2 checked after the loop.
    for (const Case c : {Case{0.5f, 0}, Case{0.0f, 1}, Case{-3.0f, 1}}) {
        SCOPED_TRACE(c.timer);
        const int was = manager->requests();
        ads->timer = c.timer;
        engine().pause(true);
        EXPECT_EQ(manager->requests(), was) << "pausing does nothing";
        engine().pause(false);
        EXPECT_EQ(manager->requests(), was + c.asked);
    }
    EXPECT_EQ(manager->requests(), before + 2);
}

TEST_P(ScreenFrameTest, ResumeWithoutAnAdControllerAsksForNothing) {
    ASSERT_NO_FATAL_FAILURE(load(screen().scene));
    frame();
    // The manager's counter is not assumed to start at zero, so the test compares against a
    // reading taken just before the pause.
    const int before = AppOpenAdManager::Instance()->requests();
    engine().pause(true);
    engine().pause(false);
    EXPECT_EQ(AppOpenAdManager::Instance()->requests(), before);
}

TEST_P(ScreenFrameTest, SlowMotionOnSetsTheWeaponsSpeedAndOffRestoresTimeAndPitch) {
    ASSERT_NO_FATAL_FAILURE(load(screen().scene));
    frame();
    press("SlowMoToggle");
    frame();
    EXPECT_TRUE(slowMoToggle().isOn);
    EXPECT_FLOAT_EQ(timeScale(), screen().slowMoSpeed);
    EXPECT_FLOAT_EQ(fixedStep(), 0.02f * screen().slowMoSpeed);
    EXPECT_EQ(oneShots(screen().speedDown, 1.0), 1u);
    EXPECT_EQ(count("sound", {{"op", "stop"}, {"source", "FireAudio"}}), 1u) << "the current shot is cut";

    // Moving the pitch away from 1 first makes the later check meaningful: it then shows that
    // switching slow motion off reset the pitch.
    fireAudio().setPitch(0.6f);  // as a slow-motion shot leaves it
    frames(5);
    press("SlowMoToggle");
    frame();
    EXPECT_FALSE(slowMoToggle().isOn);
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    EXPECT_FLOAT_EQ(fixedStep(), 0.02f);
    EXPECT_FLOAT_EQ(fireAudio().pitch, 1.0f);
    EXPECT_EQ(oneShots(screen().speedUp, 1.0), 1u);
}

// The tap has already flipped the toggle when the weapon hears of it.
TEST_P(ScreenFrameTest, SlowMotionTappedWhileTheReloadClipPlaysOnlySoundsEmpty) {
    ASSERT_NO_FATAL_FAILURE(load(screen().scene));
    frame();
    ASSERT_TRUE(weapon().call(screen().reloadCall));
    // The reload call need not start the clip at once, so the test runs on until the trace records
    // it. The toggle has to be tapped while that clip is playing for the refusal to apply.
    ASSERT_TRUE(runUntil([&] { return count("anim", {{"op", "play"}, {"clip", screen().reloadClip}}) == 1; }, 5));
    frame();
    // Drops the sounds and stops recorded during the reload, so the counts below cover the refused
    // tap alone.
    clearTrace();

    // Flipping the toggle and calling the handler separately reproduces the state after a tap: the
    // handler finds isOn already true and has to put it back.
    slowMoToggle().setIsOn(true);
    ASSERT_TRUE(weapon().call("SlowMoToggle"));
    EXPECT_EQ(oneShots(screen().empty, 1.0), 1u);
    EXPECT_FALSE(slowMoToggle().isOn) << "back to what slow motion is";
    EXPECT_FLOAT_EQ(timeScale(), 1.0f);
    EXPECT_FLOAT_EQ(fixedStep(), 0.02f);
    EXPECT_EQ(count("sound", {{"op", "stop"}, {"source", "FireAudio"}}), 0u);
    EXPECT_EQ(oneShots(screen().speedDown, 1.0), 0u);
}

TEST_P(ScreenFrameTest, BackRestoresTimeClicksAndLoadsByCategory) {
    // Category 7 stands for a number with no target: time is still restored, but no click sounds
    // and the weapon scene stays active.
    struct Case {
        int categoryNo;
        const char* scene;  // null: nothing is loaded
    };
    const Case cases[] = {
        {0, "Categories"},  // build index 1
        {1, "CategoryPistols"},
        {2, "CategoryLight"},
        {3, "CategoryHeavy"},
        {99, "MainMenu"},
        {100, "Categories_b"},
        {7, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.categoryNo);
        // Each case starts from a fresh weapon scene, since the previous one may have navigated
        // away.
        ASSERT_NO_FATAL_FAILURE(load(screen().scene));
        weapon().classInfo().field("categoryNo")->set(weapon(), c.categoryNo);
        frame();
        press("SlowMoToggle");
        frame();
        // Slow motion must really be on here, otherwise finding time at 1 after going back would
        // prove nothing.
        ASSERT_FLOAT_EQ(timeScale(), screen().slowMoSpeed);
        clearTrace();
        back();
        frame();
        EXPECT_FLOAT_EQ(timeScale(), 1.0f);
        EXPECT_FLOAT_EQ(fixedStep(), 0.02f);
        EXPECT_EQ(oneShots("click", 0.7), c.scene ? 1u : 0u);
        EXPECT_EQ(engine().activeName(), c.scene ? c.scene : screen().scene);
    }
}

// Names each instance after its weapon class. GoogleTest accepts only letters, digits and
// underscores in these names and requires them to be unique, so two rows must not share a
// weaponClass.
INSTANTIATE_TEST_SUITE_P(Weapons, ScreenFrameTest, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.weaponClass); });

}  // namespace
}  // namespace rd
