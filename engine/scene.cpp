/*
 * Owns a scene's objects and its named sounds, clips and templates, and finds them by name. Object
 * lookups walk the list in order and skip destroyed objects; asset lookups go through maps and
 * give null for an unknown name.
 */
#include "engine/scene.h"

namespace rd {

Scene::~Scene() {
    // Children before parents, so no object outlives the parent it points to.
    while (!objects_.empty()) objects_.pop_back();
}

std::vector<GameObject*> Scene::roots() const {
    std::vector<GameObject*> out;
    for (const auto& o : objects_)
        if (!o->parent() && !o->destroyed()) out.push_back(o.get());
    return out;
}

GameObject* Scene::find(std::string_view nameOrPath) const {
    // A slash makes it a full path; a bare name matches at any depth, and the first object in
    // order wins.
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
    // Adding a name again replaces the earlier sound and ends the pointers handed out for it;
    // clips and templates behave the same.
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
