/*
 * Blows along the zone's forward axis: rigid bodies and the destruction manager get an
 * acceleration on the fixed update, and particle systems get a velocity change on the frame
 * update. The engine's lists of bodies and systems are looked up until found, and the pointers are
 * then kept.
 */
#include "platform/wind.h"

#include "engine/core/engine.h"
#include "platform/destruction.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/time.h"

namespace rd {

void WindZone::describe(ClassBuilder<WindZone>& c) {
    c.field("strength", &WindZone::strength)
        .field("radius", &WindZone::radius)
        .field("particleFactor", &WindZone::particleFactor);
}

void WindZone::onEnable() {
    engine().trace().event("wind").str("object", gameObject().name()).boolean("on", true);
}

void WindZone::onDisable() { engine().trace().event("wind").str("object", gameObject().name()).boolean("on", false); }

bool WindZone::inside(Vec3 p) const {
    // A radius of zero or less means the wind reaches everywhere.
    return radius <= 0.0f || (p - transform().position()).sqrMagnitude() <= radius * radius;
}


void WindZone::onFixedUpdate() {
    if (!bodies_) bodies_ = engine().liveOf(typeid(RigidBody));
    // Multiplied by mass below and divided by it again in `RigidBody::step`, so bodies of mass 1
    // and 10 gain the same speed.
    const Vec3 accel = transform().forward() * strength;
    // Each body's push is its own, so the list's order does not matter.
    if (bodies_)
        for (Component* c : *bodies_)
            if (auto* b = static_cast<RigidBody*>(c); !b->isKinematic && inside(b->transform().position()))
                b->addForce(accel * b->mass);
    if (DestructionManager* m = DestructionManager::instance)
        m->blow(transform().position(), radius, accel);
}

void WindZone::onUpdate() {
    if (!systems_) systems_ = engine().liveOf(typeid(ParticleSystem));
    const Scene* scene = engine().activeScene();
    if (!systems_ || !scene) return;
    // Particles take a velocity change, so the frame time goes in here: strength 5, factor 0.5 and
    // 0.02 s give 0.05.
    const Vec3 dv = transform().forward() * (strength * particleFactor * time().deltaTime());
    // Each push changes only its own system's particles, so the list's order does not matter.
    for (Component* c : *systems_)
        if (c->gameObject().scene() == scene) static_cast<ParticleSystem*>(c)->push(transform().position(), radius, dv);
}

}  // namespace rd
