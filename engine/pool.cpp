/*
 * Hands out objects built from templates and takes them back for reuse instead of destroying them.
 * A pool builds its preload inactive, `spawn` picks a free object of the same template or makes
 * one more, and `despawn` switches it off and frees its entry. Pools list themselves in a shared
 * registry while they exist, where they are found by name.
 */
#include "platform/pool.h"

#include <algorithm>

#include "engine/engine.h"
#include "platform/particles.h"
#include "platform/physics.h"

namespace rd {

void Pool::describe(ClassBuilder<Pool>& c) {
    c.field("poolName", &Pool::poolName)
        .field("preload", &Pool::preload)
        .field("preloadCount", &Pool::preloadCount);
}

const std::string& Pool::name() const { return poolName.empty() ? gameObject().name() : poolName; }

void Pool::onCreate() {
    pools().add(this);
    for (Template* t : preload)
        for (int i = 0; i < preloadCount; ++i) {
            // A null template in the list yields no object and is passed over.
            GameObject* o = make(t);
            if (o) items_.push_back({o, t, false});
        }
}

void Pool::onDestroy() { pools().remove(this); }

GameObject* Pool::make(Template* tmpl) {
    if (!tmpl) return nullptr;
    // Made inactive, so it is created only when first handed out.
    GameObject* o = engine().instantiate(*tmpl, transform().position(), Quat::identity(), &gameObject(), false);
    ++made_;
    // The number counts all objects of this pool, whatever their template, so no two share one.
    o->setName(tmpl->name() + " (" + std::to_string(made_) + ")");
    return o;
}

Transform* Pool::spawn(Template* tmpl, Vec3 position, Quat rotation) {
    if (!tmpl) return nullptr;
    Item* item = nullptr;
    // Entries whose object was destroyed from outside stay in the list but are not handed out
    // again.
    for (Item& it : items_)
        if (!it.spawned && it.tmpl == tmpl && !it.object->destroyed()) {
            item = &it;
            break;
        }
    if (!item) {
        GameObject* o = make(tmpl);
        items_.push_back({o, tmpl, false});
        item = &items_.back();
    }
    GameObject* o = item->object;
    // Marked before activation, so a spawn made by code that runs on activation cannot take the
    // same object. `item` is not used after that point, since such a spawn may grow `items_` and
    // move its entries.
    item->spawned = true;
    // A reused object is placed and stilled again: nothing of its last life carries over.
    o->transform().setPosition(position);
    o->transform().setRotation(rotation);
    // Stilled before activation: on first use `RigidBody::onCreate` sets the start velocity, and a
    // reset after it would wipe that out.
    for (RigidBody* b : o->getComponentsInChildren<RigidBody>(true)) b->resetMotion();
    o->setActive(true);
    engine().trace().event("pool").str("op", "spawn").str("pool", name()).str("template", tmpl->name()).str("object", o->name());
    return &o->transform();
}

void Pool::despawn(Transform* instance) {
    if (!instance) return;
    for (Item& it : items_) {
        // An object that is not handed out is ignored, so a second despawn does nothing.
        if (&it.object->transform() != instance || !it.spawned) continue;
        it.spawned = false;
        it.object->setActive(false);
        engine().trace().event("pool").str("op", "despawn").str("pool", name()).str("template", it.tmpl->name()).str("object", it.object->name());
        return;
    }
}

bool Pool::isSpawned(const Transform* instance) const {
    return std::any_of(items_.begin(), items_.end(),
                       [&](const Item& it) { return it.spawned && &it.object->transform() == instance; });
}

int Pool::spawnedCount() const {
    return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const Item& it) { return it.spawned; }));
}

int Pool::instanceCount() const { return static_cast<int>(items_.size()); }

Pool* Pools::get(std::string_view name) const {
    // With several pools of one name, the one registered first wins.
    for (Pool* p : pools_)
        if (p->name() == name) return p;
    return nullptr;
}

void Pools::add(Pool* pool) {
    if (std::find(pools_.begin(), pools_.end(), pool) == pools_.end()) pools_.push_back(pool);
}

void Pools::remove(Pool* pool) { std::erase(pools_, pool); }

}  // namespace rd
