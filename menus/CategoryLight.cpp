#include "menus/CategoryLight.h"

#include "common/scene_catalogue.h"
#include "common/settings_keys.h"
#include "menus/MenuParts.h"
#include "platform/app.h"
#include "platform/input.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/time.h"

namespace rd {

void CategoryLight::describe(ClassBuilder<CategoryLight>& c) {
    c.field("sliderBar", &CategoryLight::sliderBar)
        .field("ButtonContainer", &CategoryLight::ButtonContainer)
        .field("clickSound", &CategoryLight::clickSound)
        .field("MainMenuAudioSource", &CategoryLight::MainMenuAudioSource)
        .field("scrollRect", &CategoryLight::scrollRect)
        .field("contentPanel", &CategoryLight::contentPanel)
        .field("theTargets", &CategoryLight::theTargets)
        .field("privacyPolicyUrl", &CategoryLight::privacyPolicyUrl)
        .method("LoadAK47", &CategoryLight::LoadAK47)
        .method("LoadCQ16", &CategoryLight::LoadCQ16)
        .method("LoadPDR", &CategoryLight::LoadPDR)
        .method("LoadSMG", &CategoryLight::LoadSMG)
        .method("LoadSniper", &CategoryLight::LoadSniper)
        .method("LoadSCRifle", &CategoryLight::LoadSCRifle)
        .method("Loadm64C", &CategoryLight::Loadm64C)
        .method("LoadCarbine", &CategoryLight::LoadCarbine)
        .method("LoadCommando", &CategoryLight::LoadCommando)
        .method("GoBack", &CategoryLight::GoBack)
        .method("ShowPrivacyPolicy", &CategoryLight::ShowPrivacyPolicy);
}

void CategoryLight::onStart() {
    const int pos = settings().getInt(keys::kScrollPos, 0);
    if (pos >= 0 && pos < static_cast<int>(theTargets.size()))
        SnapTo(theTargets[static_cast<std::size_t>(pos)]);
    time().setTargetFrameRate(60);
    menu::show(sliderBar, false);
    menu::show(ButtonContainer, true);
}

void CategoryLight::onUpdate() {
    if (input().backReleased()) GoBack();
}

void CategoryLight::SnapTo(Transform* target) {
    // The UI has no deferred layout: positions are current without a forced update.
    if (!target || !contentPanel) return;
    const Vec3 a = menu::toScrollLocal(scrollRect, contentPanel->position());
    const Vec3 b = menu::toScrollLocal(scrollRect, target->position());
    contentPanel->setLocalPosition({a.x - b.x, a.y - b.y, contentPanel->localPosition().z});
}

void CategoryLight::LoadWeapon(int position, std::string scene) {
    SaveScrollPos(position - 1);
    if (loadScene) return;
    menu::playClick(MainMenuAudioSource, clickSound);
    loadScene = true;
    menu::show(ButtonContainer, false);
    menu::show(sliderBar, true);
    startRoutine(LoadNewScene(std::move(scene)));
}

void CategoryLight::SaveScrollPos(int position) {
    settings().setInt(keys::kScrollPos, position);
}

Routine CategoryLight::LoadNewScene(std::string scene) {
    const std::shared_ptr<AsyncLoad> load = scenes().loadAsync(scene);
    while (!load->isDone()) {
        if (load->failed()) {
            loadScene = false;
            menu::show(sliderBar, false);
            menu::show(ButtonContainer, true);
            co_return;
        }
        if (sliderBar) sliderBar->setValue(menu::progressBarValue(load->progress()));
        co_await nextFrame();
    }
}

void CategoryLight::GoBack() {
    menu::playClick(MainMenuAudioSource, clickSound);
    scenes().load(scenes::kCategories);
}

void CategoryLight::ShowPrivacyPolicy() {
    menu::playClick(MainMenuAudioSource, clickSound);
    app().openURL(privacyPolicyUrl.empty() ? std::string(menu::kPrivacyPolicyUrl)
                                           : privacyPolicyUrl);
}

}  // namespace rd
