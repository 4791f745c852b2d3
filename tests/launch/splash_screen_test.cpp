// SplashScreen: the launch-ad decision, polling for the interstitial, the launch ad and the play
// button, going on after a failed waterfall or a time-out, and "LastLaunch".
#include "launch/SplashScreen.h"

#include "launch_fixture.h"

namespace rd::testing {
namespace {

class SplashScreenTest : public LaunchFixture {
protected:
    SplashScreen* splash() { return find<SplashScreen>(); }
    // Reads as empty while nothing has been stored.
    std::string lastLaunch() { return engine().settings().getString("LastLaunch"); }
};

TEST_F(SplashScreenTest, FirstStartShowsTheLaunchAdAtTheFirstReadyCheckThenThePlayButtonLeads) {
    prepare("Launch");
    // Checked before any frame runs, so the button is hidden by the scene itself and not by the
    // screen's code.
    ASSERT_FALSE(playButtonShown());
    frame();
    EXPECT_EQ(engine().display().sleepTimeout(), Display::kNeverSleep);
    EXPECT_EQ(engine().time().targetFrameRate(), 60);
    runTo(0.99);
    EXPECT_TRUE(loadingShown());
    runTo(1.0);  // the interstitial arrives at 1 s, the check of that frame sees it
    ASSERT_EQ(count("ads", {{"op", "interstitial_show"}}), 1u);
    EXPECT_EQ(events("ads", {{"op", "interstitial_show"}})[0]["rt"], 1.0);
    EXPECT_FALSE(loadingShown());
    runTo(1.24);
    EXPECT_FALSE(playButtonShown());
    // The button appears 0.25 s after the ad is shown at 1 s, and the check at 1.24 s pins the
    // delay from below.
    runTo(1.25);
    EXPECT_TRUE(playButtonShown());
    runTo(30.0);
    EXPECT_EQ(active(), "Launch");  // nothing goes on by itself after the launch ad
    // The controller's timer counts down from 300 and must have lost just the 30 s played; a reset
    // on showing the launch ad would leave it higher.
    EXPECT_NEAR(ctrl()->timer, 300.0f - 30.0f, 0.01f);  // the launch ad leaves the pacing alone
    EXPECT_EQ(lastLaunch(), "");                        // showing the ad stores nothing

    engine().ads().closeInterstitial();
    press("PlayButton");
    frames(2);
    EXPECT_EQ(active(), "Categories_b");
    EXPECT_EQ(count("ads", {{"op", "request_banner"}, {"unit", "AndroidAdmobBannerID_1"}}), 1u);
    EXPECT_EQ(count("ads", {{"op", "banner_hide"}}), 3u);  // the launch screen, then the hub created and enabled
}

TEST_F(SplashScreenTest, ASecondTapOfThePlayButtonWhileTheSceneLoadsDoesNothing) {
    prepare("Launch");
    runTo(1.5);
    ASSERT_TRUE(playButtonShown());
    // Both calls come without a frame between them, so the second arrives while the scene load is
    // still pending.
    splash()->LoadMainMenu();
    splash()->LoadMainMenu();
    EXPECT_EQ(sceneLoads("Categories_b").size(), 1u);
    EXPECT_EQ(count("ads", {{"op", "request_banner"}}), 1u);
    EXPECT_EQ(count("ads", {{"op", "banner_destroy"}}), 0u);  // the first banner is not thrown away
}

// A stored "LastLaunch" and whether the screen should then wait for an ad (polls) or go straight
// to the menu.
struct StoredMoment {
    const char* name;
    std::string stored;
    bool polls;
};

// The parameter interface is mixed in because the fixture already derives from the test base
// class, which TestWithParam would bring in a second time.
class SplashScreenStoredMomentTest : public SplashScreenTest, public ::testing::WithParamInterface<StoredMoment> {};

TEST_P(SplashScreenStoredMomentTest, DecidesWhetherTheAdIsDue) {
    const StoredMoment& c = GetParam();
    // Stored before the scene is loaded, so the screen finds it in its first frame.
    engine().settings().setString("LastLaunch", c.stored);
    prepare("Launch");
    frame();
    frame();
    EXPECT_EQ(active(), c.polls ? "Launch" : "Categories_b");
    EXPECT_EQ(lastLaunch(), c.stored);  // deciding stores nothing
}

// The limit is inclusive: 59 minutes is too soon and exactly 60 is due. A moment in the future
// counts as too recent, while an empty or unreadable one counts as never shown.
INSTANTIATE_TEST_SUITE_P(
    Ages, SplashScreenStoredMomentTest,
    ::testing::Values(StoredMoment{"never", "", true},
                      StoredMoment{"59 minutes ago", formatLocalMoment(kAfterDates - 59 * 60), false},
                      StoredMoment{"exactly 60 minutes ago", formatLocalMoment(kAfterDates - 60 * 60), true},
                      StoredMoment{"a day ago", formatLocalMoment(kAfterDates - kDay), true},
                      StoredMoment{"later than now (clock set back)", formatLocalMoment(kAfterDates + 3600), false},
                      StoredMoment{"unreadable", "24/12/2025 10:00:00", true}));

TEST_F(SplashScreenTest, AnUnreadableStoredMomentCountsAsNeverAndIsLogged) {
    engine().settings().setString("LastLaunch", "24/12/2025 10:00:00");
    prepare("Launch");
    frame();
    EXPECT_EQ(logged("LastLaunch \"24/12/2025 10:00:00\" is not a date-time; counted as never"), 1u);
    runTo(1.0);
    EXPECT_EQ(count("ads", {{"op", "interstitial_show"}}), 1u);
}

TEST_F(SplashScreenTest, BeforeTheStartDateOrWithLaunchAdsOffTheMenuComesAtOnce) {
    // One second short of the start date; the test below takes the date itself, so together they
    // fix the boundary. The launch-ad switch has its own test.
    prepare("Launch", kLaunchAdStartDate - 1);
    frame();
    // Comparing the whole vector pins both the number of loads and their time: one, in the first
    // frame.
    EXPECT_EQ(sceneLoads("Categories_b"), std::vector<double>{0.0});
    EXPECT_EQ(count("ads", {{"op", "request_interstitial"}}), 0u);  // the controller waits for the date too
    EXPECT_EQ(count("ads", {{"op", "request_banner"}}), 1u);
    EXPECT_EQ(count("ads", {{"op", "banner_hide"}}), 3u);  // the launch screen, then the hub created and enabled
}

TEST_F(SplashScreenTest, AtExactlyTheStartDateTheCheckPasses) {
    prepare("Launch", kLaunchAdStartDate);
    frame();
    frame();
    EXPECT_EQ(active(), "Launch");
}

TEST_F(SplashScreenTest, LaunchAdsSwitchedOffGoOnAtOnce) {
    prepare("Launch");
    // prepare() runs no frame, so the field is changed before the screen first acts on it.
    splash()->showLaunchAds = false;
    frame();
    EXPECT_EQ(sceneLoads("Categories_b"), std::vector<double>{0.0});
}

TEST_F(SplashScreenTest, AFailedWaterfallStoresTheMomentAndGoesOnAtTheNextCheck) {
    // The units are tried in turn, failing at about 1.33, 2.67 and 4 s.
    network(AdBehaviour::Answer::Fail, 4.0 / 3.0);  // the third unit fails 4 s after start
    prepare("Launch");
    runTo(5.0);
    EXPECT_EQ(ctrl()->timesFailed, 3);
    const auto loads = sceneLoads("Categories_b");
    ASSERT_EQ(loads.size(), 1u);
    // A range, because the screen notices the failure only at its next check, which need not fall
    // in the same frame.
    EXPECT_GE(loads[0], 4.0);
    EXPECT_LE(loads[0], 4.5);
    EXPECT_EQ(lastLaunch(), formatLocalMoment(kAfterDates + 4));
    EXPECT_FALSE(engine().settings().dirty());  // saved at once
}

TEST_F(SplashScreenTest, NoAnswerForFifteenSecondsGoesOnAndStoresNothing) {
    network(AdBehaviour::Answer::Never);
    prepare("Launch");
    runTo(14.99);
    EXPECT_TRUE(sceneLoads("Categories_b").empty());
    // The frame at 15 s is the first allowed to go on, and a time-out, unlike a failed waterfall,
    // leaves "LastLaunch" empty so the next start tries again.
    runTo(15.0);
    EXPECT_EQ(sceneLoads("Categories_b"), std::vector<double>{15.0});
    EXPECT_EQ(lastLaunch(), "");
}

TEST_F(SplashScreenTest, QuittingOnTheLaunchScreenStoresTheMomentThatTheNextStartReadsBack) {
    network(AdBehaviour::Answer::Never);
    prepare("Launch");
    runTo(2.0);
    engine().quit();
    const std::string stored = lastLaunch();
    EXPECT_EQ(stored, formatLocalMoment(kAfterDates + 2));
    // The literal pins the stored text form itself, which a comparison through formatLocalMoment
    // alone would not.
    EXPECT_EQ(stored, "2026-01-19T12:00:02");
    EXPECT_FALSE(engine().settings().dirty());  // saved at once
}

TEST_F(SplashScreenTest, WithoutAnAdControllerPollingGoesOnAtOnce) {
    loadText("LaunchAlone", R"({"objects": [
        {"name": "Splash", "components": [{"type": "SplashScreen"}]}]})");
    // loadText() does not set the clock as prepare() does. It is set past the start date so that
    // the missing controller, and not the date, is what sends the screen on.
    engine().app().setLocalClockStart(kAfterDates);
    frame();
    frame();
    EXPECT_EQ(active(), "Categories_b");
    EXPECT_EQ(count("ads"), 0u);
}

}  // namespace
}  // namespace rd::testing
