// The debris world on a rigid-body library: boxes, a ground plane, contacts between them, and
// bodies that fall asleep once they have come to rest.
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/destruction.h"

namespace rd {

namespace {
constexpr float kFriction = 0.8f;
constexpr float kRestitution = 0.1f;
constexpr float kLinearDamping = 0.05f;
constexpr float kAngularDamping = 0.3f;

btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }

/// Builds a T in `p`'s storage, in place of the one left there by a removed box (the storage is
/// kept so that boxes coming and going do not allocate), or in new storage the first time.
template <class T, class... A>
void remake(std::unique_ptr<T>& p, A&&... args) {
    if (!p) {
        p = std::make_unique<T>(std::forward<A>(args)...);
        return;
    }
    p->~T();
    ::new (static_cast<void*>(p.get())) T(std::forward<A>(args)...);
}
Vec3 rd3(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
}  // namespace

struct DebrisWorld::Impl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btStaticPlaneShape groundShape{btVector3(0, 1, 0), 0};
    std::unique_ptr<btRigidBody> ground;

    struct Box {
        std::unique_ptr<btBoxShape> shape;
        std::unique_ptr<btRigidBody> body;
        bool inWorld = false;  // false: removed, its storage waiting for the next box here
    };
    std::vector<Box> boxes;
    std::vector<int> free;
    std::size_t live = 0;

    Impl() {
        // The library times each stage of a step for its own profiler, which nothing here reads.
        btSetCustomEnterProfileZoneFunc([](const char*) {});
        btSetCustomLeaveProfileZoneFunc([] {});
        world.setGravity(btVector3(0, -9.81f, 0));
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &groundShape);
        info.m_friction = kFriction;
        info.m_restitution = kRestitution;
        ground = std::make_unique<btRigidBody>(info);
        world.addRigidBody(ground.get());
    }
    ~Impl() {
        for (Box& b : boxes)
            if (b.inWorld) world.removeRigidBody(b.body.get());
        world.removeRigidBody(ground.get());
    }
    btRigidBody* at(int i) const {
        if (i < 0 || static_cast<std::size_t>(i) >= boxes.size()) return nullptr;
        const Box& b = boxes[static_cast<std::size_t>(i)];
        return b.inWorld ? b.body.get() : nullptr;
    }
};

DebrisWorld::DebrisWorld() : impl_(std::make_unique<Impl>()) {}
DebrisWorld::~DebrisWorld() = default;

int DebrisWorld::add(Vec3 position, Quat rotation, Vec3 half, float mass) {
    int index = 0;
    if (!impl_->free.empty()) {
        index = impl_->free.back();
        impl_->free.pop_back();
    } else {
        index = static_cast<int>(impl_->boxes.size());
        impl_->boxes.emplace_back();
    }
    Impl::Box& b = impl_->boxes[static_cast<std::size_t>(index)];
    remake(b.shape, bt(half));
    const btTransform start(btQuaternion(rotation.x, rotation.y, rotation.z, rotation.w), bt(position));
    btVector3 inertia(0, 0, 0);
    const float m = mass > 0.0f ? mass : 1.0f;
    b.shape->calculateLocalInertia(m, inertia);
    // No motion state: the pose is read from the body itself, so the world need not write an
    // interpolated one after every step (it only ever is an output).
    btRigidBody::btRigidBodyConstructionInfo info(m, nullptr, b.shape.get(), inertia);
    info.m_startWorldTransform = start;
    info.m_friction = kFriction;
    info.m_restitution = kRestitution;
    info.m_linearDamping = kLinearDamping;
    info.m_angularDamping = kAngularDamping;
    remake(b.body, info);
    b.inWorld = true;
    impl_->world.addRigidBody(b.body.get());
    ++impl_->live;
    return index;
}

void DebrisWorld::remove(int body) {
    btRigidBody* r = impl_->at(body);
    if (!r) return;
    Impl::Box& b = impl_->boxes[static_cast<std::size_t>(body)];
    impl_->world.removeRigidBody(r);
    b.inWorld = false;
    impl_->free.push_back(body);
    --impl_->live;
}

void DebrisWorld::applyImpulse(int body, Vec3 impulse, Vec3 spin) {
    if (btRigidBody* r = impl_->at(body)) {
        r->activate(true);
        r->applyCentralImpulse(bt(impulse));
        r->setAngularVelocity(r->getAngularVelocity() + bt(spin));
    }
}

void DebrisWorld::applyForce(int body, Vec3 force) {
    if (btRigidBody* r = impl_->at(body)) {
        r->activate(true);
        r->applyCentralForce(bt(force));
    }
}

void DebrisWorld::accelerate(int body, Vec3 acceleration) {
    if (btRigidBody* r = impl_->at(body); r && r->getInvMass() > 0.0f) {
        r->activate(true);
        r->applyCentralForce(bt(acceleration) / r->getInvMass());
    }
}

Vec3 DebrisWorld::position(int body) const {
    const btRigidBody* r = impl_->at(body);
    return r ? rd3(r->getWorldTransform().getOrigin()) : Vec3{};
}

Quat DebrisWorld::rotation(int body) const {
    const btRigidBody* r = impl_->at(body);
    if (!r) return Quat::identity();
    const btQuaternion q = r->getWorldTransform().getRotation();
    return Quat{q.x(), q.y(), q.z(), q.w()};
}

bool DebrisWorld::resting(int body) const {
    const btRigidBody* r = impl_->at(body);
    return r && !r->isActive();
}

void DebrisWorld::step(float dt) {
    if (dt <= 0.0f) return;
    // One step of exactly dt (no sub-steps): the caller already runs at the fixed time step.
    impl_->world.stepSimulation(dt, 0);
}

std::size_t DebrisWorld::count() const { return impl_->live; }

}  // namespace rd
