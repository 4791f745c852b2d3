// A perspective view of the world for wide open scenes: on the camera's object, it makes the
// desktop draw the world as seen from that object (looking along its forward direction) instead
// of from the side. Shapes are drawn in their object's x-y plane (their authored pairs read as
// (right, up)), each at its object's depth, far ones first; artwork (sprites) faces the eye, as
// big as its object's scale at its distance, leaning only as its object's up axis does;
// particles are soft discs that grow nearer the eye and as they age (`growth`). Above
// the horizon a sky from `horizon` to `sky`, below it the ground from `farGround` to `ground`.
// Rigid bodies set to interpolate are drawn between their last two fixed steps, so slow motion
// (few fixed steps per frame) does not make them stutter. Headless runs ignore all of it.
#pragma once

#include "platform/framework.h"

namespace rd {

class PerspectiveCamera : public Component {
public:
    static constexpr std::string_view kClassName = "PerspectiveCamera";
    static void describe(ClassBuilder<PerspectiveCamera>& c);

    float fieldOfView = 60.0f;  // degrees, vertical
    float nearPlane = 0.3f;     // metres; anything closer is not drawn
    Vec3 sky{0.4f, 0.6f, 0.9f};
    Vec3 horizon{0.8f, 0.85f, 0.9f};
    Vec3 ground{0.4f, 0.5f, 0.3f};
    Vec3 farGround{0.6f, 0.62f, 0.5f};
};

}  // namespace rd
