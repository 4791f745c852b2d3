/*
 * Builds and shows the consent dialog as a routine, checks once per frame whether it is still
 * open, and then saves the answer.
 */
#include "menus/ConsentPrompt.h"

#include "common/settings_keys.h"
#include "platform/consent.h"
#include "platform/settings.h"

namespace rd::menu {

// The strings are taken by value so that they survive the waits. owner is only a reference and has
// to outlive the routine, which uses it again after the dialog closes.
Routine showConsentDialogAndWait(Component& owner, std::string sectionId, std::string privacyLink) {
    Consent& consent = owner.consent();
    std::shared_ptr<ConsentDialog> dialog = consent.createDialog();
    dialog->addSection(
        sectionId, "Ads Personalization",
        "When enabled, you'll see ads that are more relevant to you. Otherwise, you will still "
        "receive ads, but they will no longer be tailored toward you.",
        true);
    dialog->addPrivacyLinks(
        {std::string(kAdNetworkPrivacyUrl), std::string(kEnginePrivacyUrl), privacyLink});
    consent.show(dialog);
    while (dialog->isShowing()) co_await nextFrame();
    owner.settings().setInt(keys::kAdConsent,
                            consent.state(sectionId) == ConsentState::Yes ? 1 : 0);
}

}  // namespace rd::menu
