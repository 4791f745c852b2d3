// ScenePicker: a stand-in of the engine's own, not part of the game. Until the menus are built,
// the launch, hub and list scenes are plain pages of buttons, each bound to Load with the scene
// it opens, so a player can reach every weapon screen built so far; the back key loads
// `backScene` (nothing when empty).
#pragma once

#include <string>

#include "platform/framework.h"

namespace rd {

class ScenePicker : public Component {
public:
    static constexpr std::string_view kClassName = "ScenePicker";
    static void describe(ClassBuilder<ScenePicker>& c);

    std::string backScene;

    void onUpdate() override;
    /// Loads the scene of that name (bound to a button with the name as its argument).
    void Load(std::string scene);
};

}  // namespace rd
