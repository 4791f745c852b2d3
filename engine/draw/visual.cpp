/*
 * Registers the fields of the drawable components and the camera with the class builder, each
 * under the name given as a string.
 */
#include "platform/visual.h"

namespace rd {

void Shape::describe(ClassBuilder<Shape>& c) {
    c.recyclable()
        .field("kind", &Shape::kind)
        .field("color", &Shape::color)
        .field("alpha", &Shape::alpha)
        .field("size", &Shape::size)
        .field("points", &Shape::points)
        .field("layer", &Shape::layer);
}

void Sprite::describe(ClassBuilder<Sprite>& c) {
    // The string, not the member, is the registered name: renaming a member alone leaves the name
    // unchanged.
    c.recyclable()
        .field("art", &Sprite::art)
        .field("part", &Sprite::part)
        .field("variants", &Sprite::variants)
        .field("origin", &Sprite::origin)
        .field("alpha", &Sprite::alpha)
        .field("additive", &Sprite::additive)
        .field("layer", &Sprite::layer);
}

// Unlike the two classes above, this one is not marked recyclable.
void Camera::describe(ClassBuilder<Camera>& c) {
    c.field("size", &Camera::size).field("background", &Camera::background);
}

}  // namespace rd
