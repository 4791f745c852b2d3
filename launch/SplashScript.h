// SplashScript: a launch screen variant. A launch ad is due when nothing is stored under
// "LastLaunchAdTime" or more than `minutesBetweenLaunchAds` minutes have passed since it was
// stored (seconds of Time()). While due it checks once a second, first after 1 s, whether the
// ad controller's interstitial is ready, shows it unpaced, and after `timeToWait` + 2 checks
// without one gives up; either way the play button shows 0.5 s later and the player goes on.
// No date gate, no master switch; without an ad controller, or with its ads disabled, it goes
// on to `nextScene` at once.
#pragma once

#include <string>

#include "platform/framework.h"

namespace rd {

class SplashScript : public Component {
public:
    static constexpr std::string_view kClassName = "SplashScript";
    static void describe(ClassBuilder<SplashScript>& c);

    Transform* LoadingCircle = nullptr;  // authored
    int timesChecked = 0;
    std::string nextScene = "Categories_b";
    int timeToWait = 15;
    int minutesBetweenLaunchAds = 1;   // authored
    GameObject* playButton = nullptr;  // authored
    bool showLaunchAds = true;         // authored; this variant does not read it

    void onCreate() override;
    void onStart() override;

    void CanShowAnAd();
    /// One readiness check; runs as the repeating delayed call "CheckIfInterstitialIsReady".
    void CheckIfInterstitialIsReady();
    Routine ActivatePlayButton();
    /// Loads `nextScene`, then requests the banner and hides it. Once only, like SplashScreen.
    void StartTheNextScene();
    /// Whole seconds since 1 January 1970, 08:00 UTC (launch/LaunchClock.h).
    int Time() const;

private:
    /// Ends the waiting: no more checks, the indicator hidden, the moment stored.
    void stopWaiting();
    bool leaving_ = false;
};

}  // namespace rd
