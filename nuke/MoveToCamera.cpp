/*
 * Starts two independent tweens at each enabling; the sinking ends before the drift.
 */
#include "nuke/MoveToCamera.h"

#include "platform/tween.h"

namespace rd {

void MoveToCamera::onEnable() {
    Tweens tweens(engine());
    tweens.moveZ(transform(), 250.0f, 26.0f, false);
    tweens.moveY(transform(), 0.0f, 20.0f, false);
}

}  // namespace rd
