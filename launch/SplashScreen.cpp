/*
 * Runs a one-way sequence from start-up to the next scene. The start step either leaves at once or
 * hands over to a polling coroutine, which ends by leaving or by showing an ad and revealing the
 * play button. Two flags hold the state: one keeps the ad from being shown twice, the other keeps
 * the scene from being loaded twice. The ad controller is looked up afresh at each use, because it
 * may be absent.
 */
#include "launch/SplashScreen.h"

#include <cmath>
#include <limits>

#include "ads/AdController2.h"
#include "engine/base/quote.h"
#include "launch/LaunchExit.h"
#include "platform/app.h"
#include "platform/display.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/time.h"

namespace rd {

void SplashScreen::describe(ClassBuilder<SplashScreen>& c) {
    c.field("LoadingCircle", &SplashScreen::LoadingCircle)
        .field("playButton", &SplashScreen::playButton)
        .field("showLaunchAds", &SplashScreen::showLaunchAds)
        .method("LoadMainMenu", &SplashScreen::LoadMainMenu)
        .method("DoSomething", &SplashScreen::DoSomething)
        .method("ShowAnAd", &SplashScreen::ShowAnAd)
        .routine("CheckConditionLoop", &SplashScreen::CheckConditionLoop)
        .routine("ActivatePlayButton", &SplashScreen::ActivatePlayButton);
}

void SplashScreen::onCreate() {
    time().setTargetFrameRate(60);
    if (playButton) playButton->setActive(false);
    display().setSleepTimeout(Display::kNeverSleep);
}

void SplashScreen::onStart() {
    if (!showLaunchAds) {
        LoadMainMenu();
        return;
    }
    // Local time is used throughout because both the start date and the stored text are local
    // wall-clock readings.
    const double now = app().localNow();
    if (now < static_cast<double>(specifiedDate)) {
        LoadMainMenu();
        return;
    }
    // Never launched (or a stored text that cannot be read): the earliest moment there is.
    double lastLaunch = -std::numeric_limits<double>::infinity();
    const std::string stored = settings().getString("LastLaunch");
    if (!stored.empty()) {
        if (auto parsed = parseLocalMoment(stored)) lastLaunch = static_cast<double>(*parsed);
        else log().info("LastLaunch " + quote(stored) + " is not a date-time; counted as never");
    }
    // With no stored moment this is plus infinity, so the interval test below cannot hold. A
    // launch stored 1800 s ago gives 30, which is under the default 60, and the screen moves on.
    const double minutes = (now - lastLaunch) / 60.0;
    if (minutes < checkIntervalMinutes) {
        LoadMainMenu();
        return;
    }
    startRoutine(CheckConditionLoop());
}

Routine SplashScreen::CheckConditionLoop() {
    const double endTime = time().gameSeconds() + checkTimeInSeconds;
    while (true) {
        // The deadline is tested before the ad state, so an ad that becomes ready during the last
        // wait is not shown.
        if (time().gameSeconds() >= endTime) {
            LoadMainMenu();  // a time-out stores nothing
            co_return;
        }
        if (!AdController2::instance) {
            LoadMainMenu();  // nothing could ever become ready
            co_return;
        }
        const bool ready = CheckCondition();
        const bool failed = CheckIfFailed();
        // Failure outranks readiness: after a third failed attempt the screen leaves even if an ad
        // is ready.
        if (failed) {
            writeLastLaunch();
            LoadMainMenu();
            co_return;
        }
        if (ready) {
            DoSomething();
            co_return;
        }
        // The first check runs without delay; this wait separates the later ones.
        co_await seconds(checkIntervalSeconds);
    }
}

bool SplashScreen::CheckCondition() const {
    return AdController2::instance && AdController2::instance->isAFullScreenAdReady();
}

bool SplashScreen::CheckIfFailed() const {
    // Becomes true at the third failure, as timesFailed > 2 first holds at 3.
    return AdController2::instance && AdController2::instance->timesFailed > 2;
}

void SplashScreen::DoSomething() {
    if (LoadingCircle) LoadingCircle->gameObject().setActive(false);
    ShowAnAd();
    // The button is offered even if no ad appeared, so the player is not stuck here once polling
    // has ended.
    startRoutine(ActivatePlayButton());
}

void SplashScreen::ShowAnAd() {
    if (isShowingAnAd) return;
    isShowingAnAd = true;
    if (AdController2::instance) AdController2::instance->ShowLaunchAd();
}

Routine SplashScreen::ActivatePlayButton() {
    co_await seconds(0.25f);
    if (playButton) playButton->setActive(true);
}

void SplashScreen::LoadMainMenu() {
    if (leaving_) return;
    // Set before leaving, so a call arriving during the scene load returns at the guard above.
    leaving_ = true;
    leaveLaunchScreen(scenes(), nextScene);
}

void SplashScreen::onQuit() { writeLastLaunch(); }

void SplashScreen::writeLastLaunch() {
    // Rounding down drops the fraction, because the stored format holds whole seconds. The save
    // follows at once since this also runs while the application quits.
    settings().setString("LastLaunch", formatLocalMoment(static_cast<std::int64_t>(std::floor(app().localNow()))));
    settings().save();
}

}  // namespace rd
