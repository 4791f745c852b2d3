// SplashScript2: a launch screen variant. Only after the date of DateChecker (latched under
// "DateHasPassed") and with `showLaunchAds` set is a launch ad due, when nothing is stored under
// "LastLaunchAdTime" or more than `minutesBetweenLaunchAds` minutes have passed. While due it
// checks every 0.5 s, first after 0.5 s: a spent interstitial waterfall sends it on to
// `nextScene`; a ready interstitial is asked for through the paced ShowInterstitial() (so with
// the default pacing nothing shows at launch); after `timeToWait` + 2 checks without one it gives
// up. Unless it went on, the play button shows 0.25 s later.
//
// DateChecker: whether a date has passed, remembered for good once it has.
#pragma once

#include <cstdint>
#include <string>

#include "platform/framework.h"

namespace rd {

class App;
class Settings;

class DateChecker {
public:
    /// True when "DateHasPassed" holds 1, or when the local clock is later than `specifiedDate`
    /// (then "DateHasPassed" = 1 is stored and saved). Later clock changes do not undo it.
    static bool HasDatePassed(std::int64_t specifiedDate, Settings& settings, const App& app);
};

class SplashScript2 : public Component {
public:
    static constexpr std::string_view kClassName = "SplashScript2";
    static void describe(ClassBuilder<SplashScript2>& c);

    Transform* LoadingCircle = nullptr;  // authored
    int timesChecked = 0;
    std::string nextScene = "Categories_b";
    std::string AndroidAdmobFSID, AndroidAdmobFSID_3;  // authored; the ad controller's own are used
    int timeToWait = 30;
    int minutesBetweenLaunchAds = 90;  // authored
    GameObject* playButton = nullptr;  // authored
    bool showLaunchAds = true;         // authored
    bool isShowingAnAd = false;

    void onCreate() override;
    void onStart() override;

    void CanShowAnAd();
    /// One readiness check; runs as the repeating delayed call "CheckIfInterstitialIsReady".
    void CheckIfInterstitialIsReady();
    void ShowAnAd();
    Routine ActivatePlayButton();
    /// Loads `nextScene`, then requests the banner and hides it. Once only, like SplashScreen.
    void StartTheNextScene();
    /// Whole seconds since 1 January 1970, 08:00 UTC (launch/LaunchClock.h).
    int Time() const;

private:
    void stopWaiting();
    bool leaving_ = false;
};

}  // namespace rd
