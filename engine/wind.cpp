/*
 * Blows rigid bodies, debris and particles along the zone's forward direction. Bodies and debris
 * are accelerated in the fixed step, particles once per frame. systems_ is rebuilt from the active
 * scene before each particle push, so its pointers are not carried over from one frame to the
 * next.
 */
#include "platform/wind.h"

#include "engine/engine.h"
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

void WindZone::onDisable() {
    engine().trace().event("wind").str("object", gameObject().name()).boolean("on", false);
    systems_.clear();
}

// A radius of zero or less reaches everywhere. Otherwise squares are compared, which saves a root:
// radius 5 and distance 4 give 16 <= 25, inside.
bool WindZone::inside(Vec3 p) const {
    return radius <= 0.0f || (p - transform().position()).sqrMagnitude() <= radius * radius;
}

void WindZone::findParticleSystems() {
    systems_.clear();
    const Scene* s = engine().activeScene();
    if (!s) return;
    for (const auto& o : s->objects()) {
        // Only the object is checked here; onUpdate checks whether the component itself is
        // enabled.
        if (o->destroyed() || !o->activeInHierarchy()) continue;
        for (const auto& c : o->components())
            if (auto* p = dynamic_cast<ParticleSystem*>(c.get())) systems_.push_back(p);
    }
}

void WindZone::onFixedUpdate() {
    const Vec3 accel = transform().forward() * strength;
    // The force is scaled by mass so that heavy and light bodies speed up alike.
    for (RigidBody* b : physics().bodies())
        if (b && b->isActiveAndEnabled() && !b->isKinematic && inside(b->transform().position()))
            b->addForce(accel * b->mass);
    // Debris takes the acceleration directly, so no mass factor is needed.
    if (DestructionManager* m = DestructionManager::instance)
        for (DebrisPiece* p : m->pieces())
            if (p->body >= 0 && inside(p->transform().position())) m->world().accelerate(p->body, accel);
}

void WindZone::onUpdate() {
    findParticleSystems();
    // Velocity gained in this frame: strength 2, factor 0.5 and 0.02 s give 0.02.
    const Vec3 dv = transform().forward() * (strength * particleFactor * time().deltaTime());
    for (ParticleSystem* p : systems_)
        if (p->isActiveAndEnabled()) p->push(transform().position(), radius, dv);
}

}  // namespace rd
