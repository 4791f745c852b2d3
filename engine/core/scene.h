// A loaded scene: its objects and its assets (sound clips, animation clips, object templates).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/framework.h"

namespace rd {

/// What a template keeps so that a destroyed copy can be handed out again in place of a new one
/// (Engine::instantiate): the state every copy has as built, an entry per object in pre-order,
/// and the copies parked since they were destroyed. Only templates made entirely of
/// recyclable classes (ClassBuilder::recyclable) keep any.
struct TemplateSpares {
    enum class Kind : std::uint8_t {
        Unknown,     // no copy built yet
        Recyclable,  // destroyed copies are kept
        Built,       // a class in it is not recyclable: every copy is built anew
    };
    struct Object {
        std::string name;
        std::string tag;
        bool active = true;
        Vec3 position{};
        Quat rotation{};
        Vec3 scale = Vec3::one();
        std::size_t children = 0;
        /// A copy of each component as built, never live, and whether it was enabled.
        std::vector<std::unique_ptr<Component>> components;
        std::vector<std::uint8_t> enabled;
    };
    Kind kind = Kind::Unknown;
    std::vector<Object> asBuilt;
    /// Parked copies, each its objects in pre-order: trees[0, parked) hold one; the next
    /// `parking` are being filled by the engine's sweep after this round of destroys; those past
    /// them are empty and keep their storage for the next.
    std::vector<std::vector<std::unique_ptr<GameObject>>> trees;
    std::size_t parked = 0;
    std::size_t parking = 0;
};

/// An object template: an authored object tree that copies are made from. Copies are built from
/// the same description the scene file gives, so every copy starts exactly as authored; a copy
/// reused from the spares is put back into that same state.
class Template {
public:
    Template(std::string name, Scene* scene);
    ~Template();
    Template(const Template&) = delete;
    Template& operator=(const Template&) = delete;

    const std::string& name() const { return name_; }
    Scene* scene() const { return scene_; }

    struct Data;  // the parsed description, private to the loader
    Data& data() const { return *data_; }

    TemplateSpares& spares() { return spares_; }

    /// Set once a copy of it was refused for nesting too deep (Engine::instantiate): no copy of
    /// it is made from then on.
    bool refused() const { return refused_; }
    void refuse() { refused_ = true; }

private:
    std::string name_;
    Scene* scene_;
    std::unique_ptr<Data> data_;
    TemplateSpares spares_;
    bool refused_ = false;
};

/// A scene's objects, parents before their children. An object taken out leaves a hole that
/// walks pass over, and the holes are closed up once they outnumber the objects, so taking one
/// out costs the same however many objects the scene holds.
class SceneObjects {
public:
    using Slot = std::unique_ptr<GameObject>;
    class iterator {
    public:
        using value_type = Slot;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const Slot* at, const Slot* end) : at_(at), end_(end) { skip(); }
        const Slot& operator*() const { return *at_; }
        const Slot* operator->() const { return at_; }
        iterator& operator++() {
            ++at_;
            skip();
            return *this;
        }
        iterator operator++(int) {
            iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const iterator& o) const { return at_ == o.at_; }

    private:
        void skip() {
            while (at_ != end_ && !*at_) ++at_;
        }
        const Slot* at_ = nullptr;
        const Slot* end_ = nullptr;
    };
    iterator begin() const { return {slots_.data(), slots_.data() + slots_.size()}; }
    iterator end() const { return {slots_.data() + slots_.size(), slots_.data() + slots_.size()}; }
    bool empty() const { return slots_.size() == holes_; }
    std::size_t size() const { return slots_.size() - holes_; }

private:
    friend class Scene;
    friend class Engine;
    void push(Slot object);
    /// Takes the object out of its slot, leaving a hole.
    Slot take(GameObject& object);
    /// Closes the holes once they outnumber the objects.
    void closeUp(bool always = false);
    std::vector<Slot> slots_;
    std::size_t holes_ = 0;
};

class Scene {
public:
    Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    const std::string& file() const { return file_; }
    void setFile(std::string f) { file_ = std::move(f); }

    /// Every object of the scene, parents before their children.
    const SceneObjects& objects() const { return objects_; }
    std::vector<GameObject*> roots() const;
    /// By unique name, or by path "A/B/C" from a root; null when absent.
    GameObject* find(std::string_view nameOrPath) const;

    AudioClip* sound(std::string_view name) const;
    const std::map<std::string, std::unique_ptr<AudioClip>, std::less<>>& sounds() const { return sounds_; }
    AnimationClip* clip(std::string_view name) const;
    Template* findTemplate(std::string_view name) const;

    /// Takes ownership of a new object (parents must be adopted before their children).
    GameObject& adopt(std::unique_ptr<GameObject> object) {
        GameObject& o = *object;
        objects_.push(std::move(object));
        return o;
    }

    AudioClip& addSound(std::string name);
    AnimationClip& addClip(std::string name);
    Template& addTemplate(std::string name);

private:
    friend class Engine;
    friend class SceneBuilder;
    std::string name_;
    int buildIndex_;
    std::string file_;
    SceneObjects objects_;
    std::map<std::string, std::unique_ptr<AudioClip>, std::less<>> sounds_;
    std::map<std::string, std::unique_ptr<AnimationClip>, std::less<>> clips_;
    std::map<std::string, std::unique_ptr<Template>, std::less<>> templates_;
};

}  // namespace rd
