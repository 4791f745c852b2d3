// CategoryHeavy: the list of heavy weapons. A tap on a weapon remembers its position under
// "ScrollPos", clicks and loads the weapon's scene by name in the background while the progress bar
// fills; opening the list again places the remembered weapon in view at once. The back key and
// GoBack return to the hub "Categories" whatever the state.
//
// A tap during a load still writes "ScrollPos" (and loads nothing): the position is
// stored before the load test.
//
// The frame all three lists share (the load, SnapTo, GoBack, the privacy page) is WeaponList.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "menus/WeaponList.h"
#include "platform/audio.h"
#include "platform/framework.h"
#include "platform/scroll.h"
#include "platform/ui.h"

namespace rd {

class CategoryHeavy : public Component {
public:
    static constexpr std::string_view kClassName = "CategoryHeavy";
    static void describe(ClassBuilder<CategoryHeavy>& c);

    // Authored.
    Slider* sliderBar = nullptr;
    Transform* ButtonContainer = nullptr;
    AudioClip* clickSound = nullptr;
    AudioSource* MainMenuAudioSource = nullptr;
    ScrollRect* scrollRect = nullptr;
    Transform* contentPanel = nullptr;
    /// One anchor per weapon, position 1 at index 0.
    std::vector<Transform*> theTargets;
    std::string privacyPolicyUrl;

    void onStart() override;
    void onUpdate() override;

    void LoadHMG() { LoadWeapon(1, "HMG"); }
    void LoadMiniGun() { LoadWeapon(2, "Minigun"); }
    void LoadThumper() { LoadWeapon(3, "Thumper"); }
    void Load12Gauge() { LoadWeapon(4, "12GaugeSG"); }
    void LoadShotGun() { LoadWeapon(5, "ShotGun"); }
    void GoBack() { list_.GoBack(); }
    void ShowPrivacyPolicy() { list_.ShowPrivacyPolicy(); }
    /// Places `target` at the scroll view's origin at once.
    void SnapTo(Transform* target) { list_.SnapTo(target); }

    bool loading() const { return loadScene; }

private:
    void LoadWeapon(int position, std::string scene);
    void SaveScrollPos(int position) { list_.SaveScrollPos(position); }
    Routine LoadNewScene(std::string scene) { return list_.LoadNewScene(std::move(scene)); }

    bool loadScene = false;
    // Declared after the fields it is bound to.
    WeaponList list_{*this,
                     {.sliderBar = sliderBar,
                      .ButtonContainer = ButtonContainer,
                      .clickSound = clickSound,
                      .MainMenuAudioSource = MainMenuAudioSource,
                      .scrollRect = scrollRect,
                      .contentPanel = contentPanel,
                      .theTargets = theTargets,
                      .privacyPolicyUrl = privacyPolicyUrl,
                      .loadScene = loadScene}};
};

}  // namespace rd
