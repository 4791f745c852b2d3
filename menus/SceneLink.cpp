/*
 * Takes the player from one screen to another, by a button bound to Load or by the back key, which
 * onUpdate turns into a tap on backControl or a Load of backScene. Once a load is accepted,
 * leaving_ stays set and later calls do nothing.
 */
#include "menus/SceneLink.h"

#include "engine/base/quote.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/consent.h"
#include "platform/input.h"
#include "platform/rate_prompt.h"
#include "platform/scenes.h"
#include "platform/ui.h"

namespace rd {

namespace {
constexpr float kClickVolume = 0.7f;  // every menu button's click
}

void SceneLink::describe(ClassBuilder<SceneLink>& c) {
    c.field("backScene", &SceneLink::backScene)
        .field("backControl", &SceneLink::backControl)
        .field("audioSource", &SceneLink::audioSource)
        .field("clickSound", &SceneLink::clickSound)
        .method("Load", &SceneLink::Load);
}

void SceneLink::onUpdate() {
    if (!input().backReleased() || (backScene.empty() && !backControl)) return;
    if (consent().showing() || ratePrompt().isShowing()) return;
    if (backControl)
        backControl->activate();
    else
        Load(backScene);
}

void SceneLink::Load(std::string scene) {
    if (leaving_) return;
    if (scenes().indexOf(scene) < 0) {
        log().error("SceneLink: no scene " + quote(scene) + " in the build list");
        return;
    }
    // Set only after the name is found, so a wrong name leaves the buttons usable.
    leaving_ = true;
    if (audioSource && clickSound) audioSource->playOneShot(clickSound, kClickVolume);
    scenes().load(scene);
}

}  // namespace rd
