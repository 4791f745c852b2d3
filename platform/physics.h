// Minimal rigid bodies, stepped at the fixed time step on scaled time.
//
// Forces and torques added with addRelativeForce/addRelativeTorque are in the body's own axes
// and act during the next fixed step only (continuous-force mode: velocity changes by
// force / mass * step). Torque uses a unit inertia scaled by mass.
#pragma once

#include <vector>

#include "platform/framework.h"

namespace rd {

class Trace;

class RigidBody : public Component {
public:
    static constexpr std::string_view kClassName = "RigidBody";
    static void describe(ClassBuilder<RigidBody>& c);

    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    /// Velocity in the body's own axes given to it when it is created: a template authored with
    /// it (a rocket) flies off the moment it is copied, whoever copies it.
    Vec3 startVelocity{};
    /// Whether the renderer draws the body between fixed steps rather than at the last one.
    enum class Interpolation { None, Interpolate };
    Interpolation interpolation = Interpolation::None;

    Vec3 velocity() const { return velocity_; }
    Vec3 angularVelocity() const { return angularVelocity_; }  // radians per second, world axes
    void setVelocity(Vec3 v);
    void setAngularVelocity(Vec3 w) { angularVelocity_ = w; }
    void addRelativeForce(Vec3 f);
    void addRelativeTorque(Vec3 t);
    void addForce(Vec3 worldForce);
    /// Clears motion and pending forces (a pooled object handed out again).
    void resetMotion();

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;

    /// Engine side: one fixed step of `dt` seconds.
    void step(float dt, Vec3 gravity);

private:
    friend class Physics;
    std::size_t slot_ = static_cast<std::size_t>(-1);  // place in the physics' body list
    Vec3 velocity_{};
    Vec3 angularVelocity_{};
    Vec3 force_{};   // world axes, this step
    Vec3 torque_{};  // world axes, this step
};

class Physics {
public:
    Vec3 gravity{0.0f, -9.81f, 0.0f};

    /// Each body knows its place in the list, so adding and removing cost O(1); a body removed
    /// leaves a gap that the next step closes, keeping the others in the order they came.
    void add(RigidBody* body);
    void remove(RigidBody* body);
    /// Steps every body in once, in the order they came; one added during the step waits for
    /// the next.
    void step(float dt);
    std::size_t bodyCount() const { return count_; }
    /// Every body in the order they came, with a null where one was removed since the last step.
    const std::vector<RigidBody*>& bodies() const { return bodies_; }

    void attachTrace(Trace* trace) { trace_ = trace; }
    Trace* trace() const { return trace_; }

private:
    std::vector<RigidBody*> bodies_;  // null: a gap
    std::size_t count_ = 0;
    Trace* trace_ = nullptr;
};

}  // namespace rd
