// NukeCountdown: the arming sequence on the nuke screen. From the press of the nuke button to
// the blast (the screen's blast under way, its lock-out not yet running) `panel` is shown and
// `digits` counts the whole seconds left, from `seconds` down, on scaled time; `bar` shrinks
// from its authored width to nothing over the same wait. Otherwise the panel is hidden. What
// the panel looks like is the scene's.
#pragma once

#include <cstdint>

#include "platform/framework.h"

namespace rd {

class myNukeScript;
class TextLabel;
class Image;

class NukeCountdown : public Component {
public:
    static constexpr std::string_view kClassName = "NukeCountdown";
    static void describe(ClassBuilder<NukeCountdown>& c);

    // Authored.
    myNukeScript* screen = nullptr;
    GameObject* panel = nullptr;
    TextLabel* digits = nullptr;
    Image* bar = nullptr;
    float seconds = 3.0f;  // the wait it fills

    void onStart() override;
    void onUpdate() override;

private:
    bool shown_ = false;
    int digit_ = -1;
    std::int64_t startNs_ = 0;
    float barWidth_ = 0.0f;
};

}  // namespace rd
