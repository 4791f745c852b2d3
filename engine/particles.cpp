/*
 * Keeps a list of short-lived points that fly in a straight line and vanish once they reach their
 * lifetime. play() and stop() only switch the steady emission; advance() does the work of a frame,
 * moving and ageing what exists before adding more. Both the steady flow and emit() go through
 * spawnOne(), so maxParticles holds for either.
 */
#include "platform/particles.h"

#include <cmath>

#include "engine/engine.h"

namespace rd {

void ParticleSystem::describe(ClassBuilder<ParticleSystem>& c) {
    c.field("playOnStart", &ParticleSystem::playOnStart)
        .field("emissionRate", &ParticleSystem::emissionRate)
        .field("lifetime", &ParticleSystem::lifetime)
        .field("startSpeed", &ParticleSystem::startSpeed)
        .field("startSize", &ParticleSystem::startSize)
        .field("color", &ParticleSystem::color)
        .field("direction", &ParticleSystem::direction)
        .field("spread", &ParticleSystem::spread)
        .field("maxParticles", &ParticleSystem::maxParticles)
        .field("layer", &ParticleSystem::layer);
}

void ParticleSystem::play() {
    if (playing_) return;
    playing_ = true;
    engine().trace().event("particles").str("object", gameObject().name()).str("op", "play");
}

void ParticleSystem::stop() {
    if (!playing_) return;
    playing_ = false;
    pending_ = 0.0f;
    engine().trace().event("particles").str("object", gameObject().name()).str("op", "stop");
}

void ParticleSystem::setEmissionRate(float perSecond) {
    if (perSecond == emissionRate) return;
    emissionRate = perSecond;
    engine().trace().event("particles").str("object", gameObject().name()).str("op", "rate").num("rate", perSecond);
}

void ParticleSystem::emit(int count) {
    if (count <= 0) return;
    engine().trace().event("particles").str("object", gameObject().name()).str("op", "emit").num("count", count);
    for (int i = 0; i < count; ++i) spawnOne();
}

void ParticleSystem::spawnOne() {
    // When the list is full the request is dropped, not queued, so a burst of 50 with room for 10
    // adds 10.
    if (static_cast<int>(particles_.size()) >= maxParticles) return;
    Random& rng = random();
    const Vec3 dir = transform().rotation().rotate(direction.normalized());
    // The jitter turns the direction after it is already in world space, so its two angles are
    // about the world's axes, not the object's.
    const Quat jitter = Quat::euler({rng.range(-spread, spread), rng.range(-spread, spread), 0.0f});
    particles_.push_back({transform().position(), jitter.rotate(dir) * startSpeed, 0.0f});
}

void ParticleSystem::onEnable() {
    if (playOnStart) play();
}

void ParticleSystem::onDisable() {
    // Quietly: an object switched off takes its particles with it.
    playing_ = false;
    pending_ = 0.0f;
    particles_.clear();
}

void ParticleSystem::advance(float dt) {
    for (Particle& p : particles_) {
        p.age += dt;
        p.position += p.velocity * dt;
    }
    std::erase_if(particles_, [&](const Particle& p) { return p.age >= lifetime; });
    if (!playing_ || emissionRate <= 0.0f) return;
    // Carries the fraction of a particle over to later frames: at a rate of 10 and a dt of 0.25,
    // pending_ becomes 2.5, two are spawned and 0.5 stays.
    pending_ += emissionRate * dt;
    while (pending_ >= 1.0f) {
        pending_ -= 1.0f;
        spawnOne();
    }
}

}  // namespace rd
