// Categories: the hub of "Categories". Three category buttons open the weapon lists in the
// background while the progress bar fills; the privacy button shows the consent dialog.
// Opening the hub resets "ScrollPos" to 0, so the list opened next starts at its first weapon.
//
// A load the engine refuses puts the hub back to idle, buttons shown: the engine has logged why.
// Leaving the scene with the consent dialog on screen dismisses it (nothing is answered).
#pragma once

#include <memory>
#include <string>

#include "platform/audio.h"
#include "platform/framework.h"
#include "platform/ui.h"

namespace rd {

class Categories : public Component {
public:
    static constexpr std::string_view kClassName = "Categories";
    static void describe(ClassBuilder<Categories>& c);

    // Authored.
    Slider* sliderBar = nullptr;
    Transform* ButtonContainer = nullptr;
    /// Shown by the other hub while a weapon loads; this one leaves it alone.
    Transform* LoadingCircle = nullptr;
    AudioClip* clickSound = nullptr;
    AudioSource* MainMenuAudioSource = nullptr;
    std::string privacyLink = "https://rangeday.example/privacy";

    void onStart() override;
    void onDestroy() override;

    void LoadCategoryPistols();
    void LoadCategoryLight();
    void LoadCategoryHeavy();
    void ShowPrivacyPolicy();

    bool loading() const { return loadScene; }

private:
    void LoadCategory(std::string_view scene);
    Routine LoadNewScene(std::string scene);
    Routine ShowGDPRConsentDialogAndWait();

    static constexpr std::string_view ADS_PERSONALIZATION_CONSENT = "Ads";
    bool loadScene = false;
};

}  // namespace rd
