/*
 * Connects the light-weapon buttons to list_, which carries out the start-up, the load and the
 * saving of the position. LoadWeapon is the shared path for a tap: it saves the position, tests
 * loadScene, then lets list_ prepare the load before the routine starts.
 */
#include "menus/CategoryLight.h"

#include "platform/input.h"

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

void CategoryLight::onStart() { list_.onStart(); }

// Polled each frame; a released back key leads to GoBack with no test of loadScene.
void CategoryLight::onUpdate() {
    if (input().backReleased()) GoBack();
}

// The position is saved ahead of the test, so a tap made during a load still changes what is
// remembered although it starts nothing. Position 1 is stored as 0.
void CategoryLight::LoadWeapon(int position, std::string scene) {
    SaveScrollPos(position - 1);
    if (loadScene) return;
    list_.beginLoad();
    startRoutine(LoadNewScene(std::move(scene)));
}

}  // namespace rd
