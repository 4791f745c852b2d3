/*
 * Switches scenes by name, on the back key or through the registered Load method, after checking
 * the name against the build list.
 */
#include "app/scene_picker.h"

#include "engine/quote.h"
#include "platform/input.h"
#include "platform/app.h"
#include "platform/scenes.h"

namespace rd {

void ScenePicker::describe(ClassBuilder<ScenePicker>& c) {
    c.field("backScene", &ScenePicker::backScene).method("Load", &ScenePicker::Load);
}

void ScenePicker::onUpdate() {
    if (input().backReleased() && !backScene.empty()) Load(backScene);
}

void ScenePicker::Load(std::string scene) {
    // A negative index means an unknown name; no load is then asked for.
    if (scenes().indexOf(scene) < 0) {
        log().error("ScenePicker: no scene " + quote(scene) + " in the build list");
        return;
    }
    scenes().load(scene);
}

}  // namespace rd
