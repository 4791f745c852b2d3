// A wind zone: while its object is active it pushes, along its object's forward direction, the
// rigid bodies, the debris pieces and the particles within `radius` of its object (everything,
// when `radius` is 0 or less). `strength` is an acceleration in m/s², so light and heavy things
// drift alike; particles, having no mass, take `particleFactor` of it.
//
// Switching the object on and off is the switch: an inactive zone does nothing. Particle
// systems are looked up afresh each frame, so one destroyed meanwhile is never touched.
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
    void findParticleSystems();

    std::vector<ParticleSystem*> systems_;  // this frame's; capacity kept between frames
};

}  // namespace rd
