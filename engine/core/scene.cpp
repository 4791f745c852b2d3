/*
 * Keeps a scene's objects and assets and answers lookups by name. Objects sit in slots in the
 * order they are adopted and each remembers its slot index, so taking one out needs no search;
 * closing the holes moves the rest down in order and rewrites those indices. Sounds, clips and
 * templates live in maps keyed by name, which own them and hand out plain pointers, null for an
 * unknown name.
 */
#include "engine/core/scene.h"

namespace rd {

void SceneObjects::push(Slot object) {
    object->sceneAt_ = slots_.size();
    slots_.push_back(std::move(object));
}

SceneObjects::Slot SceneObjects::take(GameObject& object) {
    Slot out = std::move(slots_[object.sceneAt_]);
    ++holes_;
    return out;
}

void SceneObjects::closeUp(bool always) {
    // With 10 slots, 5 holes stay because 5 <= 10 - 5, while 6 are closed because 6 > 4; `always`
    // closes even a single hole. No walk may span this call, since its end pointer would be stale.
    if (holes_ == 0 || (!always && holes_ <= slots_.size() - holes_)) return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (!slots_[i]) continue;
        if (kept != i) slots_[kept] = std::move(slots_[i]);
        slots_[kept]->sceneAt_ = kept;
        ++kept;
    }
    slots_.resize(kept);
    holes_ = 0;
}

Scene::~Scene() {
    // Children before parents, so no object outlives the parent it points to.
    while (!objects_.slots_.empty()) objects_.slots_.pop_back();
}

std::vector<GameObject*> Scene::roots() const {
    std::vector<GameObject*> out;
    for (const auto& o : objects_)
        if (!o->parent() && !o->destroyed()) out.push_back(o.get());
    return out;
}

GameObject* Scene::find(std::string_view nameOrPath) const {
    if (nameOrPath.find('/') != std::string_view::npos) {
        for (const auto& o : objects_)
            if (!o->destroyed() && o->path() == nameOrPath) return o.get();
        return nullptr;
    }
    for (const auto& o : objects_)
        if (!o->destroyed() && o->name() == nameOrPath) return o.get();
    return nullptr;
}

AudioClip* Scene::sound(std::string_view name) const {
    auto it = sounds_.find(name);
    return it == sounds_.end() ? nullptr : it->second.get();
}

AnimationClip* Scene::clip(std::string_view name) const {
    auto it = clips_.find(name);
    return it == clips_.end() ? nullptr : it->second.get();
}

Template* Scene::findTemplate(std::string_view name) const {
    auto it = templates_.find(name);
    return it == templates_.end() ? nullptr : it->second.get();
}

AudioClip& Scene::addSound(std::string name) {
    auto& slot = sounds_[name];
    // A name already present gets a new clip in place of its old one, so pointers to the old one
    // dangle.
    slot = std::make_unique<AudioClip>();
    slot->name = std::move(name);
    return *slot;
}

AnimationClip& Scene::addClip(std::string name) {
    auto& slot = clips_[name];
    slot = std::make_unique<AnimationClip>();
    slot->name = std::move(name);
    return *slot;
}

Template& Scene::addTemplate(std::string name) {
    auto& slot = templates_[name];
    slot = std::make_unique<Template>(name, this);
    return *slot;
}

}  // namespace rd
