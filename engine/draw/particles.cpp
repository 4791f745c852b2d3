#include "platform/particles.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"

namespace rd {

void ParticleSystem::describe(ClassBuilder<ParticleSystem>& c) {
    c.recyclable()
        .listsLive()
        .field("playOnStart", &ParticleSystem::playOnStart)
        .field("emissionRate", &ParticleSystem::emissionRate)
        .field("lifetime", &ParticleSystem::lifetime)
        .field("startSpeed", &ParticleSystem::startSpeed)
        .field("startSize", &ParticleSystem::startSize)
        .field("color", &ParticleSystem::color)
        .field("direction", &ParticleSystem::direction)
        .field("spread", &ParticleSystem::spread)
        .field("maxParticles", &ParticleSystem::maxParticles, FieldRange::count())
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
    // Past the limit nothing is made: a huge count must not loop for nothing.
    const int room = std::max(0, maxParticles - static_cast<int>(particles_.size()));
    for (int i = 0; i < std::min(count, room); ++i) spawnOne();
}

void ParticleSystem::spawnOne() {
    if (static_cast<int>(particles_.size()) >= maxParticles) return;
    // Room for the whole limit at the first particle, so the buffer is not regrown as it fills
    // (a copy handed out again keeps it); a limit mistyped huge is not reserved in full.
    if (particles_.capacity() == 0) particles_.reserve(static_cast<std::size_t>(std::min(maxParticles, kReservedAtMost)));
    Random& rng = random();
    const Vec3 dir = transform().rotation().rotate(direction.normalized());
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
    // Every particle ages by the same dt and new ones join at the back, so the list stays oldest
    // first and those whose time is up are always a run at the front.
    std::size_t expired = 0;
    for (Particle& p : particles_) {
        p.age += dt;
        p.position += p.velocity * dt;
        if (p.age >= lifetime) ++expired;
    }
    particles_.erase(particles_.begin(), particles_.begin() + static_cast<std::ptrdiff_t>(expired));
    if (!playing_ || emissionRate <= 0.0f) return;
    pending_ += emissionRate * dt;
    if (!(pending_ >= 1.0f)) return;
    // Whole particles due now, at most as many as there is room for; the fraction waits. (At a
    // rate of millions a second, counting down one by one in float would never end.)
    const float whole = std::floor(pending_);
    pending_ = std::isfinite(pending_) ? pending_ - whole : 0.0f;
    const int room = std::max(0, maxParticles - static_cast<int>(particles_.size()));
    const int due = whole < static_cast<float>(room) ? static_cast<int>(whole) : room;
    for (int i = 0; i < due; ++i) spawnOne();
}

}  // namespace rd
