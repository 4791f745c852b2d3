// What a muzzle flash sets off around it each time it lights. Both sit on the flash object and
// act on objects outside it: the flash turns about the barrel at random and goes out after a few
// hundredths of a second, while smoke must outlast it and the light must keep its shape.
//
//   ShotSmoke  puffs smoke from an emitter beside the muzzle: it drifts away after a burst,
//              fading as it rises.
//   ShotLight  shows a soft light on the range around the muzzle for as long as the flash is lit
//              (its sprite authored at alpha 0, unlit).
#pragma once

#include "platform/framework.h"

namespace rd {

class ParticleSystem;
class Sprite;

class ShotSmoke : public Component {
public:
    static constexpr std::string_view kClassName = "ShotSmoke";
    static void describe(ClassBuilder<ShotSmoke>& c);

    ParticleSystem* smoke = nullptr;
    int count = 3;  // puffs a shot leaves

    void onEnable() override;
};

class ShotLight : public Component {
public:
    static constexpr std::string_view kClassName = "ShotLight";
    static void describe(ClassBuilder<ShotLight>& c);

    Sprite* light = nullptr;
    float brightness = 1.0f;  // the light's alpha while the flash is lit

    void onEnable() override;
    void onDisable() override;
};

}  // namespace rd
