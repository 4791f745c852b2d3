/*
 * Switching the flash object on and off drives both components; neither needs a frame update.
 */
#include "weapons/core/ShotEffects.h"

#include "platform/particles.h"
#include "platform/visual.h"

namespace rd {

void ShotSmoke::describe(ClassBuilder<ShotSmoke>& c) {
    c.field("smoke", &ShotSmoke::smoke).field("count", &ShotSmoke::count, FieldRange::count());
}

void ShotSmoke::onEnable() {
    if (smoke) smoke->emit(count);
}

void ShotLight::describe(ClassBuilder<ShotLight>& c) {
    c.field("light", &ShotLight::light).field("brightness", &ShotLight::brightness, FieldRange::atLeast(0).atMost(1));
}

void ShotLight::onEnable() {
    if (light) light->alpha = brightness;
}

void ShotLight::onDisable() {
    // Set to 0, not to a saved alpha, so a sprite authored partly lit stays dark after its first
    // flash.
    if (light) light->alpha = 0.0f;
}

}  // namespace rd
