/*
 * Pairs names with the perspective camera's member pointers for a class builder.
 */
#include "platform/projection.h"

namespace rd {

void PerspectiveCamera::describe(ClassBuilder<PerspectiveCamera>& c) {
    // Drawing clamps fieldOfView to 10..150 degrees and raises nearPlane to at least 0.01.
    c.field("fieldOfView", &PerspectiveCamera::fieldOfView)
        .field("nearPlane", &PerspectiveCamera::nearPlane)
        .field("sky", &PerspectiveCamera::sky)
        .field("horizon", &PerspectiveCamera::horizon)
        .field("ground", &PerspectiveCamera::ground)
        .field("farGround", &PerspectiveCamera::farGround);
}

}  // namespace rd
