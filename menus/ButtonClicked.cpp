/*
 * Answers a tap with sound, vibration and a scale animation, then flips the linked object if the
 * button is a switch.
 */
#include "menus/ButtonClicked.h"

#include "common/haptic_kinds.h"
#include "platform/haptics.h"
#include "platform/tween.h"

namespace rd {

void ButtonClicked::describe(ClassBuilder<ButtonClicked>& c) {
    c.field("isSomeSwitch", &ButtonClicked::isSomeSwitch)
        .field("thingToToggle", &ButtonClicked::thingToToggle)
        .field("myAS", &ButtonClicked::myAS)
        .field("myAudioClip", &ButtonClicked::myAudioClip)
        .method("ButtonWasClicked", &ButtonClicked::ButtonWasClicked);
}

void ButtonClicked::ButtonWasClicked() {
    // Both the source and the clip are optional; a button lacking either still pulses and
    // animates.
    if (myAS && myAudioClip) myAS->playOneShot(myAudioClip, 1.0f);
    haptics().pulse(pulses::kButton);
    Tweens tweens(engine());
    // Rewinding must precede the new punch, which would otherwise start from a scale that is still
    // enlarged.
    tweens.rewind(transform());
    tweens.punchScale(transform(), {0.75f, 0.75f, 0.75f}, 0.5f, 10, 1.0f);
    // A switch without its object has nothing to flip.
    if (isSomeSwitch && thingToToggle) thingToToggle->setActive(!thingToToggle->activeSelf());
}

}  // namespace rd
