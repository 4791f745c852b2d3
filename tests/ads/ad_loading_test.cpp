// AdController2's loading side: the start-date gate, the interstitial waterfall with its callback
// variants and the test unit, the six event log lines, the banner waterfall and its log lines,
// with the simulated network driven unit by unit.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "weapons/core/weapon_fixture.h"

namespace rd::weapontest {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kStartDate = 19572 * kDay;  // 3 August 2023, 00:00 on the phone's clock

class AdLoadingTest : public WeaponFixture {
protected:
    /// Every unit id authored as its own field name, so the trace reads like the waterfall.
    static json unitIds() {
        json j = json::object();
        for (const char* f : {"AndroidAdmobBannerID_1", "AndroidAdmobBannerID_2", "AndroidAdmobBannerID_1a",
                              "AndroidAdmobBannerID_2a", "AndroidAdmobBannerID_3", "AndroidAdmobFSID",
                              "AndroidAdmobFSID_2", "AndroidAdmobFSID_3"})
            j[f] = f;
        return j;
    }
    /// The launch scene on a phone whose clock reads `clock`, then its first frame.
    void start(std::int64_t clock = kStartDate + 10 * kDay, json overrides = json::object()) {
        json o = unitIds();
        o.merge_patch(overrides);
        engine().app().setLocalClockStart(clock);
        ASSERT_NO_FATAL_FAILURE(loadLaunch(o));
        runFrames(1);
    }
    AdController2* ctrl() const { return AdController2::instance; }
    void answer(const std::string& unit, AdBehaviour::Answer a, double latency = 1.0) {
        engine().ads().setUnit(unit, a, latency);
    }
    std::vector<std::string> units(std::string_view op) const {
        std::vector<std::string> out;
        for (const json& e : ads(op)) out.push_back(e["unit"]);
        return out;
    }
    int linesEqual(const std::string& text) {
        int n = 0;
        for (const auto& l : engine().log().lines()) n += l.text == text;
        return n;
    }
};

class AdDateGateTest : public AdLoadingTest, public ::testing::WithParamInterface<std::pair<std::int64_t, bool>> {};

TEST_P(AdDateGateTest, RequestsTheInterstitialOnlyWhenTheClockIsLaterThanTheStartDate) {
    const auto [offset, requested] = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(kStartDate + offset));
    EXPECT_EQ(ads("init").size(), 1u);
    EXPECT_EQ(units("request_interstitial"),
              requested ? std::vector<std::string>{"AndroidAdmobFSID"} : std::vector<std::string>{});
    runFrames(120);
    EXPECT_EQ(ads("request_interstitial").size(), requested ? 1u : 0u);  // and nothing later in the run
}

INSTANTIATE_TEST_SUITE_P(AroundTheDate, AdDateGateTest,
                         ::testing::Values(std::pair<std::int64_t, bool>{-kDay, false},
                                           std::pair<std::int64_t, bool>{0, false},
                                           std::pair<std::int64_t, bool>{1, true}));

TEST_F(AdLoadingTest, AllThreeInterstitialUnitsFailInOrderAndTheWaterfallStops) {
    engine().ads().setBehaviour(AdBehaviour{AdBehaviour::Answer::Fail, 1.0, {}});
    ASSERT_NO_FATAL_FAILURE(start());
    runFrames(60 * 4);
    EXPECT_EQ(units("request_interstitial"),
              (std::vector<std::string>{"AndroidAdmobFSID", "AndroidAdmobFSID_2", "AndroidAdmobFSID_3"}));
    EXPECT_EQ(units("interstitial_failed").size(), 3u);
    // Each next unit is asked for as the previous one's failure arrives, a second apart.
    const auto req = ads("request_interstitial");
    EXPECT_NEAR(req[1]["rt"].get<double>() - req[0]["rt"].get<double>(), 1.0, 1e-9);
    EXPECT_NEAR(req[2]["rt"].get<double>() - req[1]["rt"].get<double>(), 1.0, 1e-9);
    EXPECT_EQ(ctrl()->timesFailed, 3);
    EXPECT_FALSE(ctrl()->isInterstitialLoaded);
    EXPECT_EQ(ctrl()->interstitial, nullptr);
    ctrl()->RequestInterstitial();
    EXPECT_EQ(ads("request_interstitial").size(), 3u);
}

TEST_F(AdLoadingTest, TheSecondUnitFillsAndItsSixEventsWriteTheirLogLines) {
    answer("AndroidAdmobFSID", AdBehaviour::Answer::Fail, 0.5);
    ASSERT_NO_FATAL_FAILURE(start());
    runFrames(60 * 3);
    EXPECT_EQ(units("request_interstitial"), (std::vector<std::string>{"AndroidAdmobFSID", "AndroidAdmobFSID_2"}));
    EXPECT_EQ(ctrl()->timesFailed, 1);
    ASSERT_NE(ctrl()->interstitial, nullptr);
    EXPECT_EQ(ctrl()->interstitial->unitId(), "AndroidAdmobFSID_2");
    EXPECT_TRUE(ctrl()->isAFullScreenAdReady());

    ctrl()->ShowLaunchAd();
    runFrames(1);
    ASSERT_TRUE(engine().ads().clickInterstitial());
    ASSERT_TRUE(engine().ads().closeInterstitial());
    runFrames(1);
    ctrl()->ShowLaunchAd();  // spent: the SDK fails to open it
    runFrames(1);
    std::vector<std::string> logged;
    for (const auto& l : engine().log().lines())
        if (l.text.starts_with("Interstitial ad")) logged.push_back(std::string(l.error ? "E " : "I ").append(l.text));
    const std::string paid = "I Interstitial ad paid " + std::to_string(ads("paid").at(0)["value"].get<std::int64_t>()) + " USD.";
    const std::vector<std::string> expected = {
        "I Interstitial ad full screen content opened.",
        "I Interstitial ad recorded an impression.",
        paid,
        "I Interstitial ad was clicked.",
        "I Interstitial ad full screen content closed.",
        "E Interstitial ad failed to open full screen content with error : The ad has already been shown.",
    };
    EXPECT_EQ(logged, expected);
    EXPECT_FALSE(ctrl()->isAFullScreenAdReady());  // spent for the rest of the run
    runFrames(600);
    EXPECT_EQ(ads("request_interstitial").size(), 2u);
}

TEST_F(AdLoadingTest, TestAdsMakeOneAttemptWithTheTestUnit) {
    engine().ads().setBehaviour(AdBehaviour{AdBehaviour::Answer::Fail, 0.2, {}});
    ASSERT_NO_FATAL_FAILURE(start(kStartDate + kDay, {{"useTestAds", true}}));
    runFrames(120);
    EXPECT_EQ(units("request_interstitial"), std::vector<std::string>{std::string(AdController2::kTestUnit)});
    EXPECT_EQ(std::string(AdController2::kTestUnit), "ca-app-pub-3940256099942544/1033173712");
    EXPECT_EQ(ctrl()->timesFailed, 1);

    // Banners use the same unit, on every retry.
    ctrl()->RequestBanner();
    runFrames(60 * 6);
    EXPECT_EQ(units("request_banner"), std::vector<std::string>(5, std::string(AdController2::kTestUnit)));
    EXPECT_EQ(ctrl()->bannerFailedTimes, 4);
}

TEST_F(AdLoadingTest, BannerFailuresWalkTheTryOrderAndLogEveryFailure) {
    engine().ads().setBehaviour(AdBehaviour{AdBehaviour::Answer::Fail, 0.5, {}});
    ASSERT_NO_FATAL_FAILURE(start(kStartDate - kDay));  // no interstitial: only banners here
    ctrl()->RequestBanner();
    runFrames(60 * 5);
    const std::vector<std::string> tried = {"AndroidAdmobBannerID_1", "AndroidAdmobBannerID_1a", "AndroidAdmobBannerID_2",
                                            "AndroidAdmobBannerID_2a", "AndroidAdmobBannerID_3"};
    EXPECT_EQ(units("request_banner"), tried);
    EXPECT_EQ(units("banner_failed"), tried);
    EXPECT_EQ(ctrl()->bannerFailedTimes, 4);
    EXPECT_EQ(linesEqual("HandleFailedToReceiveAd event received with message: "), 5);
    // Each failed view was destroyed once, by the failure handler; the fifth stays as it is.
    EXPECT_EQ(units("banner_destroy"), (std::vector<std::string>{tried.begin(), tried.end() - 1}));
    // A later request starts where the counter points, not at the first unit.
    ctrl()->RequestBanner();
    EXPECT_EQ(units("request_banner").back(), "AndroidAdmobBannerID_3");
}

TEST_F(AdLoadingTest, ALoadedBannerIsHiddenOnTheCategoryHubOnlyAndTheLoadIsLogged) {
    ASSERT_NO_FATAL_FAILURE(start(kStartDate - kDay));
    ctrl()->RequestBanner();
    runFrames(61);
    EXPECT_EQ(units("banner_loaded"), std::vector<std::string>{"AndroidAdmobBannerID_1"});
    EXPECT_TRUE(ctrl()->bannerView->visible());
    EXPECT_TRUE(engine().ads().bannerShowing());
    EXPECT_EQ(linesEqual("HandleAdLoaded event received"), 1);

    ASSERT_EQ(engine().loadNow("Categories_b"), "");
    ctrl()->RequestBanner();  // the old view goes, a new one loads while the hub is up
    EXPECT_EQ(units("banner_destroy"), std::vector<std::string>{"AndroidAdmobBannerID_1"});
    runFrames(61);
    EXPECT_FALSE(ctrl()->bannerView->visible());
    EXPECT_FALSE(engine().ads().bannerShowing());
    EXPECT_EQ(linesEqual("HandleAdLoaded event received"), 2);
}

TEST_F(AdLoadingTest, ASecondControllerNeitherStartsTheSdkNorRequestsAgain) {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(ads("init").size(), 1u);
    engine().load("Launch");
    runFrames(3);
    EXPECT_EQ(ads("init").size(), 1u);
    EXPECT_EQ(ads("request_interstitial").size(), 1u);
}

// A request made as a frame begins (where a script's `call` acts, before the network's delivery
// point) is stamped with that frame's time: its answer comes its latency later, not a frame early.
TEST_F(AdLoadingTest, ARequestMadeAsAFrameBeginsIsAnsweredItsLatencyLater) {
    ASSERT_NO_FATAL_FAILURE(start(kStartDate - kDay));
    answer("AndroidAdmobBannerID_1", AdBehaviour::Answer::Fill, 0.1);
    answer("AndroidAdmobFSID", AdBehaviour::Answer::Fill, 0.1);
    engine().setFrameStartHook([this] {
        if (engine().time().frameCount() == 60) ctrl()->RequestBanner();
        if (engine().time().frameCount() == 90) ctrl()->RequestInterstitial();
    });
    runFrames(120);
    engine().setFrameStartHook({});
    for (const auto& [request, answered] : {std::pair<const char*, const char*>{"request_banner", "banner_loaded"},
                                            {"request_interstitial", "interstitial_loaded"}}) {
        SCOPED_TRACE(request);
        ASSERT_EQ(ads(request).size(), 1u);
        ASSERT_EQ(ads(answered).size(), 1u);
        EXPECT_NEAR(ads(answered)[0]["rt"].get<double>() - ads(request)[0]["rt"].get<double>(), 0.1, 1e-9);
        EXPECT_EQ(ads(answered)[0]["f"].get<int>() - ads(request)[0]["f"].get<int>(), 6);
    }
}

TEST_F(AdLoadingTest, NoAnswerFromTheNetworkLeavesEverythingWaiting) {
    engine().ads().setBehaviour(AdBehaviour{AdBehaviour::Answer::Never, 1.0, {}});
    ASSERT_NO_FATAL_FAILURE(start());
    ctrl()->RequestBanner();
    runFrames(60 * 30);
    EXPECT_EQ(ads("request_interstitial").size(), 1u);
    EXPECT_EQ(ads("request_banner").size(), 1u);
    EXPECT_EQ(ctrl()->timesFailed, 0);
    EXPECT_EQ(ctrl()->bannerFailedTimes, 0);
    EXPECT_FALSE(ctrl()->isAFullScreenAdReady());
}

}  // namespace
}  // namespace rd::weapontest
