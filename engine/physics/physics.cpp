/*
 * Gathers forces and torques on bodies between steps and spends them in one integration pass. An
 * enabled body joins the shared list and a disabled one leaves it; each body remembers its slot
 * there, so neither needs a search. `Physics::step` walks that list, has each body move its own
 * transform, and closes the gaps that removals left.
 */
#include "platform/physics.h"

#include <algorithm>

#include "engine/core/engine.h"

namespace rd {

void RigidBody::describe(ClassBuilder<RigidBody>& c) {
    c.recyclable()
        .listsLive()
        .field("mass", &RigidBody::mass)
        .field("drag", &RigidBody::drag)
        .field("angularDrag", &RigidBody::angularDrag)
        .field("useGravity", &RigidBody::useGravity)
        .field("isKinematic", &RigidBody::isKinematic)
        .field("startVelocity", &RigidBody::startVelocity);
}

void RigidBody::setVelocity(Vec3 v) {
    velocity_ = v;
    engine().trace().event("physics").str("op", "velocity").str("object", gameObject().name()).vec("value", v);
}

void RigidBody::addRelativeForce(Vec3 f) {
    // The force comes in the body's own axes and is summed in world axes; the trace keeps it as
    // given.
    force_ += transform().rotation().rotate(f);
    engine().trace().event("physics").str("op", "force").str("object", gameObject().name()).vec("value", f);
}

void RigidBody::addRelativeTorque(Vec3 t) {
    torque_ += transform().rotation().rotate(t);
    engine().trace().event("physics").str("op", "torque").str("object", gameObject().name()).vec("value", t);
}

void RigidBody::addForce(Vec3 worldForce) { force_ += worldForce; }

void RigidBody::resetMotion() {
    velocity_ = {};
    angularVelocity_ = {};
    force_ = {};
    torque_ = {};
}

void RigidBody::onCreate() {
    if (startVelocity != Vec3::zero()) setVelocity(transform().rotation().rotate(startVelocity));
}

void RigidBody::onEnable() { physics().add(this); }
void RigidBody::onDisable() { physics().remove(this); }

void RigidBody::step(float dt, Vec3 gravity) {
    if (isKinematic) {
        // Pushes on a kinematic body are dropped here, so they do not pile up and burst out once
        // it stops being kinematic.
        force_ = torque_ = {};
        return;
    }
    // A mass of zero or less counts as 1, which keeps the divisions below defined.
    const float m = mass > 0.0f ? mass : 1.0f;
    velocity_ += force_ * (dt / m);
    angularVelocity_ += torque_ * (dt / m);
    if (useGravity) velocity_ += gravity * dt;
    // The floor at 0 lets strong drag stop a body but not reverse it: drag 60 at dt 0.02 gives 1 -
    // 1.2, taken as 0.
    velocity_ *= std::max(0.0f, 1.0f - drag * dt);
    angularVelocity_ *= std::max(0.0f, 1.0f - angularDrag * dt);
    force_ = torque_ = {};

    Transform& t = transform();
    t.setPosition(t.position() + velocity_ * dt);
    const float speed = angularVelocity_.magnitude();
    if (speed > 0.0f) {
        // Angular velocity is in radians per second about a world axis, hence the conversion to
        // degrees and the turn on the left.
        const Quat turn = Quat::angleAxis(speed * dt * Quat::kRadToDeg, angularVelocity_ / speed);
        t.setRotation(turn * t.rotation());
    }
}

void Physics::add(RigidBody* body) {
    // A slot counts only if the list holds this very body there, so adding twice changes nothing.
    if (body->slot_ < bodies_.size() && bodies_[body->slot_] == body) return;
    body->slot_ = bodies_.size();
    bodies_.push_back(body);
    ++count_;
}

void Physics::remove(RigidBody* body) {
    if (body->slot_ >= bodies_.size() || bodies_[body->slot_] != body) return;
    // Nulled rather than erased: `Physics::step` may be walking the list, and the other bodies'
    // slots must stay right.
    bodies_[body->slot_] = nullptr;
    body->slot_ = static_cast<std::size_t>(-1);
    --count_;
}

void Physics::step(float dt) {
    // Closes the gaps on the way; a body may leave during its step (a gap behind the cursor).
    const std::size_t n = bodies_.size();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        RigidBody* b = bodies_[i];
        if (!b) continue;
        b->step(dt, gravity);
        if (bodies_[i] != b) continue;  // left during its step
        b->slot_ = kept;
        bodies_[kept++] = b;
    }
    // Bodies added during the step sit past `n`; they move down with the rest.
    for (std::size_t i = n; i < bodies_.size(); ++i) {
        RigidBody* b = bodies_[i];
        if (!b) continue;
        b->slot_ = kept;
        bodies_[kept++] = b;
    }
    bodies_.resize(kept);
}

}  // namespace rd
