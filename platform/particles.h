// Particle systems: play, stop, a constant emission rate, bursts.
#pragma once

#include <string>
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
    /// Where particles are born: "cone" at the system's position, along `direction` within
    /// `spread`; "ring" on a level circle of `radius` about it, heading outward (tilted up by
    /// `direction`'s height, a shock front's dust); "line" anywhere along the system's own x axis
    /// within `radius` of it, along `direction` within `spread` (a wall of dust).
    std::string shape = "cone";
    float radius = 0.0f;
    int burst = 0;               // particles made at once each time it starts playing
    float drag = 0.0f;           // share of its speed a particle loses per second
    float rise = 0.0f;           // upward acceleration (m/s²; negative falls)
    float growth = 2.0f;         // in perspective: size at the end of a life as a multiple of the start

    void play();
    void stop();
    bool isPlaying() const { return playing_; }
    void setEmissionRate(float perSecond);
    void emit(int count);
    int particleCount() const { return static_cast<int>(particles_.size()); }

    /// Two lanes of four: where it is and its age, how it moves and the 1 that ages it as it
    /// moves, so a step is one pass of four-wide arithmetic over each.
    struct alignas(16) Particle {
        Vec3 position;
        float age = 0.0f;
        Vec3 velocity;
        float ageRate = 1.0f;
    };
    const std::vector<Particle>& particles() const { return particles_; }
    /// Changes the velocity of every particle within `radius` of `centre` (all of them when
    /// `radius` is 0 or less) by `deltaV` (a wind's push).
    /// A push on all of them waits for the next advance, which makes it in the same pass as the
    /// motion (as it would be for the particles there are then).
    void push(Vec3 centre, float radius, Vec3 deltaV) {
        if (radius <= 0.0f) {
            pendingPush_ += deltaV;
            return;
        }
        for (Particle& p : particles_)
            if ((p.position - centre).sqrMagnitude() <= radius * radius) p.velocity += deltaV;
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
    Vec3 pendingPush_{};
    bool playing_ = false;
};

}  // namespace rd
