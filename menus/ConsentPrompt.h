// The ads-personalisation consent dialog both hubs open from their privacy button: one section
// "Ads" with its toggle on, three privacy links, and the answer copied under "AdConsent" once
// the player closes it. The copy is read by nothing; the consent service keeps its own.
#pragma once

#include <string>

#include "platform/framework.h"

namespace rd::menu {

/// Address of the ad network's privacy-policy page (a placeholder).
inline constexpr std::string_view kAdNetworkPrivacyUrl = "https://ads.rangeday.example/privacy";
/// Address of the game engine maker's privacy-policy page (a placeholder).
inline constexpr std::string_view kEnginePrivacyUrl = "https://engine.rangeday.example/privacy";

/// The routine `ShowGDPRConsentDialogAndWait` of a hub: shows the dialog, waits until it is
/// closed, stores 1 under "AdConsent" for a yes, else 0. `owner` is the hub.
Routine showConsentDialogAndWait(Component& owner, std::string sectionId, std::string privacyLink);

}  // namespace rd::menu
