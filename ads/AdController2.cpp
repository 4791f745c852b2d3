/*
 * Loads and shows the banner and the interstitial, moving to another ad unit when a load fails.
 * onCreate() settles which controller is the instance, onStart() initialises the SDK and may
 * request the interstitial, and onUpdate() runs down the timer that ShowInterstitial() checks. A
 * failed load returns through a callback that raises a counter and may request again, so
 * timesFailed and bannerFailedTimes are the positions in the two waterfalls, and nothing here
 * resets them.
 */
#include "ads/AdController2.h"

#include "platform/app.h"
#include "platform/scenes.h"
#include "platform/time.h"

namespace rd {

AdController2* AdController2::instance = nullptr;
std::unique_ptr<AppOpenAdManager> AppOpenAdManager::instance;

// The views point at string literals and a static constant, so they stay valid after the return.
// The last entry is a unit id itself, not a field name.
std::vector<std::string_view> AdController2::unitNames() {
    return {"AndroidAdmobFSID",        "AndroidAdmobFSID_2",      "AndroidAdmobFSID_3",
            "AndroidAdmobBannerID_1",  "AndroidAdmobBannerID_1a", "AndroidAdmobBannerID_2",
            "AndroidAdmobBannerID_2a", "AndroidAdmobBannerID_3",  kTestUnit};
}

void AdController2::describe(ClassBuilder<AdController2>& c) {
    // Fields without an entry, such as usingFullScreenAds and specifiedDate, are not offered to
    // the builder and start with the header's values.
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
        .method("DestroyAd", &AdController2::DestroyAd)
        .method("RequestBanner", &AdController2::RequestBanner)
        .method("RequestInterstitial", &AdController2::RequestInterstitial);
}

void AdController2::onCreate() {
    MakeSingleton();
    // Starts full: with the default of 300, ShowInterstitial() shows nothing in the first 300
    // seconds of scaled time.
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
    // The game never clears the instance; the engine going away must not leave it dangling,
    // nor answers still on their way to it.
    if (instance == this) {
        instance = nullptr;
        // Load callbacks capture a plain this, so a late answer would reach a dead object. The
        // instance check keeps a duplicate's end from cancelling the first controller's requests.
        ads().cancelPending();
    }
}

void AdController2::onStart() {
    // A second controller has destroyed its own object already: the SDK is the first one's.
    if (instance != this) return;
    ads().initialize([] {});
    if (usingFullScreenAds && app().localNow() > static_cast<double>(specifiedDate)) RequestInterstitial();
}

// timesFailed picks the unit: 0, 1 and 2 give the three units in turn, 3 or more gives no request.
// The held ad is dropped first in every case.
void AdController2::RequestInterstitial() {
    if (interstitial) {
        interstitial->Destroy();
        interstitial.reset();
    }
    const AdRequest request = CreateAdRequest();
    std::string unit;
    LoadVariant variant = LoadVariant::A;
    if (useTestAds) {
        unit = kTestUnit;
        variant = LoadVariant::T;
    } else if (timesFailed == 0) {
        unit = AndroidAdmobFSID;
    } else if (timesFailed == 1) {
        unit = AndroidAdmobFSID_2;
    } else if (timesFailed == 2) {
        unit = AndroidAdmobFSID_3;
        variant = LoadVariant::B;
    } else {
        return;  // the waterfall is spent
    }
    // The variant is copied into the callback, so an answer is handled by the unit it was asked
    // of, even if timesFailed has moved on.
    ads().loadInterstitial(unit, request, [this, variant](std::shared_ptr<InterstitialAd> ad, const AdError* error) {
        OnInterstitialLoad(variant, std::move(ad), error);
    });
}

// With three failures in a row, timesFailed goes to 1 and _2 is requested, then to 2 and _3 is
// requested as variant B, then to 3 and the requests stop.
void AdController2::OnInterstitialLoad(LoadVariant variant, std::shared_ptr<InterstitialAd> ad, const AdError* error) {
    if (error) {
        if (variant == LoadVariant::A) {
            // Must rise before the request, which picks its unit from it; otherwise the failed
            // unit would be asked again.
            ++timesFailed;
            RequestInterstitial();
            isInterstitialLoaded = false;
        } else {
            isInterstitialLoaded = false;
            ++timesFailed;
        }
        return;
    }
    if (!ad) return;
    // Copied, not moved: the next line still dereferences ad.
    interstitial = ad;
    RegisterEventHandlers(*ad);
}

void AdController2::RegisterEventHandlers(InterstitialAd& ad) {
    // The handlers capture the log instead of the controller, so the log is what must outlive the
    // ad.
    Log* log = &this->log();
    ad.onPaid = [log](const AdValue& v) {
        log->info("Interstitial ad paid " + std::to_string(v.value) + " " + v.currencyCode + ".");
    };
    ad.onImpression = [log] { log->info("Interstitial ad recorded an impression."); };
    ad.onClicked = [log] { log->info("Interstitial ad was clicked."); };
    ad.onOpened = [log] { log->info("Interstitial ad full screen content opened."); };
    ad.onClosed = [log] { log->info("Interstitial ad full screen content closed."); };
    ad.onShowFailed = [log](const AdError& e) {
        log->error("Interstitial ad failed to open full screen content with error : " + e.message);
    };
}

void AdController2::RequestBanner() {
    // On a retry HandleAdFailedToLoad() has already destroyed the view, hence the second test.
    if (bannerView && !bannerView->destroyed()) bannerView->Destroy();
    const AdSize size = ads().fullWidthAdaptiveSize();
    std::string unit;
    if (useTestAds) unit = kTestUnit;
    else if (bannerFailedTimes == 0) unit = AndroidAdmobBannerID_1;
    else if (bannerFailedTimes == 1) unit = AndroidAdmobBannerID_1a;
    else if (bannerFailedTimes == 2) unit = AndroidAdmobBannerID_2;
    else if (bannerFailedTimes == 3) unit = AndroidAdmobBannerID_2a;
    else unit = AndroidAdmobBannerID_3;
    bannerView = ads().createBanner(unit, size, AdPosition::Bottom);
    bannerView->onLoaded = [this] { HandleAdLoaded(); };
    bannerView->onLoadFailed = [this](const AdError& e) { HandleAdFailedToLoad(e); };
    // Comes last, so both callbacks are in place before an answer can arrive.
    bannerView->Load(CreateAdRequest());
}

void AdController2::HandleAdLoaded() {
    // The answer may come after a scene change, so the scene is read now and not at the request.
    if (scenes().activeName() == "Categories_b" && bannerView) bannerView->Hide();
    log().info("HandleAdLoaded event received");
}

void AdController2::HandleAdFailedToLoad(const AdError&) {
    // Counts 0 to 3 each move on by one unit. At 4 the last unit has failed and the retries end,
    // so starting from 0 there are at most five requests.
    if (bannerFailedTimes <= 3) {
        ++bannerFailedTimes;
        if (bannerView) bannerView->Destroy();
        RequestBanner();
    }
    log().info("HandleFailedToReceiveAd event received with message: ");
}

AdRequest AdController2::CreateAdRequest() { return ads().newRequest(); }

void AdController2::ShowBanner() {
    if (bannerView) bannerView->Show();
}

void AdController2::HideBanner() {
    if (bannerView) bannerView->Hide();
}

void AdController2::ShowInterstitial() {
    if (interstitial && interstitial->CanShowAd() && timer < 0.0f) {
        interstitial->Show();
        // Only an actual show restarts the wait; a refused call leaves the timer as it was.
        timer = secsBetweenAds;
    }
}

// Neither reads nor restarts the pacing timer, so a launch ad does not postpone the next paced
// interstitial.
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
