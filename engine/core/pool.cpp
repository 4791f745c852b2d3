#include "platform/pool.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "platform/particles.h"
#include "platform/physics.h"

namespace rd {

void Pool::describe(ClassBuilder<Pool>& c) {
    c.field("poolName", &Pool::poolName)
        .field("preload", &Pool::preload)
        .field("preloadCount", &Pool::preloadCount, FieldRange::count().atMost(Pool::kMaxPreload));
}

const std::string& Pool::name() const { return poolName.empty() ? gameObject().name() : poolName; }

void Pool::onCreate() {
    pools().add(this);
    for (Template* t : preload)
        for (int i = 0; i < preloadCount; ++i) {
            GameObject* o = make(t);
            if (o) addItem(o, t);
        }
}

void Pool::onDestroy() {
    pools().remove(this);
    // Instances moved out from below the pool may outlive it.
    for (Item& it : items_)
        if (it.object) it.object->pooledBy_ = nullptr;
}

void Pool::forget(GameObject& instance) {
    const auto found = byTransform_.find(&instance.transform());
    if (found == byTransform_.end()) return;
    Item& it = items_[found->second];
    byTransform_.erase(found);
    if (it.spawned) --spawned_;
    it.spawned = false;
    it.object = nullptr;
    it.bodies.clear();
    ++gone_;
    // Its index may still be in the free list: spawn passes over it.
}

GameObject* Pool::make(Template* tmpl) {
    if (!tmpl) return nullptr;
    // Made inactive, so it is created only when first handed out; never one of the template's
    // spares, which the next copy of the template could take while the pool still lists it.
    GameObject* o = engine().instantiate(*tmpl, transform().position(), Quat::identity(), &gameObject(), false, false);
    if (!o) return nullptr;  // refused: the template copies itself without end
    ++made_;
    o->setName(tmpl->name() + " (" + std::to_string(made_) + ")");
    o->pooledBy_ = this;
    return o;
}

namespace {
// Min-heap by item index: the instance made first comes out first.
constexpr auto kLater = [](std::size_t a, std::size_t b) { return a > b; };
}  // namespace

Pool::FreeList& Pool::freeList(Template* tmpl) {
    for (FreeList& f : free_)
        if (f.tmpl == tmpl) return f;
    return free_.emplace_back(FreeList{tmpl, {}});
}

std::size_t Pool::addItem(GameObject* object, Template* tmpl) {
    const std::size_t index = items_.size();
    items_.push_back({object, tmpl, false, object->getComponentsInChildren<RigidBody>(true)});
    byTransform_[&object->transform()] = index;
    FreeList& f = freeList(tmpl);
    f.items.push_back(index);
    std::push_heap(f.items.begin(), f.items.end(), kLater);
    return index;
}

Transform* Pool::spawn(Template* tmpl, Vec3 position, Quat rotation) {
    if (!tmpl) return nullptr;
    FreeList& f = freeList(tmpl);
    std::size_t index = items_.size();
    while (!f.items.empty()) {
        std::pop_heap(f.items.begin(), f.items.end(), kLater);
        const std::size_t i = f.items.back();
        f.items.pop_back();
        if (items_[i].object) {
            index = i;
            break;
        }
    }
    bool fresh = false;
    if (index == items_.size()) {
        GameObject* made = make(tmpl);
        if (!made) return nullptr;
        index = addItem(made, tmpl);
        FreeList& mine = freeList(tmpl);  // addItem may have moved the free lists
        std::pop_heap(mine.items.begin(), mine.items.end(), kLater);
        mine.items.pop_back();
        fresh = true;
    }
    Item& item = items_[index];
    GameObject* o = item.object;
    item.spawned = true;
    ++spawned_;
    // A reused object is placed and stilled again: nothing of its last life carries over.
    o->transform().setPosition(position);
    o->transform().setRotation(rotation);
    for (RigidBody* b : item.bodies) b->resetMotion();
    o->setActive(true);
    // Its first activation may have added bodies of its own.
    if (fresh) items_[index].bodies = o->getComponentsInChildren<RigidBody>(true);
    engine().trace().event("pool").str("op", "spawn").str("pool", name()).str("template", tmpl->name()).str("object", o->name());
    return &o->transform();
}

void Pool::despawn(Transform* instance) {
    if (!instance) return;
    const auto found = byTransform_.find(instance);
    if (found == byTransform_.end()) return;
    const std::size_t index = found->second;
    Item& it = items_[index];
    if (!it.spawned) return;
    it.spawned = false;
    --spawned_;
    FreeList& f = freeList(it.tmpl);
    f.items.push_back(index);
    std::push_heap(f.items.begin(), f.items.end(), kLater);
    it.object->setActive(false);
    engine().trace().event("pool").str("op", "despawn").str("pool", name()).str("template", items_[index].tmpl->name()).str("object", items_[index].object->name());
}

bool Pool::isSpawned(const Transform* instance) const {
    const auto found = byTransform_.find(instance);
    return found != byTransform_.end() && items_[found->second].spawned;
}

int Pool::spawnedCount() const { return spawned_; }

int Pool::instanceCount() const { return static_cast<int>(items_.size()) - gone_; }

Pool* Pools::get(std::string_view name) const {
    for (Pool* p : pools_)
        if (p->name() == name) return p;
    return nullptr;
}

void Pools::add(Pool* pool) {
    if (std::find(pools_.begin(), pools_.end(), pool) == pools_.end()) pools_.push_back(pool);
}

void Pools::remove(Pool* pool) { std::erase(pools_, pool); }

}  // namespace rd
