// SceneLink: our own small scene-loading helper for the screens the game's menus do not lead to.
// Its buttons load a scene by name (bound to Load with the name as the argument), and the back
// key loads `backScene` when one is authored. The first menu page carries it to reach the lists,
// the main menu and the grid; the pages whose own component has no way back (the hub
// "Categories", the main menu and the grid, which lead home) and the multi-flash pistol (back to
// the grid) carry it for their Back control and the back key, so the player is never trapped.
//
// A screen whose Back control runs its own component's way back (the nuke screen, whose
// component answers no back key) names that control as `backControl`: the back key then does
// what a tap on it does, so both leave the same way.
//
// While the consent dialog or the rate prompt is up, the back key is theirs: it closes the
// dialog and leaves the page where it is.
#pragma once

#include <string>

#include "platform/framework.h"

namespace rd {

class AudioSource;
class Button;

class SceneLink : public Component {
public:
    static constexpr std::string_view kClassName = "SceneLink";
    static void describe(ClassBuilder<SceneLink>& c);

    std::string backScene;          // empty: the back key is left to the screen's own component
    Button* backControl = nullptr;  // when set, the back key taps it (and backScene is not used)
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
