// ButtonClicked: feedback for a tapped button (its sound, a success pulse, a punch of its
// scale) and, for a switch, flipping another object on or off.
//
// A tap while the last punch still runs rewinds that punch first, so the button never grows
// beyond one punch.
#pragma once

#include "platform/audio.h"
#include "platform/framework.h"

namespace rd {

class ButtonClicked : public Component {
public:
    static constexpr std::string_view kClassName = "ButtonClicked";
    static void describe(ClassBuilder<ButtonClicked>& c);

    // Authored.
    bool isSomeSwitch = false;
    GameObject* thingToToggle = nullptr;
    AudioSource* myAS = nullptr;
    AudioClip* myAudioClip = nullptr;

    void ButtonWasClicked();
};

}  // namespace rd
