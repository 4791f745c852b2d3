#include "menus/CategoryHeavy.h"

#include "common/scene_catalogue.h"
#include "common/settings_keys.h"
#include "menus/MenuParts.h"
#include "platform/app.h"
#include "platform/input.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/time.h"

namespace rd {

void CategoryHeavy::describe(ClassBuilder<CategoryHeavy>& c) {
    c.field("sliderBar", &CategoryHeavy::sliderBar)
        .field("ButtonContainer", &CategoryHeavy::ButtonContainer)
        .field("clickSound", &CategoryHeavy::clickSound)
        .field("MainMenuAudioSource", &CategoryHeavy::MainMenuAudioSource)
        .field("scrollRect", &CategoryHeavy::scrollRect)
        .field("contentPanel", &CategoryHeavy::contentPanel)
        .field("theTargets", &CategoryHeavy::theTargets)
        .field("privacyPolicyUrl", &CategoryHeavy::privacyPolicyUrl)
        .method("LoadHMG", &CategoryHeavy::LoadHMG)
        .method("LoadMiniGun", &CategoryHeavy::LoadMiniGun)
        .method("LoadThumper", &CategoryHeavy::LoadThumper)
        .method("Load12Gauge", &CategoryHeavy::Load12Gauge)
        .method("LoadShotGun", &CategoryHeavy::LoadShotGun)
        .method("GoBack", &CategoryHeavy::GoBack)
        .method("ShowPrivacyPolicy", &CategoryHeavy::ShowPrivacyPolicy);
}

void CategoryHeavy::onStart() {
    const int pos = settings().getInt(keys::kScrollPos, 0);
    if (pos >= 0 && pos < static_cast<int>(theTargets.size()))
        SnapTo(theTargets[static_cast<std::size_t>(pos)]);
    time().setTargetFrameRate(60);
    menu::show(sliderBar, false);
    menu::show(ButtonContainer, true);
}

void CategoryHeavy::onUpdate() {
    if (input().backReleased()) GoBack();
}

void CategoryHeavy::SnapTo(Transform* target) {
    // The UI has no deferred layout: positions are current without a forced update.
    if (!target || !contentPanel) return;
    const Vec3 a = menu::toScrollLocal(scrollRect, contentPanel->position());
    const Vec3 b = menu::toScrollLocal(scrollRect, target->position());
    contentPanel->setLocalPosition({a.x - b.x, a.y - b.y, contentPanel->localPosition().z});
}

void CategoryHeavy::LoadWeapon(int position, std::string scene) {
    SaveScrollPos(position - 1);
    if (loadScene) return;
    menu::playClick(MainMenuAudioSource, clickSound);
    loadScene = true;
    menu::show(ButtonContainer, false);
    menu::show(sliderBar, true);
    startRoutine(LoadNewScene(std::move(scene)));
}

void CategoryHeavy::SaveScrollPos(int position) {
    settings().setInt(keys::kScrollPos, position);
}

Routine CategoryHeavy::LoadNewScene(std::string scene) {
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

void CategoryHeavy::GoBack() {
    menu::playClick(MainMenuAudioSource, clickSound);
    scenes().load(scenes::kCategories);
}

void CategoryHeavy::ShowPrivacyPolicy() {
    menu::playClick(MainMenuAudioSource, clickSound);
    app().openURL(privacyPolicyUrl.empty() ? std::string(menu::kPrivacyPolicyUrl)
                                           : privacyPolicyUrl);
}

}  // namespace rd
