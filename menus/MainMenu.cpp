/*
 * Starts weapon scenes by build index from a menu of tiles and shows the load on a slider.
 * LoadWeapon raises loadScene and starts LoadNewScene, which moves the slider each frame; a failed
 * load clears the flag so that the menu can be used again.
 */
#include "menus/MainMenu.h"

#include "engine/core/scene.h"
#include "menus/MenuParts.h"
#include "menus/WeaponFacts.h"
#include "platform/app.h"
#include "platform/time.h"

namespace rd {

void MainMenu::describe(ClassBuilder<MainMenu>& c) {
    c.field("sliderBar", &MainMenu::sliderBar)
        .field("clickSound", &MainMenu::clickSound)
        .field("MainMenuAudioSource", &MainMenu::MainMenuAudioSource)
        .field("privacyPolicyUrl", &MainMenu::privacyPolicyUrl)
        .method("Load9MMwArmsScene", &MainMenu::Load9MMwArmsScene)
        .method("LoadCQ16", &MainMenu::LoadCQ16)
        .method("LoadShotGun", &MainMenu::LoadShotGun)
        .method("LoadSMG", &MainMenu::LoadSMG)
        .method("LoadHMG", &MainMenu::LoadHMG)
        .method("LoadMiniGun", &MainMenu::LoadMiniGun)
        .method("Loadm64C", &MainMenu::Loadm64C)
        .method("LoadSniper", &MainMenu::LoadSniper)
        .method("LoadRevolver", &MainMenu::LoadRevolver)
        .method("LoadAK47", &MainMenu::LoadAK47)
        .method("LoadPDR", &MainMenu::LoadPDR)
        .method("ShowPrivacyPolicy", &MainMenu::ShowPrivacyPolicy);
}

void MainMenu::onStart() {
    time().setTargetFrameRate(60);
    menu::show(sliderBar, false);
    // Each weapon's button is a tile that says what the weapon is.
    std::vector<Button*> tiles;
    // Collects the buttons of the whole scene, not just those below this object. Without a scene
    // the list stays empty and is still passed on.
    if (const Scene* scene = gameObject().scene())
        for (const auto& o : scene->objects())
            if (auto* b = o->getComponent<Button>()) tiles.push_back(b);
    showWeaponFacts(scenes(), tiles);
}

// Only the first tap counts: loadScene is set before the routine starts and turns away later ones
// until a load fails.
void MainMenu::LoadWeapon(int buildIndex) {
    if (loadScene) return;
    menu::playClick(MainMenuAudioSource, clickSound);
    loadScene = true;
    menu::show(sliderBar, true);
    startRoutine(LoadNewScene(buildIndex));
}

Routine MainMenu::LoadNewScene(int scene) {
    const std::shared_ptr<AsyncLoad> load = scenes().loadAsync(scene);
    while (!load->isDone()) {
        // Returns the menu to its state before the tap. After a successful load the flag and the
        // slider are left as they are.
        if (load->failed()) {
            loadScene = false;
            menu::show(sliderBar, false);
            co_return;
        }
        if (sliderBar) sliderBar->setValue(menu::progressBarValue(load->progress()));
        co_await nextFrame();
    }
}

void MainMenu::ShowPrivacyPolicy() {
    menu::playClick(MainMenuAudioSource, clickSound);
    // An address set on the component takes precedence; the shared one is used only when that
    // field is empty.
    app().openURL(privacyPolicyUrl.empty() ? std::string(menu::kPrivacyPolicyUrl)
                                           : privacyPolicyUrl);
}

}  // namespace rd
