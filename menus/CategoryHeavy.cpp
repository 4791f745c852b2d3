/*
 * Connects the heavy-weapon buttons to the shared WeaponList held in list_, which does the
 * scrolling, loading and going back. The loadScene flag read here is the one list_ is bound to,
 * and this class never assigns it itself.
 */
#include "menus/CategoryHeavy.h"

#include "platform/input.h"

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

void CategoryHeavy::onStart() { list_.onStart(); }

// GoBack is called without looking at loadScene, so the back key also works during a load.
void CategoryHeavy::onUpdate() {
    if (input().backReleased()) GoBack();
}

// position counts from 1 while the stored value is an index into theTargets: LoadShotGun passes 5
// and stores 4.
void CategoryHeavy::LoadWeapon(int position, std::string scene) {
    SaveScrollPos(position - 1);
    if (loadScene) return;
    list_.beginLoad();
    startRoutine(LoadNewScene(std::move(scene)));
}

}  // namespace rd
