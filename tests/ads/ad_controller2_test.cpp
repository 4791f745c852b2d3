// AdController2: the single instance that survives scene loads, the pacing timer
// on scaled time, the interstitial and launch-ad surface, the banner, and the resume step that
// screens take when the timer has run out.
#include <memory>
#include <string>
#include <vector>

#include "weapons/core/weapon_fixture.h"

namespace rd::weapontest {
namespace {

class AdControllerTest : public WeaponFixture {
protected:
    /// Loads the launch scene and runs its first frame (a frame of no duration).
    void launch(const json& overrides = json::object()) {
        ASSERT_NO_FATAL_FAILURE(loadLaunch(overrides));
        ASSERT_NE(AdController2::instance, nullptr);
        runFrames(1);
    }
    AdController2* ctrl() const { return AdController2::instance; }
    std::shared_ptr<InterstitialAd> giveInterstitial() {
        auto ad = engine().ads().makeLoadedInterstitial("test-interstitial");
        ctrl()->interstitial = ad;
        return ad;
    }
    /// Runs frames until the real time reaches `seconds` (exactly, at 60 fps).
    void runUntil(double seconds) { runThroughFrame(static_cast<std::int64_t>(seconds * kFps + 0.5)); }
    /// Every traced SDK call except the initialisation the controller makes at start.
    std::vector<json> sdkCallsBesidesInit() const {
        return eventsOf("ads", [](const json& e) { return e["op"] != "init"; });
    }
    /// Live AdController2 components in the loaded scenes.
    int liveControllers() {
        int n = 0;
        for (Scene* s : {&engine().persistentScene(), engine().activeScene()}) {
            if (!s) continue;
            for (const auto& o : s->objects())
                if (!o->destroyed() && o->getComponent<AdController2>()) ++n;
        }
        return n;
    }
};

// --- the pacing timer -----------------------------------------------------------------------------

TEST_F(AdControllerTest, TimerStartsAtSecsBetweenAdsOnCreation) {
    ASSERT_NO_FATAL_FAILURE(loadLaunch({{"secsBetweenAds", 120}}));
    EXPECT_FLOAT_EQ(ctrl()->timer, 120.0f);
    EXPECT_FLOAT_EQ(ctrl()->secsBetweenAds, 120.0f);
}

TEST_F(AdControllerTest, UnauthoredValuesTakeTheConstructorDefaults) {
    ASSERT_NO_FATAL_FAILURE(loadLaunch({{"secsBetweenAds", nullptr}}));
    EXPECT_FLOAT_EQ(ctrl()->secsBetweenAds, 300.0f);
    EXPECT_FLOAT_EQ(ctrl()->timer, 300.0f);
    EXPECT_EQ(ctrl()->rewardAmount, 11);
    EXPECT_TRUE(ctrl()->usingFullScreenAds);
    EXPECT_FALSE(ctrl()->areAdsDisabled);
    EXPECT_FALSE(ctrl()->takingScreenshots);
    EXPECT_EQ(ctrl()->timesFailed, 0);
    EXPECT_EQ(ctrl()->bannerFailedTimes, 0);
    // 3 August 2023, 00:00 on the phone's clock: 19572 days after 1 January 1970.
    EXPECT_EQ(ctrl()->specifiedDate, std::int64_t{19572} * 86400);
}

TEST_F(AdControllerTest, TimerCountsDownOnScaledTime) {
    launch();
    ASSERT_FLOAT_EQ(ctrl()->timer, 300.0f);
    runFrames(60 * 10);  // 10 s at time scale 1
    EXPECT_NEAR(ctrl()->timer, 290.0f, 0.01f);
    // Slow motion for 100 s of real time takes 25 s off the timer. (From 30 s, so that the
    // rounding of 6000 float subtractions stays well below the tolerance.)
    ctrl()->timer = 30.0f;
    engine().time().setTimeScale(0.25f);
    runFrames(60 * 100);
    EXPECT_NEAR(ctrl()->timer, 5.0f, 0.01f);
    engine().time().setTimeScale(0.0f);  // stopped time stops the countdown
    const float frozen = ctrl()->timer;
    runFrames(600);
    EXPECT_EQ(ctrl()->timer, frozen);
}

TEST_F(AdControllerTest, TimerIsNotClampedAndStopsAtItsFirstValueAtOrBelowZero) {
    launch({{"secsBetweenAds", 0.04}});
    runFrames(2);
    EXPECT_GT(ctrl()->timer, 0.0f);
    runFrames(1);  // 0.04 - 3/60
    const float last = ctrl()->timer;
    EXPECT_LT(last, 0.0f);
    EXPECT_NEAR(last, 0.04f - 3.0f / 60.0f, 1e-5f);
    runFrames(120);
    EXPECT_EQ(ctrl()->timer, last);
}

TEST_F(AdControllerTest, TimerExactlyZeroShowsNoInterstitialButTheResumeCallIsMade) {
    ASSERT_NO_FATAL_FAILURE(loadLaunchThenRifle());
    runFrames(1);
    auto ad = giveInterstitial();
    ctrl()->timer = 0.0f;
    ctrl()->ShowInterstitial();  // needs timer < 0
    EXPECT_FALSE(ad->shown());
    EXPECT_TRUE(ads("interstitial_show").empty());
    EXPECT_EQ(ctrl()->timer, 0.0f);
    EXPECT_TRUE(ctrl()->isAFullScreenAdReady());

    const int before = AppOpenAdManager::Instance()->requests();
    engine().pause(true);
    engine().pause(false);  // needs timer <= 0
    EXPECT_EQ(AppOpenAdManager::Instance()->requests(), before + 1);
    runFrames(1);
    EXPECT_EQ(ctrl()->timer, 0.0f);  // a timer at 0 no longer counts
}

// --- interstitials between screens -----------------------------------------------------------------

TEST_F(AdControllerTest, LeavingAt299sShowsNothingAt301sShowsTheAdAndNothingAfterwards) {
    ASSERT_NO_FATAL_FAILURE(loadLaunchThenRifle());
    auto ad = giveInterstitial();
    runUntil(299.0);
    backKey();
    runFrames(1);
    EXPECT_EQ(activeScene(), "CategoryLight");
    EXPECT_FALSE(ad->shown());
    EXPECT_TRUE(ads("interstitial_show").empty());
    EXPECT_GT(ctrl()->timer, 0.0f);

    ASSERT_NO_FATAL_FAILURE(loadRifle());
    runUntil(301.0);
    backKey();
    runFrames(1);
    ASSERT_EQ(ads("interstitial_show").size(), 1u);
    EXPECT_NEAR(ads("interstitial_show")[0]["t"].get<double>(), 301.0, 0.02);
    EXPECT_TRUE(ad->shown());
    EXPECT_NEAR(ctrl()->timer, 300.0f, 1.0f / 60.0f + 1e-4f);  // restarted when shown
    EXPECT_FALSE(ctrl()->isAFullScreenAdReady());

    // The shown ad cannot show again and no new one is loaded: every later leave shows nothing.
    for (double at : {650.0, 1000.0}) {
        ASSERT_NO_FATAL_FAILURE(loadRifle());
        runUntil(at);
        ASSERT_LT(ctrl()->timer, 0.0f);
        backKey();
        runFrames(1);
        EXPECT_EQ(activeScene(), "CategoryLight");
    }
    EXPECT_EQ(ads("interstitial_show").size(), 1u);
    EXPECT_LT(ctrl()->timer, 0.0f);  // nothing shown: the timer is not restarted
}

TEST_F(AdControllerTest, ShowInterstitialNeedsALoadedAdThatCanShow) {
    launch();
    ctrl()->timer = -1.0f;
    ctrl()->ShowInterstitial();  // no interstitial at all
    EXPECT_TRUE(ads("interstitial_show").empty());
    auto ad = giveInterstitial();
    ad->Destroy();
    ctrl()->ShowInterstitial();  // one that cannot show
    EXPECT_TRUE(ads("interstitial_show").empty());
    EXPECT_FLOAT_EQ(ctrl()->timer, -1.0f);
    // It never asks for a new ad.
    EXPECT_EQ(ctrl()->interstitial, ad);
}

TEST_F(AdControllerTest, ShowLaunchAdIgnoresAndKeepsThePacingTimer) {
    launch();
    auto ad = giveInterstitial();
    ASSERT_TRUE(ctrl()->isAFullScreenAdReady());
    const float before = ctrl()->timer;
    ctrl()->ShowLaunchAd();
    ASSERT_EQ(ads("interstitial_show").size(), 1u);
    EXPECT_TRUE(ad->shown());
    EXPECT_EQ(ctrl()->timer, before);
    runFrames(60);
    EXPECT_NEAR(ctrl()->timer, before - 1.0f, 1e-3f);  // still counting down
    // The launch ad was the one loaded interstitial: nothing shows for the rest of the run.
    runUntil(400.0);
    ASSERT_LT(ctrl()->timer, 0.0f);
    ctrl()->ShowInterstitial();
    EXPECT_EQ(ads("interstitial_show").size(), 1u);
    EXPECT_FALSE(ctrl()->isAFullScreenAdReady());
}

TEST_F(AdControllerTest, ShowLaunchAdWithoutAnAdDoesNothing) {
    launch();
    ctrl()->ShowLaunchAd();
    EXPECT_TRUE(ads("interstitial_show").empty());
}

TEST_F(AdControllerTest, IsAFullScreenAdReadyOnlyForALoadedUnshownAd) {
    launch();
    EXPECT_FALSE(ctrl()->isAFullScreenAdReady());
    auto ad = giveInterstitial();
    EXPECT_TRUE(ctrl()->isAFullScreenAdReady());
    ad->Show();
    EXPECT_FALSE(ctrl()->isAFullScreenAdReady());
    auto second = giveInterstitial();
    EXPECT_TRUE(ctrl()->isAFullScreenAdReady());
    second->Destroy();
    EXPECT_FALSE(ctrl()->isAFullScreenAdReady());
    ctrl()->timesFailed = 2;
    EXPECT_EQ(ctrl()->numberOfTimesFailed(), 2);
}

// --- the banner --------------------------------------------------------------------------------------

TEST_F(AdControllerTest, ShowAndHideBannerDoNothingWithoutABannerView) {
    launch();
    ASSERT_EQ(ctrl()->bannerView, nullptr);
    ctrl()->ShowBanner();
    ctrl()->HideBanner();
    EXPECT_TRUE(sdkCallsBesidesInit().empty());
}

TEST_F(AdControllerTest, ShowAndHideBannerTellTheBannerView) {
    launch();
    ctrl()->bannerView = engine().ads().makeBanner("test-banner");
    ctrl()->HideBanner();
    EXPECT_FALSE(ctrl()->bannerView->visible());
    ASSERT_EQ(ads("banner_hide").size(), 1u);
    EXPECT_EQ(ads("banner_hide")[0]["unit"], "test-banner");
    ctrl()->ShowBanner();
    EXPECT_TRUE(ctrl()->bannerView->visible());
    ASSERT_EQ(ads("banner_show").size(), 1u);
    EXPECT_EQ(ads("banner_show")[0]["unit"], "test-banner");
}

// --- DestroyAd -----------------------------------------------------------------------------------------

TEST_F(AdControllerTest, DestroyAdDestroysAndClearsTheInterstitial) {
    launch();
    ctrl()->DestroyAd();  // none: nothing
    EXPECT_TRUE(sdkCallsBesidesInit().empty());
    auto ad = giveInterstitial();
    ctrl()->DestroyAd();
    EXPECT_EQ(ctrl()->interstitial, nullptr);
    EXPECT_TRUE(ad->destroyed());
    EXPECT_FALSE(ad->CanShowAd());
    EXPECT_EQ(ads("interstitial_destroy").size(), 1u);
    EXPECT_FALSE(ctrl()->isAFullScreenAdReady());
}

// --- the single instance ----------------------------------------------------------------------------------

TEST_F(AdControllerTest, TheFirstControllerBecomesTheInstanceAndSurvivesSceneLoads) {
    launch();
    AdController2* first = ctrl();
    EXPECT_EQ(first->gameObject().scene(), &engine().persistentScene());
    engine().load("CategoryLight");
    runFrames(1);
    EXPECT_EQ(activeScene(), "CategoryLight");
    ASSERT_NO_FATAL_FAILURE(loadRifle());
    ASSERT_EQ(engine().loadNow("MainMenu"), "");
    runFrames(60);
    EXPECT_EQ(ctrl(), first);
    EXPECT_EQ(engine().find("AdController"), &first->gameObject());
    EXPECT_TRUE(first->isActiveAndEnabled());
    EXPECT_LT(first->timer, 300.0f);  // and it keeps counting
    EXPECT_EQ(liveControllers(), 1);
}

TEST_F(AdControllerTest, ASecondControllerDestroysItselfAndLeavesTheFirstUntouched) {
    launch();
    AdController2* first = ctrl();
    first->timer = 123.0f;
    first->timesFailed = 1;
    auto banner = engine().ads().makeBanner("test-banner");
    first->bannerView = banner;
    auto ad = giveInterstitial();
    engine().time().setTimeScale(0.0f);  // hold the timer still
    clearEvents();

    engine().load("Launch");  // the launch scene loaded again
    runFrames(1);
    EXPECT_EQ(activeScene(), "Launch");
    runFrames(2);  // its own object is destroyed at the end of a frame
    EXPECT_EQ(ctrl(), first);
    EXPECT_EQ(first->timer, 123.0f);
    EXPECT_EQ(first->timesFailed, 1);
    EXPECT_EQ(first->bannerView, banner);
    EXPECT_EQ(first->interstitial, ad);
    EXPECT_TRUE(ad->CanShowAd());
    EXPECT_TRUE(banner->visible());
    EXPECT_TRUE(eventsOf("ads").empty());  // nothing shown, hidden or destroyed
    EXPECT_EQ(liveControllers(), 1);
    EXPECT_NE(engine().activeScene()->find("Title"), nullptr);  // the rest of the scene is there
    EXPECT_EQ(engine().activeScene()->find("AdController"), nullptr);

    // Once more, loaded at once.
    ASSERT_EQ(engine().loadNow("Launch"), "");
    runFrames(2);
    EXPECT_EQ(ctrl(), first);
    EXPECT_EQ(liveControllers(), 1);
    EXPECT_EQ(first->timer, 123.0f);
}

TEST_F(AdControllerTest, TheInstanceIsClearedWhenItsEngineGoesAway) {
    {
        EngineOptions o;
        o.contentDir = contentDir_;
        Engine other(o);
        registerGameComponents(other.registry());
        other.setBuildList(testBuildList());
        ASSERT_EQ(other.loadNow("Launch"), "");
        ASSERT_NE(AdController2::instance, nullptr);
        EXPECT_EQ(&AdController2::instance->engine(), &other);
        other.runFrame(0);
    }
    EXPECT_EQ(AdController2::instance, nullptr);  // no dangling pointer for the next engine
    // A new engine gets a new instance.
    launch();
    EXPECT_EQ(&ctrl()->engine(), &engine());
}

}  // namespace
}  // namespace rd::weapontest
