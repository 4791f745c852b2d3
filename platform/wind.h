// A wind zone: while its object is active it pushes, along its object's forward direction, the
// rigid bodies, the debris pieces and the particles within `radius` of its object (everything,
// when `radius` is 0 or less). `strength` is an acceleration in m/s², so light and heavy things
// drift alike; particles, having no mass, take `particleFactor` of it.
//
// Switching the object on and off is the switch: an inactive zone does nothing. It pushes the
// rigid bodies and the particle systems (those of the active scene) that are live now, from the
// engine's lists of them (Engine::liveOf), so one switched off or destroyed meanwhile is never
// touched.
#pragma once

#include <vector>

#include "platform/framework.h"

namespace rd {

class ParticleSystem;

class WindZone : public Component {
public:
    static constexpr std::string_view kClassName = "WindZone";
    static void describe(ClassBuilder<WindZone>& c);

    float strength = 5.0f;
    float radius = 0.0f;
    float particleFactor = 1.0f;

    void onEnable() override;
    void onDisable() override;
    void onFixedUpdate() override;
    void onUpdate() override;

private:
    bool inside(Vec3 p) const;

    const std::vector<Component*>* bodies_ = nullptr;   // the live rigid bodies
    const std::vector<Component*>* systems_ = nullptr;  // the live particle systems
};

}  // namespace rd
