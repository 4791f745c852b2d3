// Particle systems: play, stop, a constant emission rate, bursts.
#pragma once

#include <vector>

#include "platform/framework.h"

namespace rd {

class ParticleSystem : public Component {
public:
    static constexpr std::string_view kClassName = "ParticleSystem";
    static constexpr Advance kAdvance = Advance::Particles;  // advanced by the engine each frame
    static void describe(ClassBuilder<ParticleSystem>& c);

    bool playOnStart = false;    // plays each time it is enabled (pooled effects replay)
    float emissionRate = 10.0f;  // particles per second of scaled time while playing
    float lifetime = 1.0f;       // seconds
    float startSpeed = 1.0f;
    float startSize = 0.1f;
    Vec3 color{1.0f, 1.0f, 1.0f};
    Vec3 direction{0.0f, 1.0f, 0.0f};
    float spread = 15.0f;        // degrees
    int maxParticles = 500;
    int layer = 0;               // desktop drawing: higher layers over lower ones (smoke behind flame)

    void play();
    void stop();
    bool isPlaying() const { return playing_; }
    void setEmissionRate(float perSecond);
    void emit(int count);
    int particleCount() const { return static_cast<int>(particles_.size()); }

    struct Particle {
        Vec3 position;
        Vec3 velocity;
        float age = 0.0f;
    };
    const std::vector<Particle>& particles() const { return particles_; }
    /// Changes the velocity of every particle within `radius` of `centre` (all of them when
    /// `radius` is 0 or less) by `deltaV` (a wind's push).
    void push(Vec3 centre, float radius, Vec3 deltaV) {
        for (Particle& p : particles_)
            if (radius <= 0.0f || (p.position - centre).sqrMagnitude() <= radius * radius) p.velocity += deltaV;
    }

    void onEnable() override;
    void onDisable() override;
    /// Engine side: ages particles and emits by rate over `dt` seconds of scaled time.
    void advance(float dt);

private:
    static constexpr int kReservedAtMost = 4096;
    void spawnOne();
    std::vector<Particle> particles_;
    float pending_ = 0.0f;
    bool playing_ = false;
};

}  // namespace rd
