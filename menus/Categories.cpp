/*
 * Loads a chosen category scene asynchronously while this menu stays on screen, and opens the
 * consent dialog on request. The three category entry points share one loader, guarded by a single
 * flag that also drives the swap between buttons and progress bar. A coroutine polls the load once
 * a frame and restores the idle state if it fails.
 */
#include "menus/Categories.h"

#include "common/scene_catalogue.h"
#include "common/settings_keys.h"
#include "menus/ConsentPrompt.h"
#include "menus/MenuParts.h"
#include "platform/consent.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/time.h"

namespace rd {

void Categories::describe(ClassBuilder<Categories>& c) {
    c.field("sliderBar", &Categories::sliderBar)
        .field("ButtonContainer", &Categories::ButtonContainer)
        .field("LoadingCircle", &Categories::LoadingCircle)
        .field("clickSound", &Categories::clickSound)
        .field("MainMenuAudioSource", &Categories::MainMenuAudioSource)
        .field("privacyLink", &Categories::privacyLink)
        .method("LoadCategoryPistols", &Categories::LoadCategoryPistols)
        .method("LoadCategoryLight", &Categories::LoadCategoryLight)
        .method("LoadCategoryHeavy", &Categories::LoadCategoryHeavy)
        .method("ShowPrivacyPolicy", &Categories::ShowPrivacyPolicy);
}

void Categories::onStart() {
    // CategoriesController reads this key when it starts, so the reset has to happen before the
    // next list opens.
    settings().setInt(keys::kScrollPos, 0);
    time().setTargetFrameRate(60);
    menu::show(sliderBar, false);
    menu::show(ButtonContainer, true);
}

void Categories::onDestroy() {
    // The dialog belongs to the platform and not to this scene, so it is closed here explicitly.
    if (consent().showing()) consent().dismiss();
}

void Categories::LoadCategoryPistols() {
    LoadCategory(scenes::kCategoryPistols);
}
void Categories::LoadCategoryLight() {
    LoadCategory(scenes::kCategoryLight);
}
void Categories::LoadCategoryHeavy() {
    LoadCategory(scenes::kCategoryHeavy);
}

void Categories::LoadCategory(std::string_view scene) {
    // Comes before the click sound, so taps during a load are silent and start no second load.
    if (loadScene) return;
    menu::playClick(MainMenuAudioSource, clickSound);
    loadScene = true;
    menu::show(ButtonContainer, false);
    menu::show(sliderBar, true);
    // The name is copied into a string the coroutine owns, because a view could outlive its text
    // while the routine is suspended.
    startRoutine(LoadNewScene(std::string(scene)));
}

Routine Categories::LoadNewScene(std::string scene) {
    const std::shared_ptr<AsyncLoad> load = scenes().loadAsync(scene);
    while (!load->isDone()) {
        if (load->failed()) {
            // Clearing the flag makes the buttons work again. After a successful load it stays
            // set, so late taps are ignored while the scene changes.
            loadScene = false;
            menu::show(sliderBar, false);
            menu::show(ButtonContainer, true);
            co_return;
        }
        if (sliderBar) sliderBar->setValue(menu::progressBarValue(load->progress()));
        co_await nextFrame();
    }
}

void Categories::ShowPrivacyPolicy() {
    menu::playClick(MainMenuAudioSource, clickSound);
    startRoutine(ShowGDPRConsentDialogAndWait());
}

Routine Categories::ShowGDPRConsentDialogAndWait() {
    // Not a coroutine itself: it passes on the routine built by the shared menu helper, and the
    // caller starts it.
    return menu::showConsentDialogAndWait(*this, std::string(ADS_PERSONALIZATION_CONSENT),
                                          privacyLink);
}

}  // namespace rd
