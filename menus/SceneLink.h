// SceneLink: our own small scene-loading helper for the screens the game's menus do not lead to.
// Its buttons load a scene by name (bound to Load with the name as the argument), and the back
// key loads `backScene` when one is authored. The first menu page carries it to reach the lists,
// the main menu and the grid; a screen with no back navigation of its own carries it so the
// player is never trapped there.
#pragma once

#include <string>

#include "platform/framework.h"

namespace rd {

class AudioSource;

class SceneLink : public Component {
public:
    static constexpr std::string_view kClassName = "SceneLink";
    static void describe(ClassBuilder<SceneLink>& c);

    std::string backScene;  // empty: the back key is left to the screen's own component
    AudioSource* audioSource = nullptr;
    AudioClip* clickSound = nullptr;

    void onUpdate() override;
    /// Loads the scene of that name at once, with a click; a name not in the build list is
    /// logged and loads nothing.
    void Load(std::string scene);

private:
    bool leaving_ = false;  // a second tap while the first load is pending changes nothing
};

}  // namespace rd
