// ShotSmoke: sits on a weapon's muzzle flash and puffs smoke each time the flash lights. The
// smoke's emitter lives outside the flash, so the smoke outlasts it and drifts from the muzzle
// after a burst, fading as it rises.
#pragma once

#include "platform/framework.h"

namespace rd {

class ParticleSystem;

class ShotSmoke : public Component {
public:
    static constexpr std::string_view kClassName = "ShotSmoke";
    static void describe(ClassBuilder<ShotSmoke>& c);

    ParticleSystem* smoke = nullptr;
    int count = 3;  // puffs a shot leaves

    void onEnable() override;
};

}  // namespace rd
