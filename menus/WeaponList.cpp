/*
 * Runs a weapon list from its first frame to the scene it opens. onStart lines the anchors up with
 * the tiles before SnapTo uses one of them to bring back the remembered weapon. A load takes two
 * steps: beginLoad sets the loading state, then LoadNewScene feeds the bar and, if the load is
 * refused, undoes that state. The state itself lives in the owning list's fields, reached by
 * reference through f_.
 */
#include "menus/WeaponList.h"

#include <memory>

#include "common/scene_catalogue.h"
#include "common/settings_keys.h"
#include "menus/MenuParts.h"
#include "menus/WeaponFacts.h"
#include "platform/app.h"
#include "platform/scenes.h"
#include "platform/scroll.h"
#include "platform/settings.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace rd {

void WeaponList::onStart() {
    showFacts();
    alignAnchors();
    // With nothing stored the first anchor is used; a number past the last anchor leaves the panel
    // where it is.
    const int pos = list_.settings().getInt(keys::kScrollPos, 0);
    if (pos >= 0 && pos < static_cast<int>(f_.theTargets.size()))
        SnapTo(f_.theTargets[static_cast<std::size_t>(pos)]);
    list_.time().setTargetFrameRate(60);
    menu::show(f_.sliderBar, false);
    menu::show(f_.ButtonContainer, true);
}

void WeaponList::showFacts() {
    if (f_.ButtonContainer)
        showWeaponFacts(list_.scenes(),
                        f_.ButtonContainer->gameObject().getComponentsInChildren<Button>(true));
}

void WeaponList::alignAnchors() {
    // The tiles may be laid out in rows for the screen's shape: each weapon's anchor goes where
    // its tile is, so that SnapTo brings that tile to the top of the view.
    if (!f_.ButtonContainer) return;
    const auto buttons = f_.ButtonContainer->gameObject().getComponentsInChildren<Button>(true);
    if (buttons.empty() || !f_.scrollRect) return;
    float w = 0.0f, h = 0.0f;
    const Vec3 moved = f_.contentPanel
                           ? f_.contentPanel->localPosition() - f_.scrollRect->restOffset()
                           : Vec3{};
    // The first tile is the zero: tiles at y 300, 100 and -100 give anchors at 0, -200 and -400.
    // The panel's movement is in both terms and drops out.
    const float firstY = buttons.front()->y - moved.y;
    for (std::size_t i = 0; i < f_.theTargets.size() && i < buttons.size(); ++i) {
        Transform* anchor = f_.theTargets[i];
        // Anchors and tiles pair up by index, so theTargets must follow the order of the buttons
        // in the hierarchy.
        if (!anchor || !f_.scrollRect->authoredSize(*buttons[i], w, h)) continue;
        const Vec3 at = anchor->localPosition();
        anchor->setLocalPosition({at.x, buttons[i]->y - moved.y - firstY, at.z});
    }
}

void WeaponList::SnapTo(Transform* target) {
    // The UI has no deferred layout: positions are current without a forced update.
    if (!target || !f_.contentPanel) return;
    // With the panel at y 50 and the target at y -150, the panel goes to 200; the target, 200
    // below it, lands on 0.
    const Vec3 a = menu::toScrollLocal(f_.scrollRect, f_.contentPanel->position());
    const Vec3 b = menu::toScrollLocal(f_.scrollRect, target->position());
    f_.contentPanel->setLocalPosition({a.x - b.x, a.y - b.y, f_.contentPanel->localPosition().z});
}

void WeaponList::SaveScrollPos(int position) { list_.settings().setInt(keys::kScrollPos, position); }

void WeaponList::beginLoad() {
    menu::playClick(f_.MainMenuAudioSource, f_.clickSound);
    f_.loadScene = true;
    menu::show(f_.ButtonContainer, false);
    menu::show(f_.sliderBar, true);
}

Routine WeaponList::LoadNewScene(std::string scene) {
    const std::shared_ptr<AsyncLoad> load = list_.scenes().loadAsync(scene);
    while (!load->isDone()) {
        if (load->failed()) {
            f_.loadScene = false;
            menu::show(f_.sliderBar, false);
            menu::show(f_.ButtonContainer, true);
            co_return;
        }
        if (f_.sliderBar) f_.sliderBar->setValue(menu::progressBarValue(load->progress()));
        co_await nextFrame();
    }
}

void WeaponList::GoBack() {
    menu::playClick(f_.MainMenuAudioSource, f_.clickSound);
    list_.scenes().load(scenes::kCategories);
}

void WeaponList::ShowPrivacyPolicy() {
    menu::playClick(f_.MainMenuAudioSource, f_.clickSound);
    list_.app().openURL(f_.privacyPolicyUrl.empty() ? std::string(menu::kPrivacyPolicyUrl)
                                                    : f_.privacyPolicyUrl);
}

}  // namespace rd
