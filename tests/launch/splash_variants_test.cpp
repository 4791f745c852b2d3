// SplashScript and SplashScript2: their due rules on "LastLaunchAdTime", polling by a repeating
// delayed call, giving up after their number of checks, the paced show of SplashScript2, its
// date latch, and the launch clock Time().
#include "launch/SplashScript.h"
#include "launch/SplashScript2.h"

#include "launch_fixture.h"

namespace rd::testing {
namespace {

// Each launch test plays a launch scene on a simulated clock and judges it by the active scene,
// the traced events, the pending repeated call and the stored ad time. Stored settings and the
// network's answer are set before prepare(), while fields of the live controller or script are
// changed between prepare() and the first frame, because the choice between polling and leaving
// for the hub falls in that frame. From there runTo() stops just before and exactly at the moment
// a check is due, which pins the interval as well as the result. The date latch and the clock
// functions are called directly, without a scene.
class SplashScriptTest : public LaunchFixture {
protected:
    int storedAdTime() { return engine().settings().getInt("LastLaunchAdTime", 0); }
};

// --- SplashScript ----------------------------------------------------------------------------------

struct AdAge {
    // Age of the stored time at launch; a negative value puts it in the future.
    int secondsAgo;
    // True if the script stays and keeps its check pending, false if it leaves for the hub.
    bool polls;
};
class SplashScriptDueTest : public SplashScriptTest, public ::testing::WithParamInterface<AdAge> {};

TEST_P(SplashScriptDueTest, TheStoredSecondsMustBeMoreThanAMinuteOld) {
    // The setting holds launch-clock seconds, not a date, so the age is subtracted after the
    // conversion: 61 stores a value 61 below the clock's reading at launch.
    engine().settings().setInt("LastLaunchAdTime", launchSeconds(kAfterDates) - GetParam().secondsAgo);
    prepare("LaunchScript");
    frame();
    // A scene load asked for in the first frame needs another one before active() shows the hub.
    frame();
    EXPECT_EQ(active(), GetParam().polls ? "LaunchScript" : "Categories_b");
    // Once the hub has replaced the launch scene there is no script left to ask, so the null test
    // comes first.
    EXPECT_EQ(find<SplashScript>() != nullptr && find<SplashScript>()->isCallPending("CheckIfInterstitialIsReady"),
              GetParam().polls);
}

// 60 and 61 sit on both sides of the strict limit. With -100 the age is negative and so not above
// 60: a time from the future does not start the polling either.
INSTANTIATE_TEST_SUITE_P(Ages, SplashScriptDueTest,
                         ::testing::Values(AdAge{60, false}, AdAge{61, true}, AdAge{-100, false}, AdAge{10, false}));

TEST_F(SplashScriptTest, AReadyInterstitialIsShownUnpacedAtTheFirstCheckAfterOneSecond) {
    prepare("LaunchScript");
    frame();
    EXPECT_EQ(engine().display().sleepTimeout(), Display::kNeverSleep);
    EXPECT_FALSE(playButtonShown());
    runTo(1.0);
    // No pacing is set up here, unlike for SplashScript2, and the ad still shows at the first
    // check.
    ASSERT_EQ(count("ads", {{"op", "interstitial_show"}}), 1u);
    EXPECT_FALSE(loadingShown());
    EXPECT_EQ(storedAdTime(), launchSeconds(kAfterDates + 1));
    EXPECT_FALSE(find<SplashScript>()->isCallPending("CheckIfInterstitialIsReady"));
    // The Play button follows the end of polling by half a second, so it is still missing at 1.49
    // s and there at 1.5 s.
    runTo(1.49);
    EXPECT_FALSE(playButtonShown());
    runTo(1.5);
    EXPECT_TRUE(playButtonShown());
    // Waiting on alone does not leave the scene; the press on Play does.
    runTo(20.0);
    EXPECT_EQ(active(), "LaunchScript");
    press("PlayButton");
    frames(2);
    EXPECT_EQ(active(), "Categories_b");
    EXPECT_EQ(count("ads", {{"op", "banner_hide"}}), 3u);  // the launch screen, then the hub created and enabled
}

TEST_F(SplashScriptTest, WithoutAReadyAdTheSeventeenthCheckGivesUpAndShowsThePlayButton) {
    network(AdBehaviour::Answer::Fail);  // a failed waterfall is not looked at: it waits it out
    prepare("LaunchScript");
    runTo(16.99);
    // Checks come at 1 s, 2 s and so on, so 16 have run just before 17 s and the seventeenth falls
    // exactly on it.
    EXPECT_EQ(find<SplashScript>()->timesChecked, 16);
    EXPECT_TRUE(loadingShown());
    runTo(17.0);
    EXPECT_FALSE(loadingShown());
    // Giving up stores the time as well, so a launch without an ad also starts the one-minute wait
    // anew.
    EXPECT_EQ(storedAdTime(), launchSeconds(kAfterDates + 17));
    EXPECT_FALSE(find<SplashScript>()->isCallPending("CheckIfInterstitialIsReady"));
    runTo(17.5);
    EXPECT_TRUE(playButtonShown());
    runTo(30.0);
    EXPECT_EQ(active(), "LaunchScript");
    EXPECT_EQ(count("ads", {{"op", "interstitial_show"}}), 0u);
}

TEST_F(SplashScriptTest, AdsDisabledGoOnAtOnce) {
    prepare("LaunchScript");
    ctrl()->areAdsDisabled = true;
    frame();
    // The list holds the moments of the loads: a single one, in the very first frame.
    EXPECT_EQ(sceneLoads("Categories_b"), std::vector<double>{0.0});
}

// --- SplashScript2 ----------------------------------------------------------------------------------

TEST_F(SplashScriptTest, Variant2BeforeItsDateGoesOnAndLeavesTheLatchUnset) {
    prepare("LaunchScript2", kDateCheckerDate - kDay);
    frame();
    EXPECT_EQ(sceneLoads("Categories_b"), std::vector<double>{0.0});
    EXPECT_FALSE(engine().settings().hasKey("DateHasPassed"));
}

TEST_F(SplashScriptTest, DateCheckerLatchesOnceTheDateHasPassed) {
    Settings& s = engine().settings();
    App& app = engine().app();
    app.setLocalClockStart(kDateCheckerDate);
    // The comparison is strict. At exactly the date the answer is false and no key is written, so
    // the latch cannot be set a second early.
    EXPECT_FALSE(DateChecker::HasDatePassed(kDateCheckerDate, s, app));  // needs later than the date
    EXPECT_FALSE(s.hasKey("DateHasPassed"));
    app.setLocalClockStart(kDateCheckerDate + 1);
    EXPECT_TRUE(DateChecker::HasDatePassed(kDateCheckerDate, s, app));
    EXPECT_EQ(s.getInt("DateHasPassed"), 1);
    EXPECT_FALSE(s.dirty());  // saved at once
    app.setLocalClockStart(kDateCheckerDate - 100 * kDay);  // the clock set back
    // By the clock alone this would be false, 100 days before the date; the stored 1 decides.
    EXPECT_TRUE(DateChecker::HasDatePassed(kDateCheckerDate, s, app));
}

TEST_F(SplashScriptTest, Variant2WithLaunchAdsOffStillLatchesTheDate) {
    prepare("LaunchScript2");
    find<SplashScript2>()->showLaunchAds = false;
    frame();
    // The date check runs even with the ads switched off, so a later launch with them on finds the
    // latch already set.
    EXPECT_EQ(engine().settings().getInt("DateHasPassed"), 1);
    EXPECT_EQ(sceneLoads("Categories_b"), std::vector<double>{0.0});
}

TEST_F(SplashScriptTest, Variant2GoesThroughThePacingSoTheDefaultTimerShowsNothing) {
    prepare("LaunchScript2");
    frame();
    runTo(0.99);
    EXPECT_TRUE(loadingShown());
    runTo(1.0);  // checks at 0.5 s and 1 s; the ad came at 1 s
    // The flag goes up although the pacing let no ad through: it marks that the script has
    // finished polling with a ready ad, not that something is on screen.
    EXPECT_TRUE(find<SplashScript2>()->isShowingAnAd);
    EXPECT_EQ(count("ads", {{"op", "interstitial_show"}}), 0u);  // the pacing timer has not run out
    // The time is stored on this path too, so a show refused by the pacing still counts for the
    // ninety-minute wait.
    EXPECT_EQ(storedAdTime(), launchSeconds(kAfterDates + 1));
    EXPECT_FALSE(loadingShown());
    runTo(1.24);
    EXPECT_FALSE(playButtonShown());
    // A quarter of a second after polling ends, where SplashScript takes half a second.
    runTo(1.25);
    EXPECT_TRUE(playButtonShown());
    EXPECT_EQ(active(), "LaunchScript2");
}

TEST_F(SplashScriptTest, Variant2ShowsTheAdWhenThePacingAllows) {
    prepare("LaunchScript2");
    // A timer below zero has run out, which lets the paced show through. Both fields are set
    // before the first frame so that the whole run uses them.
    ctrl()->timer = -1.0f;
    ctrl()->secsBetweenAds = 300.0f;
    frame();
    runTo(1.0);
    EXPECT_EQ(count("ads", {{"op", "interstitial_show"}}), 1u);
    // The tolerance leaves room for one frame of countdown, about 0.017 s at sixty frames a
    // second.
    EXPECT_NEAR(ctrl()->timer, 300.0f, 0.02f);  // restarted by the paced show
}

TEST_F(SplashScriptTest, Variant2LeavesAtTheCheckAfterTheWaterfallFailed) {
    network(AdBehaviour::Answer::Fail);  // the third unit fails at 3 s
    prepare("LaunchScript2");
    runTo(5.0);
    // Checks come every half second, so the one at 3 s meets the failure and loads the hub at
    // once. SplashScript, given the same failure, polls on to its seventeenth check.
    EXPECT_EQ(sceneLoads("Categories_b"), std::vector<double>{3.0});
    EXPECT_EQ(storedAdTime(), launchSeconds(kAfterDates + 3));
}

TEST_F(SplashScriptTest, Variant2GivesUpAtTheThirtySecondCheckAfterSixteenSeconds) {
    network(AdBehaviour::Answer::Never);
    prepare("LaunchScript2");
    runTo(15.99);
    EXPECT_TRUE(loadingShown());
    // 32 checks half a second apart, the first at 0.5 s, end at 32 * 0.5 = 16 s.
    runTo(16.0);
    EXPECT_FALSE(loadingShown());
    EXPECT_EQ(storedAdTime(), launchSeconds(kAfterDates + 16));
    runTo(16.25);
    EXPECT_TRUE(playButtonShown());
    // Running out of checks keeps the launch scene and offers the Play button; only a failed
    // waterfall leads straight to the hub here.
    EXPECT_TRUE(sceneLoads("Categories_b").empty());
}

TEST_F(SplashScriptTest, Variant2NotDueWithinNinetyMinutes) {
    // 5400 s is exactly ninety minutes, and that is not yet enough: like the one-minute rule, the
    // age has to be greater than the limit.
    engine().settings().setInt("LastLaunchAdTime", launchSeconds(kAfterDates) - 5400);
    prepare("LaunchScript2");
    frame();
    EXPECT_EQ(sceneLoads("Categories_b"), std::vector<double>{0.0});
}

TEST_F(SplashScriptTest, WithoutAnAdControllerBothVariantsGoOnAtOnce) {
    for (const char* type : {"SplashScript", "SplashScript2"}) {
        SCOPED_TRACE(type);
        loadText(std::string("Alone") + type,
                 std::string(R"({"objects": [{"name": "Splash", "components": [{"type": ")") + type + R"("}]}]})");
        // These scenes are loaded without prepare(), so the clock has to be set by hand to a
        // moment after the dates; otherwise SplashScript2 could leave because of its date instead
        // of the missing controller.
        engine().app().setLocalClockStart(kAfterDates);
        // Drops the events of the pass before, so that one load is counted for each variant.
        clearTrace();
        frame();
        EXPECT_EQ(sceneLoads("Categories_b").size(), 1u);
        frame();
    }
}

// --- the launch clock ---------------------------------------------------------------------------------

TEST(LaunchClock, TimeCountsFromEightInTheMorningUtc) {
    // Eight hours are 28800 s, so 28801 gives 1 and 0 gives -28800.
    EXPECT_EQ(secondsSinceLaunchEpoch(8 * 3600 + 1), 1);
    EXPECT_EQ(secondsSinceLaunchEpoch(0), -28800);
    EXPECT_EQ(secondsSinceLaunchEpoch(8 * 3600 + 0.999), 0);
    // Cutting off the fraction would give 0 here; rounding down gives -1, so the seconds stay
    // evenly spaced across zero.
    EXPECT_EQ(secondsSinceLaunchEpoch(8 * 3600 - 0.5), -1);  // rounded down
    // The difference is far beyond the int range and is held at the largest int instead of
    // wrapping round.
    EXPECT_EQ(secondsSinceLaunchEpoch(1e12), std::numeric_limits<int>::max());
}

TEST(LaunchClock, MomentsAreWrittenAndReadBackAsIsoLocalTime) {
    for (std::int64_t t : {std::int64_t{0}, kLaunchAdStartDate, kAfterDates + 59, std::int64_t{951782400} /* 29 Feb 2000 */}) {
        const std::string text = formatLocalMoment(t);
        EXPECT_EQ(parseLocalMoment(text), t) << text;
    }
    // Reading back one's own text would also succeed with a wrong but consistent format, so one
    // exact text is pinned.
    EXPECT_EQ(formatLocalMoment(kLaunchAdStartDate), "2023-08-03T00:00:00");
    // The whole text has to match: a missing time, a space for the T, a day, month or hour out of
    // range (2023 is no leap year) and a trailing Z are each refused.
    for (const char* bad : {"", "2023-08-03", "2023-08-03 00:00:00", "2023-02-29T00:00:00", "2023-13-01T00:00:00",
                            "2023-08-03T24:00:00", "8/3/2023 12:00:00 AM", "2023-08-03T00:00:00Z"})
        EXPECT_FALSE(parseLocalMoment(bad)) << bad;
}

}  // namespace
}  // namespace rd::testing
