// The pool service: named pools of reusable objects made from templates.
//
// A pool is a scene object carrying a Pool component; its name (the object's name unless
// `poolName` is authored) is how the game looks it up. spawn() hands out an inactive instance of
// the template if one is free, otherwise makes a new one (the pool grows as needed), places it,
// resets its motion and activates it. despawn() deactivates the instance and keeps it for the
// next spawn of the same template. Instances live below the pool object and go with its scene.
//
// A spawn hands out the free instance of the template that was made first; free instances are
// kept per template in order, and each instance knows its rigid bodies, so neither spawn nor
// despawn searches or allocates once the pool has grown to what the game needs. An instance
// destroyed by something else leaves the pool (the engine tells it), so it is never handed out.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/framework.h"

namespace rd {

class Trace;
class RigidBody;

class Pool : public Component {
public:
    static constexpr std::string_view kClassName = "Pool";
    static void describe(ClassBuilder<Pool>& c);

    std::string poolName;
    /// Templates to make in advance, `preloadCount` instances each (at most kMaxPreload: each
    /// is a whole copy of its template).
    static constexpr int kMaxPreload = 1000;
    std::vector<Template*> preload;
    int preloadCount = 0;

    const std::string& name() const;
    /// An active instance of `tmpl` at the world position and rotation; null without a template
    /// or when its copy is refused (Engine::instantiate).
    Transform* spawn(Template* tmpl, Vec3 position, Quat rotation);
    /// Deactivates an instance of this pool; anything else is ignored.
    void despawn(Transform* instance);
    bool isSpawned(const Transform* instance) const;
    int spawnedCount() const;
    int instanceCount() const;

    void onCreate() override;
    void onDestroy() override;

    /// Engine side: one of this pool's instances is being destroyed.
    void forget(GameObject& instance);

private:
    struct Item {
        GameObject* object;  // null once destroyed
        Template* tmpl;
        bool spawned;
        std::vector<RigidBody*> bodies;  // below the instance, inactive ones included
    };
    /// Free instances of one template, a min-heap of item indices.
    struct FreeList {
        Template* tmpl;
        std::vector<std::size_t> items;
    };
    GameObject* make(Template* tmpl);
    std::size_t addItem(GameObject* object, Template* tmpl);
    FreeList& freeList(Template* tmpl);
    std::vector<Item> items_;
    std::vector<FreeList> free_;
    std::unordered_map<const Transform*, std::size_t> byTransform_;
    int spawned_ = 0;
    int made_ = 0;
    int gone_ = 0;  // items whose object was destroyed
};

class Pools {
public:
    Pool* get(std::string_view name) const;
    void add(Pool* pool);
    void remove(Pool* pool);
    void attachTrace(Trace* trace) { trace_ = trace; }
    Trace* trace() const { return trace_; }

private:
    std::vector<Pool*> pools_;
    Trace* trace_ = nullptr;
};

}  // namespace rd
