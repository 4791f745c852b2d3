/*
 * Runs the hub screen around two flags, loadScene and dragging. onUpdate measures how far each row
 * is from center, keeps the nearest in minButtonNum and lets LerpTo pull the column only while
 * both flags are clear. SnapTo and LerpTo share the goal worked out by goalFor: one jumps to it,
 * the other eases towards it. LoadScene raises loadScene and starts the LoadNewScene routine; if
 * the load fails, backToIdle restores the screen and clears the flag through onEnable. Rows are
 * measured only after onStart has sized distance.
 */
#include "menus/Categoriesb.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ads/AdController2.h"
#include "common/haptic_kinds.h"
#include "common/settings_keys.h"
#include "menus/ConsentPrompt.h"
#include "menus/MenuParts.h"
#include "platform/consent.h"
#include "platform/display.h"
#include "platform/haptics.h"
#include "platform/rate_prompt.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/time.h"

namespace rd {

void Categoriesb::describe(ClassBuilder<Categoriesb>& c) {
    c.field("sliderBar", &Categoriesb::sliderBar)
        .field("ButtonContainer", &Categoriesb::ButtonContainer)
        .field("LoadingCircle", &Categoriesb::LoadingCircle)
        .field("clickSound", &Categoriesb::clickSound)
        .field("MainMenuAudioSource", &Categoriesb::MainMenuAudioSource)
        .field("privacyLink", &Categoriesb::privacyLink)
        .field("scrollRect", &Categoriesb::scrollRect)
        .field("contentPanel", &Categoriesb::contentPanel)
        .field("theTargets", &Categoriesb::theTargets)
        .field("center", &Categoriesb::center)
        .field("helpButton", &Categoriesb::helpButton)
        .field("pageTitle", &Categoriesb::pageTitle)
        .method("LoadScene", &Categoriesb::LoadScene)
        .method("ShowPrivacyPolicy", &Categoriesb::ShowPrivacyPolicy)
        .method("StartDrag", &Categoriesb::StartDrag)
        .method("EndDrag", &Categoriesb::EndDrag);
}

void Categoriesb::onCreate() {
    if (AdController2::instance) AdController2::instance->HideBanner();
}

// Also serves as the reset after a failed load: clearing loadScene lets LoadScene and the snapping
// work again. The slider and ButtonContainer are left alone here, so backToIdle has to set those
// itself.
void Categoriesb::onEnable() {
    if (helpButton) menu::show(helpButton, true);
    menu::show(pageTitle, true);
    menu::show(LoadingCircle, false);
    if (AdController2::instance) AdController2::instance->HideBanner();
    loadScene = false;
    if (helpButton) helpButton->setInteractable(true);
}

void Categoriesb::onStart() {
    const int row = settings().getInt(keys::kScrollPos, 0);
    // A stored row outside theTargets leaves the column where it is. Unlike the pull in onUpdate,
    // this jump also accepts the first and last three rows, so a visit can resume at either end.
    if (row >= 0 && row < static_cast<int>(theTargets.size()))
        SnapTo(theTargets[static_cast<std::size_t>(row)]);
    time().setTargetFrameRate(60);
    display().setBrightness(0.1f);
    menu::show(sliderBar, false);
    menu::show(ButtonContainer, true);
    display().setSleepTimeout(Display::kNeverSleep);
    ratePrompt().showIfDue();
    // onUpdate handles no more rows than distance holds, so until this line has run it measures
    // none.
    distance.assign(theTargets.size(), 0.0f);
}

void Categoriesb::onUpdate() {
    if (!center) return;
    const std::size_t rows = std::min(distance.size(), theTargets.size());
    // A null anchor counts as infinitely far, so a row at a finite distance wins over it.
    for (std::size_t i = 0; i < rows; ++i)
        distance[i] = theTargets[i] ? std::fabs(center->position().y - theTargets[i]->position().y)
                                    : std::numeric_limits<float>::infinity();
    const float nearest =
        rows == 0 ? 0.0f
                  : *std::min_element(distance.begin(), distance.begin() + static_cast<long>(rows));
    // Exact float comparison works here because nearest is a copy of one of these very values.
    for (std::size_t i = 0; i < rows; ++i)
        if (distance[i] == nearest)
            minButtonNum = static_cast<int>(i);  // a tie goes to the higher row
    // The nearest row is updated before this test, so nearestRow() stays current during a drag or
    // a load; only the pull is held back.
    if (dragging || loadScene) return;
    // With 11 rows this lets rows 3 to 7 through. The cast comes before the subtraction because an
    // unsigned 2 - 3 would wrap to a huge number instead of giving -1.
    if (minButtonNum >= 3 && minButtonNum < static_cast<int>(rows) - 3)
        LerpTo(theTargets[static_cast<std::size_t>(minButtonNum)]);
}

// Acts on the return from a pause only, and then only once the ad controller's timer has run down
// to 0 or below.
void Categoriesb::onPause(bool paused) {
    if (paused) return;
    if (AdController2::instance && AdController2::instance->timer <= 0.0f)
        AppOpenAdManager::Instance()->ShowAdIfAvailable();
}

void Categoriesb::onDestroy() {
    if (consent().showing()) consent().dismiss();
}

// Takes content and target into the scroll view's space with the same x, and returns the gap
// between them as the content's new local position. With the content at y 100 and the target at y
// -250 there, the goal is y 350: the content rises by 250 and the target lands on 0. The content
// keeps its own local z. Callers check target and contentPanel for null first.
Vec3 Categoriesb::goalFor(Transform* target) {
    // The UI has no deferred layout: positions are current without a forced update.
    m_XAxis = contentPanel->position().x;
    const Vec3 c = contentPanel->position();
    const Vec3 t = target->position();
    const Vec3 a = menu::toScrollLocal(scrollRect, {m_XAxis, c.y, c.z});
    const Vec3 b = menu::toScrollLocal(scrollRect, {m_XAxis, t.y, t.z});
    return {a.x - b.x, a.y - b.y, contentPanel->localPosition().z};
}

void Categoriesb::SnapTo(Transform* target) {
    if (!target || !contentPanel) return;
    contentPanel->setLocalPosition(goalFor(target));
}

void Categoriesb::LerpTo(Transform* target) {
    if (!target || !contentPanel) return;
    const Vec3 goal = goalFor(target);
    const Vec3 now = contentPanel->localPosition();
    // At 60 frames per second this is about 0.083, so each frame covers a twelfth of the remaining
    // way. The clamp keeps a frame longer than 0.2 s from overshooting the goal.
    const float t = std::clamp(5.0f * time().deltaTime(), 0.0f, 1.0f);
    contentPanel->setLocalPosition(now + (goal - now) * t);
}

// The flag makes a second tap during a load do nothing, so it neither starts another routine nor
// changes the stored row. Button 5 loads build index 6 and stores row 1 (5 / 3.1 = 1.6,
// truncated).
void Categoriesb::LoadScene(int sceneToLoad) {
    if (loadScene) return;
    if (helpButton) helpButton->setInteractable(false);
    menu::playClick(MainMenuAudioSource, clickSound);
    loadScene = true;
    menu::show(ButtonContainer, false);
    menu::show(sliderBar, true);
    // The button after the largest int has no build index: no scene, like any index past the list.
    startRoutine(LoadNewScene(sceneToLoad < std::numeric_limits<int>::max() ? sceneToLoad + 1 : -1));
    settings().setInt(keys::kScrollPos, static_cast<int>(static_cast<double>(sceneToLoad) / 3.1));
}

Routine Categoriesb::LoadNewScene(int scene) {
    haptics().pulse(pulses::kNavigation);
    if (helpButton) menu::show(helpButton, false);
    menu::show(pageTitle, false);
    menu::show(LoadingCircle, true);
    const std::shared_ptr<AsyncLoad> load = scenes().loadAsync(scene);
    // Progress is drawn once per frame until the load is done. On success loadScene stays set, so
    // further taps remain ignored while the scene changes.
    while (!load->isDone()) {
        if (load->failed()) {
            backToIdle();
            co_return;
        }
        if (sliderBar) sliderBar->setValue(menu::progressBarValue(load->progress()));
        co_await nextFrame();
    }
}

// onEnable restores the title, the help button and the flag; the two lines after it reverse what
// LoadScene did to the slider and the buttons.
void Categoriesb::backToIdle() {
    onEnable();
    menu::show(sliderBar, false);
    menu::show(ButtonContainer, true);
}

void Categoriesb::ShowPrivacyPolicy() {
    menu::playClick(MainMenuAudioSource, clickSound);
    startRoutine(ShowGDPRConsentDialogAndWait());
}

Routine Categoriesb::ShowGDPRConsentDialogAndWait() {
    return menu::showConsentDialogAndWait(*this, std::string(ADS_PERSONALIZATION_CONSENT),
                                          privacyLink);
}

}  // namespace rd
