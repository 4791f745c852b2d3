// MainMenu: the screen of "MainMenu". Eleven weapon buttons, each loading its weapon's scene
// by build index in the background while the progress bar fills, and the privacy button.
//
// Idle until a weapon button starts a load; from then on every weapon button is ignored. A load
// the engine refuses (a scene of the build list whose file is missing or damaged) puts the
// screen back to idle, so the player can pick another weapon: the engine has logged why.
#pragma once

#include <memory>
#include <string>

#include "platform/audio.h"
#include "platform/framework.h"
#include "platform/scenes.h"
#include "platform/ui.h"

namespace rd {

class MainMenu : public Component {
public:
    static constexpr std::string_view kClassName = "MainMenu";
    static void describe(ClassBuilder<MainMenu>& c);

    // Authored.
    Slider* sliderBar = nullptr;
    AudioClip* clickSound = nullptr;
    AudioSource* MainMenuAudioSource = nullptr;
    std::string privacyPolicyUrl;

    void onStart() override;

    void Load9MMwArmsScene() { LoadWeapon(2); }
    void LoadCQ16() { LoadWeapon(3); }
    void LoadShotGun() { LoadWeapon(4); }
    void LoadSMG() { LoadWeapon(5); }
    void LoadHMG() { LoadWeapon(6); }
    void LoadMiniGun() { LoadWeapon(7); }
    void Loadm64C() { LoadWeapon(8); }
    void LoadSniper() { LoadWeapon(9); }
    void LoadRevolver() { LoadWeapon(10); }
    void LoadAK47() { LoadWeapon(11); }
    void LoadPDR() { LoadWeapon(12); }
    void ShowPrivacyPolicy();

    bool loading() const { return loadScene; }

private:
    void LoadWeapon(int buildIndex);
    Routine LoadNewScene(int scene);

    bool loadScene = false;
};

}  // namespace rd
