// The debris world on a rigid-body library: boxes, a ground plane, contacts between them, and
// bodies that fall asleep once they have come to rest.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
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
constexpr int kSolverIterations = 5;
constexpr float kGroundContact = 0.1f;  // m: a box's bounds reach this low when it lies on the ground
// Rubble that has all but stopped (below these for the library's two seconds) is put to sleep
// and costs nothing until something wakes it.
constexpr float kSleepSpeed = 1.2f;   // m/s
constexpr float kSleepSpin = 1.6f;    // rad/s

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

// The library's heap blocks, kept when it frees them and handed back for its next request of
// the same size: the broadphase takes a block for each box added and each box that moves
// between its trees, so without this every blast would allocate. Blocks up to kPooledAtMost
// bytes are kept (for ever: few sizes, as many as were live at once); larger ones, the growing
// arrays, go back to the heap. Each block is zeroed as it is handed out, as the library's own
// allocator does.
class RecycledBlocks {
public:
    static void* take(std::size_t size, int alignment) {
        const std::size_t align = std::max<std::size_t>(kHeader, static_cast<std::size_t>(std::max(alignment, 1)));
        const std::size_t payload = (std::max<std::size_t>(size, 1) + kHeader - 1) / kHeader * kHeader;
        const bool pooled = align == kHeader && payload <= kPooledAtMost;
        const std::uint32_t sizeClass = pooled ? static_cast<std::uint32_t>(payload / kHeader - 1) : kUnpooled;
        char* p = nullptr;
        if (pooled) {
            Lock lock;
            if (Block* b = free_[sizeClass]) {
                free_[sizeClass] = b->next;
                p = reinterpret_cast<char*>(b);
            }
        }
        if (!p) {
            // Room for the header and the payload however the heap aligns the block.
            char* base = static_cast<char*>(::operator new(align - 1 + kHeader + payload));
            const auto at = reinterpret_cast<std::uintptr_t>(base) + kHeader;
            p = base + (kHeader + (align - at % align) % align);
            Header h{sizeClass, static_cast<std::uint32_t>(p - base)};
            std::memcpy(p - kHeader, &h, sizeof h);
        }
        std::memset(p, 0, payload);
        return p;
    }

    static void give(void* block) {
        if (!block) return;
        char* p = static_cast<char*>(block);
        Header h;
        std::memcpy(&h, p - kHeader, sizeof h);
        if (h.sizeClass == kUnpooled) {
            ::operator delete(p - h.offset);
            return;
        }
        Lock lock;
        auto* b = reinterpret_cast<Block*>(p);
        b->next = free_[h.sizeClass];
        free_[h.sizeClass] = b;
    }

private:
    static constexpr std::size_t kHeader = 16;
    static constexpr std::size_t kPooledAtMost = 1024;
    static constexpr std::uint32_t kUnpooled = ~0u;
    struct Header {
        std::uint32_t sizeClass;
        std::uint32_t offset;  // from the start of the heap block to the caller's part
    };
    struct Block {
        Block* next;
    };
    // Debris worlds may step on more than one thread (tests); a hand-off is a few instructions.
    struct Lock {
        Lock() {
            while (busy_.test_and_set(std::memory_order_acquire)) {
            }
        }
        ~Lock() { busy_.clear(std::memory_order_release); }
    };
    static inline std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
    static inline std::array<Block*, kPooledAtMost / kHeader> free_{};
};

/// Before the library's first allocation: its blocks must all be freed by the function that made them.
void recycleTheLibrarysBlocks() {
    static const bool installed = [] {
        btAlignedAllocSetCustomAligned(RecycledBlocks::take, RecycledBlocks::give);
        return true;
    }();
    (void)installed;
}

// The solver with room in its lists of contacts made at the start: the library sizes them to
// the most contacts seen so far, so each new most would allocate in the middle of a blast.
class Solver : public btSequentialImpulseConstraintSolver {
public:
    static constexpr int kContactRoom = 1024;
    Solver() {
        m_orderTmpConstraintPool.reserve(kContactRoom);
        m_orderFrictionConstraintPool.reserve(kContactRoom);
    }
};

// Boxes never sweep ahead (no continuous collision detection): of the library's pass that
// would make contacts for a sweep, which works out every moving box's next pose and drops it,
// only resetting the hit fractions does anything.
class World : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

protected:
    // A box asleep has no speed to damp and stays where it is; the pose predicted for it here
    // is only read once it is awake, and made again before that.
    void predictUnconstraintMotion(btScalar timeStep) override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
            btRigidBody* body = m_nonStaticRigidBodies[i];
            if (body->isStaticOrKinematicObject() || !body->isActive()) continue;
            body->applyDamping(timeStep);
            body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
        }
    }
    void createPredictiveContacts(btScalar) override {
        releasePredictiveContacts();
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) m_nonStaticRigidBodies[i]->setHitFraction(1.0f);
    }
};
}  // namespace

struct DebrisWorld::Impl {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    Solver solver;
    World world{&dispatcher, &broadphase, &solver, &config};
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
        // Loose rubble, not a stack to hold up: a few solver rounds a step keep it on the ground
        // at half the work of the library's default.
        world.getSolverInfo().m_numIterations = kSolverIterations;
        // Bounds of boxes that sleep, and of the ground, do not change: only moving ones are
        // brought up to date each step.
        world.setForceUpdateAllAabbs(false);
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

DebrisWorld::DebrisWorld() {
    recycleTheLibrarysBlocks();
    impl_ = std::make_unique<Impl>();
}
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
    info.m_linearSleepingThreshold = kSleepSpeed;
    info.m_angularSleepingThreshold = kSleepSpin;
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
    // A steady push keeps a moving box moving; it does not wake one that has come to rest.
    if (btRigidBody* r = impl_->at(body); r && r->isActive() && r->getInvMass() > 0.0f) {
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

bool DebrisWorld::grounded(int body) const {
    const btRigidBody* r = impl_->at(body);
    if (!r || !r->isActive()) return true;
    btVector3 low, high;
    r->getAabb(low, high);
    return low.y() < kGroundContact;
}

void DebrisWorld::step(float dt) {
    // With no box in it the world has nothing to move: the ground alone is not stepped.
    if (dt <= 0.0f || impl_->live == 0) return;
    // One step of exactly dt (no sub-steps): the caller already runs at the fixed time step.
    impl_->world.stepSimulation(dt, 0);
}

std::size_t DebrisWorld::count() const { return impl_->live; }

}  // namespace rd
