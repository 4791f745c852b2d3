// AdController2: the one owner of the game's ads (banner view and interstitial). The first
// controller created becomes `instance` and survives every scene load; a later one (the launch
// scene loaded again) destroys its own object. Screens test `instance` before every use.
//
// The loading side: the SDK is initialised before the first frame and, once `specifiedDate` has
// passed, the interstitial is requested down its waterfall (AndroidAdmobFSID, _2, _3, each at
// most once). The banner is requested when the launch screen leaves, down its own waterfall
// (_1, _1a, _2, _2a, _3). Every SDK callback arrives on the main thread (platform/ads.h).
//
// AppOpenAdManager: the app-open ad companion; no app-open ad is ever loaded, so
// ShowAdIfAvailable() has nothing to show.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads.h"
#include "platform/framework.h"

namespace rd {

class AdController2 : public Component {
public:
    static constexpr std::string_view kClassName = "AdController2";
    static void describe(ClassBuilder<AdController2>& c);

    /// The live controller, or null.
    static AdController2* instance;

    std::shared_ptr<BannerView> bannerView;
    std::shared_ptr<InterstitialAd> interstitial;

    // Authored ad unit ids (the loading side reads them).
    std::string PutAppIDInAndroidManifest;
    std::string AndroidAdmobBannerID_1, AndroidAdmobBannerID_2, AndroidAdmobBannerID_1a,
        AndroidAdmobBannerID_2a, AndroidAdmobBannerID_3;
    std::string AndroidAdmobFSID, AndroidAdmobFSID_2, AndroidAdmobFSID_3;
    std::string AndroidAdmobRewardedID, iOSAppID, iOSAdmobBannerID, iOSAdmobFSID, iOSAdmobFSID_2,
        iOSAdmobFSID_3, iOSAdmobRewardedID;

    float secsBetweenAds = 300.0f;
    bool useTestAds = false;
    bool enableBanners = false;
    bool enableRewarded = false;
    bool usingFullScreenAds = true;
    bool usingBetweenLevels = false;
    int rewardAmount = 11;
    bool rewardCoins = false;
    int timesFailed = 0;
    int bannerFailedTimes = 0;
    bool isInterstitialLoaded = false;
    bool isRewardedLoaded = false;
    /// Pacing timer: seconds of scaled time until a between-screen interstitial may show.
    float timer = 0.0f;
    bool areAdsDisabled = false;
    bool takingScreenshots = false;
    /// Local date-time (seconds since 1970, wall clock) after which interstitials are requested.
    std::int64_t specifiedDate = 1691020800;  // 3 August 2023, 00:00

    /// The ad network's published test unit, used for every request when `useTestAds` is set.
    static constexpr std::string_view kTestUnit = "ca-app-pub-3940256099942544/1033173712";
    /// The names of the unit id fields that the waterfalls read, and the test unit: what the
    /// launch scenes author as unit ids, and what `--ads fail:UNIT` accepts.
    static std::vector<std::string_view> unitNames();

    void onCreate() override;
    void onStart() override;
    void onUpdate() override;
    void onDestroy() override;

    void MakeSingleton();
    void ShowBanner();
    void HideBanner();
    void ShowInterstitial();
    void ShowLaunchAd();
    bool isAFullScreenAdReady() const;
    int numberOfTimesFailed() const { return timesFailed; }
    void DestroyAd();

    // Loading.
    /// One step of the interstitial waterfall.
    void RequestInterstitial();
    /// Hooks the six events of a loaded interstitial to their log lines.
    void RegisterEventHandlers(InterstitialAd& ad);
    /// One step of the banner waterfall; the launch screens call it as they leave.
    void RequestBanner();
    void HandleAdLoaded();
    void HandleAdFailedToLoad(const AdError& error);
    AdRequest CreateAdRequest();

private:
    /// How a load answer is handled, fixed when the request is made: A for the first two
    /// units (a failure tries the next at once), B for the third and T for the test unit.
    enum class LoadVariant { A, B, T };
    void OnInterstitialLoad(LoadVariant variant, std::shared_ptr<InterstitialAd> ad, const AdError* error);
};

class AppOpenAdManager {
public:
    /// The one manager, made on first use.
    static AppOpenAdManager* Instance();
    /// No app-open ad is ever loaded: nothing to show. Only counts the requests.
    void ShowAdIfAvailable() { ++requests_; }
    /// How many times ShowAdIfAvailable() was asked (a screen's resume step; tests read it).
    int requests() const { return requests_; }

private:
    static std::unique_ptr<AppOpenAdManager> instance;
    int requests_ = 0;
};

}  // namespace rd
