/*
 * onStart keeps the component's own transform, and onUpdate multiplies a small turn onto its
 * rotation, about 3.3 degrees in a 1/60 s frame.
 */
#include "menus/LoadingCircle.h"

#include "platform/time.h"

namespace rd {

void LoadingCircle::describe(ClassBuilder<LoadingCircle>&) {}

void LoadingCircle::onStart() { rectComponent = &transform(); }

void LoadingCircle::onUpdate() {
    if (!rectComponent) return;
    const float degrees = rotateSpeed * time().deltaTime();
    rectComponent->setLocalRotation(rectComponent->localRotation() * Quat::angleAxis(degrees, Vec3::forward()));
}

}  // namespace rd
