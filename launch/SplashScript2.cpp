/*
 * Puts a date gate in front of a timed wait for an ad. Start-up settles the gate and the interval,
 * then either leaves or starts a repeating check. The check has three ways out: leaving after
 * repeated ad failures, asking for an ad, or giving up; the last two lead to the play button. The
 * date latch and the time of the last wait live in the settings, so they carry over between runs.
 */
#include "launch/SplashScript2.h"

#include "ads/AdController2.h"
#include "launch/LaunchExit.h"
#include "launch/LaunchClock.h"
#include "platform/app.h"
#include "platform/display.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/time.h"

namespace rd {

bool DateChecker::HasDatePassed(std::int64_t specifiedDate, Settings& settings, const App& app) {
    // The latch is consulted before the clock, so setting the device back to an earlier date does
    // not close the gate again.
    if (settings.hasKey("DateHasPassed") && settings.getInt("DateHasPassed") == 1) return true;
    // The comparison is strict: at exactly specifiedDate the date has not yet passed.
    if (app.localNow() > static_cast<double>(specifiedDate)) {
        settings.setInt("DateHasPassed", 1);
        settings.save();
        return true;
    }
    return false;
}

void SplashScript2::describe(ClassBuilder<SplashScript2>& c) {
    c.field("LoadingCircle", &SplashScript2::LoadingCircle)
        .field("AndroidAdmobFSID", &SplashScript2::AndroidAdmobFSID)
        .field("AndroidAdmobFSID_3", &SplashScript2::AndroidAdmobFSID_3)
        .field("minutesBetweenLaunchAds", &SplashScript2::minutesBetweenLaunchAds)
        .field("playButton", &SplashScript2::playButton)
        .field("showLaunchAds", &SplashScript2::showLaunchAds)
        .method("CanShowAnAd", &SplashScript2::CanShowAnAd)
        .method("CheckIfInterstitialIsReady", &SplashScript2::CheckIfInterstitialIsReady)
        .method("ShowAnAd", &SplashScript2::ShowAnAd)
        .method("StartTheNextScene", &SplashScript2::StartTheNextScene)
        .routine("ActivatePlayButton", &SplashScript2::ActivatePlayButton);
}

void SplashScript2::onCreate() {
    time().setTargetFrameRate(60);
    if (playButton) playButton->setActive(false);
    display().setSleepTimeout(Display::kNeverSleep);
    timesChecked = 0;
}

void SplashScript2::onStart() {
    // The date is checked first, whatever showLaunchAds says: it latches either way.
    const bool datePassed = DateChecker::HasDatePassed(kDateCheckerDate, settings(), app());
    if (datePassed && showLaunchAds) {
        const int stored = settings().getInt("LastLaunchAdTime", 0);
        const std::int64_t since = std::int64_t{Time()} - stored;  // 64-bit: no overflow
        // With the default of 90 minutes, 5400 s since the last wait still skips the ad and 5401 s
        // makes it due.
        if (stored == 0 || since > std::int64_t{minutesBetweenLaunchAds} * 60) CanShowAnAd();
        else StartTheNextScene();
        return;
    }
    StartTheNextScene();
}

void SplashScript2::CanShowAnAd() {
    AdController2* ads = AdController2::instance;
    // Checked before any polling starts, so a player with ads disabled does not sit through the
    // wait.
    if (!ads || ads->areAdsDisabled) {
        StartTheNextScene();
        return;
    }
    callRepeating("CheckIfInterstitialIsReady", 0.5f, 0.5f);
}

void SplashScript2::CheckIfInterstitialIsReady() {
    AdController2* ads = AdController2::instance;
    // Tested ahead of readiness, so three failures end the wait even when an ad is ready. The play
    // button is not needed on this path because the scene changes by itself.
    if (ads && ads->timesFailed >= 3) {
        stopWaiting();
        StartTheNextScene();
        return;
    }
    if (ads && ads->isAFullScreenAdReady() && !isShowingAnAd) {
        stopWaiting();
        // The wait is already over here: the paced request may show nothing, yet the play button
        // still follows and no further check runs.
        ShowAnAd();
    } else if (timesChecked <= timeToWait) {
        ++timesChecked;
        return;
    } else {
        stopWaiting();
    }
    startRoutine(ActivatePlayButton());
}

void SplashScript2::stopWaiting() {
    // Cancelling comes first on all three ways out, so no later check can act on a screen that is
    // leaving or already offering its button.
    cancelCalls();
    if (LoadingCircle) LoadingCircle->gameObject().setActive(false);
    // Written after failures and time-outs as well, so the interval runs from the last wait and
    // not from the last ad seen.
    settings().setInt("LastLaunchAdTime", Time());
}

void SplashScript2::ShowAnAd() {
    // Set even without a controller; the readiness check reads it to avoid a second request.
    isShowingAnAd = true;
    if (AdController2::instance) AdController2::instance->ShowInterstitial();
}

Routine SplashScript2::ActivatePlayButton() {
    co_await seconds(0.25f);
    if (playButton) playButton->setActive(true);
}

void SplashScript2::StartTheNextScene() {
    if (leaving_) return;
    leaving_ = true;
    leaveLaunchScreen(scenes(), nextScene);
}

int SplashScript2::Time() const { return secondsSinceLaunchEpoch(app().utcNow()); }

}  // namespace rd
