/*
 * The launch screens leave through here; without an ad controller the scene still loads and the
 * banner step is skipped.
 */
#include "launch/LaunchExit.h"

#include "ads/AdController2.h"
#include "platform/scenes.h"

namespace rd {

void leaveLaunchScreen(Scenes& scenes, const std::string& nextScene) {
    scenes.load(nextScene);
    if (AdController2* ads = AdController2::instance) {
        ads->RequestBanner();
        ads->HideBanner();
    }
}

}  // namespace rd
