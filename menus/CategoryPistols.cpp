#include "menus/CategoryPistols.h"

#include "common/scene_catalogue.h"
#include "common/settings_keys.h"
#include "menus/MenuParts.h"
#include "platform/app.h"
#include "platform/input.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/time.h"

namespace rd {

void CategoryPistols::describe(ClassBuilder<CategoryPistols>& c) {
    c.field("sliderBar", &CategoryPistols::sliderBar)
        .field("ButtonContainer", &CategoryPistols::ButtonContainer)
        .field("clickSound", &CategoryPistols::clickSound)
        .field("MainMenuAudioSource", &CategoryPistols::MainMenuAudioSource)
        .field("scrollRect", &CategoryPistols::scrollRect)
        .field("contentPanel", &CategoryPistols::contentPanel)
        .field("theTargets", &CategoryPistols::theTargets)
        .field("privacyPolicyUrl", &CategoryPistols::privacyPolicyUrl)
        .method("Load9MMwArmsScene", &CategoryPistols::Load9MMwArmsScene)
        .method("LoadRevolver", &CategoryPistols::LoadRevolver)
        .method("Load40Cal", &CategoryPistols::Load40Cal)
        .method("LoadGun4", &CategoryPistols::LoadGun4)
        .method("GoBack", &CategoryPistols::GoBack)
        .method("ShowPrivacyPolicy", &CategoryPistols::ShowPrivacyPolicy);
}

void CategoryPistols::onStart() {
    const int pos = settings().getInt(keys::kScrollPos, 0);
    if (pos >= 0 && pos < static_cast<int>(theTargets.size()))
        SnapTo(theTargets[static_cast<std::size_t>(pos)]);
    time().setTargetFrameRate(60);
    menu::show(sliderBar, false);
    menu::show(ButtonContainer, true);
}

void CategoryPistols::onUpdate() {
    if (input().backReleased()) GoBack();
}

void CategoryPistols::SnapTo(Transform* target) {
    // The UI has no deferred layout: positions are current without a forced update.
    if (!target || !contentPanel) return;
    const Vec3 a = menu::toScrollLocal(scrollRect, contentPanel->position());
    const Vec3 b = menu::toScrollLocal(scrollRect, target->position());
    contentPanel->setLocalPosition({a.x - b.x, a.y - b.y, contentPanel->localPosition().z});
}

void CategoryPistols::LoadWeapon(int position, std::string scene) {
    if (loadScene) return;
    SaveScrollPos(position - 1);
    menu::playClick(MainMenuAudioSource, clickSound);
    loadScene = true;
    menu::show(ButtonContainer, false);
    menu::show(sliderBar, true);
    startRoutine(LoadNewScene(std::move(scene)));
}

void CategoryPistols::SaveScrollPos(int position) {
    settings().setInt(keys::kScrollPos, position);
}

Routine CategoryPistols::LoadNewScene(std::string scene) {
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

void CategoryPistols::GoBack() {
    menu::playClick(MainMenuAudioSource, clickSound);
    scenes().load(scenes::kCategories);
}

void CategoryPistols::ShowPrivacyPolicy() {
    menu::playClick(MainMenuAudioSource, clickSound);
    app().openURL(privacyPolicyUrl.empty() ? std::string(menu::kPrivacyPolicyUrl)
                                           : privacyPolicyUrl);
}

}  // namespace rd
