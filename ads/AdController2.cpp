#include "ads/AdController2.h"

#include "platform/time.h"

namespace rd {

AdController2* AdController2::instance = nullptr;
std::unique_ptr<AppOpenAdManager> AppOpenAdManager::instance;

void AdController2::describe(ClassBuilder<AdController2>& c) {
    c.field("PutAppIDInAndroidManifest", &AdController2::PutAppIDInAndroidManifest)
        .field("AndroidAdmobBannerID_1", &AdController2::AndroidAdmobBannerID_1)
        .field("AndroidAdmobBannerID_2", &AdController2::AndroidAdmobBannerID_2)
        .field("AndroidAdmobBannerID_1a", &AdController2::AndroidAdmobBannerID_1a)
        .field("AndroidAdmobBannerID_2a", &AdController2::AndroidAdmobBannerID_2a)
        .field("AndroidAdmobBannerID_3", &AdController2::AndroidAdmobBannerID_3)
        .field("AndroidAdmobFSID", &AdController2::AndroidAdmobFSID)
        .field("AndroidAdmobFSID_2", &AdController2::AndroidAdmobFSID_2)
        .field("AndroidAdmobFSID_3", &AdController2::AndroidAdmobFSID_3)
        .field("AndroidAdmobRewardedID", &AdController2::AndroidAdmobRewardedID)
        .field("iOSAppID", &AdController2::iOSAppID)
        .field("iOSAdmobBannerID", &AdController2::iOSAdmobBannerID)
        .field("iOSAdmobFSID", &AdController2::iOSAdmobFSID)
        .field("iOSAdmobFSID_2", &AdController2::iOSAdmobFSID_2)
        .field("iOSAdmobFSID_3", &AdController2::iOSAdmobFSID_3)
        .field("iOSAdmobRewardedID", &AdController2::iOSAdmobRewardedID)
        .field("secsBetweenAds", &AdController2::secsBetweenAds)
        .field("useTestAds", &AdController2::useTestAds)
        .field("enableBanners", &AdController2::enableBanners)
        .field("enableRewarded", &AdController2::enableRewarded)
        .field("rewardAmount", &AdController2::rewardAmount)
        .field("areAdsDisabled", &AdController2::areAdsDisabled)
        .field("takingScreenshots", &AdController2::takingScreenshots)
        .method("ShowBanner", &AdController2::ShowBanner)
        .method("HideBanner", &AdController2::HideBanner)
        .method("ShowInterstitial", &AdController2::ShowInterstitial)
        .method("ShowLaunchAd", &AdController2::ShowLaunchAd)
        .method("DestroyAd", &AdController2::DestroyAd);
}

void AdController2::onCreate() {
    MakeSingleton();
    timer = secsBetweenAds;
}

void AdController2::MakeSingleton() {
    if (instance && instance != this) {
        destroy(&gameObject());
        return;
    }
    instance = this;
    keepAcrossLoads(&gameObject());
}

void AdController2::onUpdate() {
    // Not clamped: the timer stops at the first value at or below zero.
    if (timer > 0.0f) timer -= time().deltaTime();
}

void AdController2::onDestroy() {
    // The game never clears the instance; the engine going away must not leave it dangling.
    if (instance == this) instance = nullptr;
}

void AdController2::ShowBanner() {
    if (bannerView) bannerView->Show();
}

void AdController2::HideBanner() {
    if (bannerView) bannerView->Hide();
}

void AdController2::ShowInterstitial() {
    if (interstitial && interstitial->CanShowAd() && timer < 0.0f) {
        interstitial->Show();
        timer = secsBetweenAds;
    }
}

void AdController2::ShowLaunchAd() {
    // Callers ask isAFullScreenAdReady() first; without an ad there is nothing to show.
    if (interstitial) interstitial->Show();
}

bool AdController2::isAFullScreenAdReady() const { return interstitial && interstitial->CanShowAd(); }

void AdController2::DestroyAd() {
    if (!interstitial) return;
    interstitial->Destroy();
    interstitial.reset();
}

AppOpenAdManager* AppOpenAdManager::Instance() {
    if (!instance) instance = std::make_unique<AppOpenAdManager>();
    return instance.get();
}

}  // namespace rd
