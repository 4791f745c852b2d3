/*
 * Decides at start-up whether to wait for an ad, then lets a repeating call drive the wait. That
 * call either counts up and returns, or ends the wait and starts the coroutine that reveals the
 * play button. The stored time is read at the start and rewritten when the wait ends, whether or
 * not an ad was found.
 */
#include "launch/SplashScript.h"

#include <cstdint>

#include "ads/AdController2.h"
#include "launch/LaunchExit.h"
#include "launch/LaunchClock.h"
#include "platform/app.h"
#include "platform/display.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/time.h"

namespace rd {

void SplashScript::describe(ClassBuilder<SplashScript>& c) {
    c.field("LoadingCircle", &SplashScript::LoadingCircle)
        .field("minutesBetweenLaunchAds", &SplashScript::minutesBetweenLaunchAds)
        .field("playButton", &SplashScript::playButton)
        .field("showLaunchAds", &SplashScript::showLaunchAds)
        .method("CanShowAnAd", &SplashScript::CanShowAnAd)
        .method("CheckIfInterstitialIsReady", &SplashScript::CheckIfInterstitialIsReady)
        .method("StartTheNextScene", &SplashScript::StartTheNextScene)
        .routine("ActivatePlayButton", &SplashScript::ActivatePlayButton);
}

void SplashScript::onCreate() {
    time().setTargetFrameRate(60);
    if (playButton) playButton->setActive(false);
    display().setSleepTimeout(Display::kNeverSleep);
    timesChecked = 0;
}

void SplashScript::onStart() {
    const int stored = settings().getInt("LastLaunchAdTime", 0);
    // 64-bit: a stored value from far away must not overflow the difference.
    const std::int64_t since = std::int64_t{Time()} - stored;
    // Zero stands for nothing stored. With the default of 1 minute, 60 s since the last wait still
    // skips the ad and 61 s makes it due.
    if (stored != 0 && since <= std::int64_t{minutesBetweenLaunchAds} * 60) {
        StartTheNextScene();
        return;
    }
    CanShowAnAd();
}

void SplashScript::CanShowAnAd() {
    AdController2* ads = AdController2::instance;
    if (!ads || ads->areAdsDisabled) {
        StartTheNextScene();
        return;
    }
    // The call is made by name, so this text must match the method name registered in describe().
    callRepeating("CheckIfInterstitialIsReady", 1.0f, 1.0f);
}

void SplashScript::CheckIfInterstitialIsReady() {
    AdController2* ads = AdController2::instance;
    if (ads && ads->isAFullScreenAdReady()) {
        stopWaiting();
        ads->ShowLaunchAd();
    } else if (timesChecked <= timeToWait) {
        ++timesChecked;
        return;
    } else {
        stopWaiting();
    }
    // Reached only when the wait has ended, since the counting branch returns before it.
    startRoutine(ActivatePlayButton());
}

void SplashScript::stopWaiting() {
    // Without this the repeating check would go on firing and could show another ad or start the
    // button routine again.
    cancelCalls();
    if (LoadingCircle) LoadingCircle->gameObject().setActive(false);
    // Giving up stores the time too, so a relaunch within the interval goes straight on instead of
    // waiting again.
    settings().setInt("LastLaunchAdTime", Time());
}

Routine SplashScript::ActivatePlayButton() {
    co_await seconds(0.5f);
    if (playButton) playButton->setActive(true);
}

void SplashScript::StartTheNextScene() {
    if (leaving_) return;
    leaving_ = true;
    leaveLaunchScreen(scenes(), nextScene);
}

int SplashScript::Time() const { return secondsSinceLaunchEpoch(app().utcNow()); }

}  // namespace rd
