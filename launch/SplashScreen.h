// SplashScreen: the launch screen. Decides before its first frame whether a launch ad is due
// (not before `specifiedDate`, and at least `checkIntervalMinutes` after the stored "LastLaunch"
// moment); if so it polls the ad controller every `checkIntervalSeconds` for up to
// `checkTimeInSeconds` of game time, shows the interstitial as the launch ad and offers the play
// button 0.25 s later. Otherwise, after a failed waterfall or on a time-out, it goes on to
// `nextScene` by itself. Leaving always goes through LoadMainMenu(), which asks the ad
// controller for the first banner of the run and hides it at once.
//
// "LastLaunch" is written (as ISO 8601 local time, see launch/LaunchClock.h) only when the
// interstitial waterfall failed during polling and when the application quits on this screen.
#pragma once

#include <cstdint>
#include <string>

#include "launch/LaunchClock.h"
#include "platform/framework.h"

namespace rd {

class SplashScreen : public Component {
public:
    static constexpr std::string_view kClassName = "SplashScreen";
    static void describe(ClassBuilder<SplashScreen>& c);

    /// Local wall-clock seconds since 1970: no launch ad before this moment.
    std::int64_t specifiedDate = kLaunchAdStartDate;
    float checkIntervalMinutes = 60.0f;
    float checkTimeInSeconds = 15.0f;
    float checkIntervalSeconds = 0.5f;
    Transform* LoadingCircle = nullptr;  // authored
    std::string nextScene = "Categories_b";
    GameObject* playButton = nullptr;  // authored
    bool showLaunchAds = true;         // authored
    bool isShowingAnAd = false;

    void onCreate() override;
    void onStart() override;
    void onQuit() override;

    Routine CheckConditionLoop();
    bool CheckCondition() const;
    bool CheckIfFailed() const;
    void DoSomething();
    void ShowAnAd();
    Routine ActivatePlayButton();
    /// Loads `nextScene`, then requests the banner and hides it. Once: a second call (a second
    /// tap of the play button while the scene loads) does nothing.
    void LoadMainMenu();

private:
    void writeLastLaunch();
    bool leaving_ = false;
};

}  // namespace rd
