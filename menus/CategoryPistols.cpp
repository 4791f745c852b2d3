/*
 * Connects the pistol buttons to list_, which carries out the start-up, the load and the saving of
 * the position. A tap goes through LoadWeapon, and the back key through GoBack.
 */
#include "menus/CategoryPistols.h"

#include "platform/input.h"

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

void CategoryPistols::onStart() { list_.onStart(); }

void CategoryPistols::onUpdate() {
    if (input().backReleased()) GoBack();
}

// The load test comes first here, so a tap during a load changes nothing and the remembered
// position stays that of the weapon being loaded. The stored value counts from 0: position 4 is
// stored as 3.
void CategoryPistols::LoadWeapon(int position, std::string scene) {
    if (loadScene) return;
    SaveScrollPos(position - 1);
    list_.beginLoad();
    startRoutine(LoadNewScene(std::move(scene)));
}

}  // namespace rd
