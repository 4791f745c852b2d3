#include "platform/particles.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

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
        .field("layer", &ParticleSystem::layer)
        .field("shape", &ParticleSystem::shape)
        .field("radius", &ParticleSystem::radius)
        .field("burst", &ParticleSystem::burst, FieldRange::count())
        .field("drag", &ParticleSystem::drag)
        .field("rise", &ParticleSystem::rise)
        .field("growth", &ParticleSystem::growth);
}

void ParticleSystem::play() {
    if (playing_) return;
    playing_ = true;
    engine().trace().event("particles").str("object", gameObject().name()).str("op", "play");
    if (burst > 0) emit(burst);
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
    if (shape == "ring") {
        const float a = rng.range(0.0f, 6.2831853f);
        const Vec3 out{std::cos(a), 0.0f, std::sin(a)};
        const Vec3 heading = Vec3{out.x, direction.y, out.z}.normalized();
        particles_.push_back({.position = transform().position() + out * radius, .velocity = heading * startSpeed});
        return;
    }
    const Vec3 dir = transform().rotation().rotate(direction.normalized());
    const Quat jitter = Quat::euler({rng.range(-spread, spread), rng.range(-spread, spread), 0.0f});
    Vec3 at = transform().position();
    if (shape == "line") at += transform().right() * rng.range(-radius, radius);
    particles_.push_back({.position = at, .velocity = jitter.rotate(dir) * startSpeed});
}

void ParticleSystem::onEnable() {
    // Room for every particle at once, made when the system first comes to life rather than a
    // burst at a time in the middle of play.
    particles_.reserve(static_cast<std::size_t>(std::clamp(maxParticles, 0, 4096)));
    if (playOnStart) play();
}

void ParticleSystem::onDisable() {
    // Quietly: an object switched off takes its particles with it.
    playing_ = false;
    pending_ = 0.0f;
    pendingPush_ = {};
    particles_.clear();
}

void ParticleSystem::advance(float dt) {
    // Every particle ages by the same dt and new ones join at the back, so the list stays oldest
    // first and those whose time is up are always a run at the front.
    std::size_t expired = 0;
    // Per lane: velocity plus the push, times what drag keeps, plus the rise; then the position
    // moves by it and the age by dt. Adding -0 and multiplying by 1 change nothing, not even the
    // sign of a zero: what a system has no drag, rise or push for is left as it is.
    const bool slowed = drag != 0.0f || rise != 0.0f;
    const Vec3 p3 = slowed || pendingPush_ != Vec3{} ? pendingPush_ : Vec3{-0.0f, -0.0f, -0.0f};
    const float keep = slowed ? std::max(0.0f, 1.0f - drag * dt) : 1.0f;
    // Four floats as one value: one instruction a lane-wise step where the machine has them.
    using Lanes = float __attribute__((vector_size(16)));
    const Lanes push = {p3.x, p3.y, p3.z, -0.0f};
    const Lanes kept = {keep, keep, keep, 1.0f};
    const Lanes lift = {-0.0f, slowed ? rise * dt : -0.0f, -0.0f, -0.0f};
    const Lanes step = {dt, dt, dt, dt};
    pendingPush_ = {};
    static_assert(sizeof(Particle) == 2 * sizeof(Lanes) && offsetof(Particle, velocity) == sizeof(Lanes));
    for (Particle& p : particles_) {
        Lanes at;  // position and age
        Lanes v;   // velocity and the rate of ageing
        std::memcpy(&at, static_cast<const void*>(&p), sizeof at);
        std::memcpy(&v, static_cast<const void*>(&p.velocity), sizeof v);
        v = (v + push) * kept + lift;
        at += v * step;
        std::memcpy(static_cast<void*>(&p), &at, sizeof at);
        std::memcpy(static_cast<void*>(&p.velocity), &v, sizeof v);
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
