// The scene and frame-loop framework: scene objects, transforms, components and their lifecycle,
// timed routines and delayed calls, and the class descriptions that let authored scenes set a
// component's fields and call its operations by name.
//
// Lifecycle of a component (each call on the main thread, in this fixed order within a frame):
//   onCreate()     once, when its object is first active in the hierarchy (at scene load for
//                  objects authored active), after every authored field is set.
//   onEnable()     right after onCreate(), and each time the component becomes active and
//                  enabled again; onDisable() each time it stops being so.
//   onStart()      once, at the start of the first frame in which it is active and enabled,
//                  before any onUpdate() of that frame.
//   onFixedUpdate() once per fixed physics step that falls in the frame, before the step.
//   onUpdate()     each frame while active and enabled.
//   onLateUpdate() each frame after every onUpdate(), delayed call and routine of that frame.
//   onPause(bool)  when the application is paused (true) or resumed (false).
//   onQuit()       when the application quits, before anything is destroyed.
//   onDestroy()    when it is destroyed (scene unload included). Its routines and delayed calls
//                  are cancelled right after, before the component itself is freed.
// A copy of a template kept for reuse (Engine::instantiate) is the same C++ object in each of
// its lives; each life starts as built and runs the calls above from onCreate() again.
//
// The frame, as Engine::runFrame() performs it:
//   1. clocks advance; the front end's frame-start hook runs (the headless runner's script
//      actions); animations, sounds and particles advance by the new frame's time; then the
//      ads SDK delivers the answers and ad events that are due (platform/ads.h);
//   2. input for the frame is in place; the UI handles touches on controls: presses as fingers
//      land (a touch that begins away from every control clears the selection), clicks as they
//      lift (platform/ui.h);
//   3. fixed steps due in this frame (onFixedUpdate, then the physics step), on scaled time;
//   4. onStart() for components that have not started;
//   5. onUpdate();
//   6. delayed calls that are due, then routines whose wait is over;
//   7. onLateUpdate();
//   8. routines waiting for the end of the frame; sounding audio sources move their voices to
//      where their objects are now;
//   9. the pre-render notification for the camera to be drawn (platform/display.h), then the
//      front end draws;
//  10. deferred destroys, then a requested scene load, take effect.
// Objects and components added during a phase join the next phase that walks them. A phase visits
// only the components whose class overrides its call (and Start those with onStart, onUpdate or
// onLateUpdate), each at most once, in the order the engine took them in.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

#include "platform/math.h"
#include "platform/routine.h"

namespace rd {

class Engine;
class GameObject;
class Component;
class Scene;
class Template;
struct AudioClip;
struct AnimationClip;

// Services, each declared in its own platform header.
class Time;
class Scenes;
class Input;
class Ui;
class AudioSystem;
class Haptics;
class Settings;
class App;
class Random;
class Log;
class Pools;
class Display;
class Physics;
class AdNetwork;
class Consent;
class RatePrompt;
class Pool;

/// Argument of an operation or routine called by name.
using Arg = std::variant<std::monostate, int, float, std::string>;
enum class ArgType { None, Int, Float, Text };

/// Whether `arg` can be given to an operation taking `type`. A number given to a whole-number
/// operation must be finite and, its fraction cut off, within the int range; everything else
/// fits (a missing or text argument reads as 0). Callers passing arguments read from a file
/// refuse one that does not fit, saying kWholeArgument.
bool argumentFits(ArgType type, const Arg& arg);
inline constexpr std::string_view kWholeArgument = "a whole number from -2147483648 to 2147483647";

// ---------------------------------------------------------------------------------------------
// Transform

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(&owner) {}

    GameObject& gameObject() const { return *owner_; }
    Transform* parent() const;

    Vec3 localPosition() const { return localPosition_; }
    Quat localRotation() const { return localRotation_; }
    Vec3 localScale() const { return localScale_; }
    void setLocalPosition(Vec3 p) { localPosition_ = p; }
    void setLocalRotation(Quat q) { localRotation_ = q.normalized(); }
    void setLocalScale(Vec3 s) { localScale_ = s; }

    /// Local Euler angles in degrees.
    Vec3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void setLocalEulerAngles(Vec3 degrees) { localRotation_ = Quat::euler(degrees); }

    Vec3 position() const;
    Quat rotation() const;
    void setPosition(Vec3 world);
    void setRotation(Quat world);

    /// Moves by `delta` expressed in this transform's own axes.
    void translateLocal(Vec3 delta) { setPosition(position() + rotation().rotate(delta)); }
    /// Turns so that forward points at `target` (world position).
    void lookAt(Vec3 target, Vec3 up = Vec3::up());
    Vec3 forward() const { return rotation().rotate(Vec3::forward()); }
    Vec3 up() const { return rotation().rotate(Vec3::up()); }
    Vec3 right() const { return rotation().rotate(Vec3::right()); }

    /// Point in this transform's local space to world space (scale included).
    Vec3 toWorld(Vec3 local) const;

private:
    friend class Engine;  // puts a reused copy back exactly as built
    GameObject* owner_;
    Vec3 localPosition_{};
    Quat localRotation_{};
    Vec3 localScale_ = Vec3::one();
};

// ---------------------------------------------------------------------------------------------
// Class descriptions

enum class FieldType {
    Bool, Int, Float, Text, Vector, VectorList,
    Sound, SoundList, Clip, ClipList,
    Object, ObjectList, TransformRef, TransformList, TemplateRef, TemplateList, ComponentRef,
    ComponentList, Calls,
};

/// An authored call of an operation on a component (a control's bound operation).
struct CallBinding {
    Component* target = nullptr;
    std::string method;
    Arg arg;
};

using FieldValue = std::variant<bool, int, float, std::string, Vec3, std::vector<Vec3>, AudioClip*,
                                std::vector<AudioClip*>, AnimationClip*,
                                std::vector<AnimationClip*>, GameObject*,
                                std::vector<GameObject*>, Transform*, std::vector<Transform*>,
                                Template*, std::vector<Template*>, Component*,
                                std::vector<Component*>,
                                std::vector<CallBinding>>;

/// The most of anything a scene may ask for in one number: clip and ammunition counts, particle
/// limits, bursts, list lengths. A phone holds that many; a typo of a few more digits would have
/// a load or a frame allocate or loop without end.
inline constexpr int kMaxAuthoredCount = 10000;

/// The values an authored number may take (Int and Float fields); the scene loader refuses
/// the others, naming the field. Every authored number must also be finite and fit a float.
struct FieldRange {
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
    bool minExcluded = false;  // "above min" rather than "at least min"

    static constexpr FieldRange atLeast(double v) { return {v, std::numeric_limits<double>::infinity(), false}; }
    static constexpr FieldRange above(double v) { return {v, std::numeric_limits<double>::infinity(), true}; }
    /// A count, size or length: from `least` to kMaxAuthoredCount.
    static constexpr FieldRange count(double least = 0) { return atLeast(least).atMost(kMaxAuthoredCount); }
    constexpr FieldRange atMost(double v) const { return {min, v, minExcluded}; }
    constexpr bool contains(double v) const { return (minExcluded ? v > min : v >= min) && v <= max; }
};

struct FieldInfo {
    std::string name;
    FieldType type = FieldType::Int;
    FieldRange range;
    /// For component references: the referenced class name and a finder on an object.
    std::string componentClass;
    std::function<Component*(GameObject&)> findOn;
    std::function<void(Component&, const FieldValue&)> set;
    std::function<FieldValue(const Component&)> get;
    /// For reference fields: sets what refers to `dying` (the object, its transform or one of
    /// its components) to null in place, and drops bound calls into it.
    std::function<void(Component&, const GameObject& dying)> forget;
};

struct MethodInfo {
    std::string name;
    ArgType arg = ArgType::None;
    std::function<void(Component&, const Arg&)> call;
};

struct RoutineInfo {
    std::string name;
    ArgType arg = ArgType::None;
    std::function<Routine(Component&, const Arg&)> start;
};

/// The per-frame phases a component class takes part in, each walked from a list of its own
/// (see Engine::runFrame). A class is in a phase when it overrides that phase's call; every class
/// with onStart, onUpdate or onLateUpdate is in Start, which marks it started.
enum FramePhase : std::uint8_t { kPhaseAdvance, kPhaseFixedUpdate, kPhaseStart, kPhaseUpdate, kPhaseLateUpdate, kPhaseCount };

/// What the engine advances by itself at the start of each frame.
enum class Advance : std::uint8_t { None, Animation, Particles };

struct ClassInfo {
    std::string name;
    std::type_index type = typeid(void);
    std::uint8_t phases = (1u << kPhaseCount) - 1;  // bit per FramePhase; the registry narrows it
    Advance advance = Advance::None;
    std::function<std::unique_ptr<Component>()> create;
    /// Set for recyclable classes only (ClassBuilder::recyclable): an as-built copy of a
    /// component, and putting one back into that state (its own part; the engine's bookkeeping is
    /// never copied).
    std::unique_ptr<Component> (*copyAsBuilt)(const Component&) = nullptr;
    void (*restoreAsBuilt)(Component& into, const Component& asBuilt) = nullptr;
    /// Recyclable only in templates that leave every reference field of it unset
    /// (ClassBuilder::recyclableWhereUnset).
    bool recyclableWhereUnset = false;
    /// Components of a recyclable class added to a copy after it was built, kept when the copy
    /// is handed out again, for the next GameObject::addComponent of the class; `fresh` is one
    /// as constructed, which such a component is put back to.
    mutable std::vector<std::unique_ptr<Component>> spares;
    mutable std::unique_ptr<Component> fresh;
    std::vector<FieldInfo> fields;
    /// Whether a field refers to objects, their transforms or components (or binds calls):
    /// only such components are visited to forget an object being destroyed.
    bool refersToObjects = false;
    /// Set for classes whose live components the engine lists (ClassBuilder::listsLive).
    bool listsLive = false;
    /// Those components, between their onEnable and onDisable, in no particular order: what a
    /// component acting on every one of them walks instead of searching the scenes each frame.
    /// The engine's own bookkeeping, kept here so that joining and leaving take no search.
    mutable std::vector<Component*> live;
    std::vector<MethodInfo> methods;
    std::vector<RoutineInfo> routines;

    const FieldInfo* field(std::string_view n) const;
    const MethodInfo* method(std::string_view n) const;
    const RoutineInfo* routine(std::string_view n) const;
};

// ---------------------------------------------------------------------------------------------
// Component

class Component {
public:
    Component() = default;
    virtual ~Component() = default;

    GameObject& gameObject() const { return *object_; }
    Transform& transform() const;
    Engine& engine() const;
    const ClassInfo& classInfo() const { return *info_; }
    bool destroyed() const { return destroyed_; }
    /// When the engine took it in: later components have larger numbers (0: not yet).
    std::uint64_t order() const { return order_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isActiveAndEnabled() const;

    template <class T> T* getComponent() const;

    // Lifecycle: see the file comment for when each is called.
    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void onStart() {}
    virtual void onFixedUpdate() {}
    virtual void onUpdate() {}
    virtual void onLateUpdate() {}
    virtual void onPause(bool /*paused*/) {}
    virtual void onQuit() {}
    virtual void onDestroy() {}

    // Timed routines, owned by this component.
    using RoutineId = std::uint64_t;
    /// Starts `r` now: it runs up to its first wait before this returns.
    RoutineId startRoutine(Routine r);
    /// Starts the routine registered under `name`; unknown names are logged and ignored.
    RoutineId startRoutine(std::string_view name, const Arg& arg = {});
    void stopRoutine(RoutineId id);
    void stopRoutines(std::string_view name);
    void stopAllRoutines();

    // Delayed calls of registered operations, on scaled time, owned by this component.
    void callLater(std::string_view method, float delaySeconds);
    void callRepeating(std::string_view method, float delaySeconds, float intervalSeconds);
    void cancelCalls();
    void cancelCalls(std::string_view method);
    bool isCallPending(std::string_view method) const;

    /// Calls the operation registered under `name`; false when there is none.
    bool call(std::string_view name, const Arg& arg = {});

    // Objects.
    /// A copy of a template at a world position and rotation, created and enabled; null when
    /// the copy is refused (a template that copies itself without end: Engine::instantiate).
    GameObject* instantiate(Template& tmpl, Vec3 position, Quat rotation);
    /// Destroys an object at the end of this frame, or after `delaySeconds` of scaled time.
    void destroy(GameObject* object, float delaySeconds = 0.0f);
    /// Keeps a root object (and all below it) alive across scene loads.
    void keepAcrossLoads(GameObject* object);
    GameObject* findWithTag(std::string_view tag) const;

    // Services of the engine this component lives in.
    Time& time() const;
    Scenes& scenes() const;
    Input& input() const;
    Ui& ui() const;
    Haptics& haptics() const;
    Settings& settings() const;
    App& app() const;
    Random& random() const;
    Log& log() const;
    Pools& pools() const;
    Display& display() const;
    Physics& physics() const;
    AdNetwork& ads() const;
    Consent& consent() const;
    RatePrompt& ratePrompt() const;

protected:
    // Copying a component copies the class's own state and none of the engine's: what a
    // recyclable class's as-built copy needs (ClassBuilder::recyclable), and nothing else.
    Component(const Component&) {}
    Component& operator=(const Component&) { return *this; }

private:
    friend class GameObject;
    friend class Engine;
    friend class Scheduler;
    GameObject* object_ = nullptr;
    const ClassInfo* info_ = nullptr;
    std::uint64_t order_ = 0;  // when the engine took it in: the order every phase walks in
    // Where it sits in each phase's list (or in that phase's joiners, for bits of joining_).
    std::uint32_t phaseIndex_[kPhaseCount] = {};
    std::uint8_t listed_ = 0;   // bit per FramePhase: in the phase's list
    std::uint8_t joining_ = 0;  // bit per FramePhase: among those joining it
    // This component's routines and delayed calls in the scheduler, oldest first (slot indices).
    std::uint32_t routineHead_ = 0xffffffffu;
    std::uint32_t routineTail_ = 0xffffffffu;
    std::uint32_t callHead_ = 0xffffffffu;
    std::uint32_t callTail_ = 0xffffffffu;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool live_ = false;  // between onEnable and onDisable
    std::uint32_t liveAt_ = 0;  // its place in its class's live list (ClassInfo::listsLive)
    std::uint32_t referrerAt_ = 0;
    std::uint32_t takenAt_ = 0;  // its place in the engine's list of components  // its place in the engine's list of those that refer to objects
    bool destroyed_ = false;
};

/// Fills a ClassInfo from a component class's static describe(ClassBuilder<T>&).
template <class T>
class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : info_(info) {}

    /// Describes a field; the member may belong to a base class of T.
    template <class M, class B>
        requires std::derived_from<T, B>
    ClassBuilder& field(std::string name, M B::*member);
    /// Describes a number field that only takes values in `range`.
    template <class M, class B>
        requires std::derived_from<T, B> && (std::same_as<M, int> || std::same_as<M, float>)
    ClassBuilder& field(std::string name, M B::*member, FieldRange range) {
        field(std::move(name), member);
        info_.fields.back().range = range;
        return *this;
    }

    /// Lets a copy of a template made only of recyclable classes be kept when it is destroyed
    /// and handed out again by the next copy of that template, instead of being built anew
    /// from the template's text (see Engine::instantiate). It is put back as built by copying
    /// the class's state from a copy taken as built, so the class must be all values that copy
    /// (vectors keep their storage): no references to objects or components (refused at
    /// registration), no resource owned by pointer, and onDisable and onDestroy that add and
    /// remove no objects or components.
    /// Recyclable (as above) in the templates that leave all of its reference fields unset, so
    /// that a copy as built points nowhere; a template that sets one builds every copy anew.
    ClassBuilder& recyclableWhereUnset()
        requires std::copy_constructible<T> && std::is_copy_assignable_v<T>
    {
        info_.recyclableWhereUnset = true;
        return recyclable();
    }

    ClassBuilder& recyclable()
        requires std::copy_constructible<T> && std::is_copy_assignable_v<T>
    {
        info_.copyAsBuilt = [](const Component& c) -> std::unique_ptr<Component> {
            return std::make_unique<T>(static_cast<const T&>(c));
        };
        info_.restoreAsBuilt = [](Component& into, const Component& asBuilt) {
            static_cast<T&>(into) = static_cast<const T&>(asBuilt);
        };
        return *this;
    }

    /// Has the engine keep the class's live components in ClassInfo::live (Engine::liveOf).
    ClassBuilder& listsLive() {
        info_.listsLive = true;
        return *this;
    }

    ClassBuilder& method(std::string name, void (T::*fn)()) {
        info_.methods.push_back({std::move(name), ArgType::None,
                                 [fn](Component& c, const Arg&) { (static_cast<T&>(c).*fn)(); }});
        return *this;
    }
    ClassBuilder& method(std::string name, void (T::*fn)(int)) {
        info_.methods.push_back({std::move(name), ArgType::Int, [fn](Component& c, const Arg& a) {
                                     (static_cast<T&>(c).*fn)(argAs<int>(a));
                                 }});
        return *this;
    }
    ClassBuilder& method(std::string name, void (T::*fn)(float)) {
        info_.methods.push_back({std::move(name), ArgType::Float, [fn](Component& c, const Arg& a) {
                                     (static_cast<T&>(c).*fn)(argAs<float>(a));
                                 }});
        return *this;
    }
    ClassBuilder& method(std::string name, void (T::*fn)(std::string)) {
        info_.methods.push_back({std::move(name), ArgType::Text, [fn](Component& c, const Arg& a) {
                                     (static_cast<T&>(c).*fn)(argAs<std::string>(a));
                                 }});
        return *this;
    }
    ClassBuilder& routine(std::string name, Routine (T::*fn)()) {
        info_.routines.push_back({std::move(name), ArgType::None, [fn](Component& c, const Arg&) {
                                      return (static_cast<T&>(c).*fn)();
                                  }});
        return *this;
    }
    ClassBuilder& routine(std::string name, Routine (T::*fn)(float)) {
        info_.routines.push_back({std::move(name), ArgType::Float, [fn](Component& c, const Arg& a) {
                                      return (static_cast<T&>(c).*fn)(argAs<float>(a));
                                  }});
        return *this;
    }
    ClassBuilder& routine(std::string name, Routine (T::*fn)(int)) {
        info_.routines.push_back({std::move(name), ArgType::Int, [fn](Component& c, const Arg& a) {
                                      return (static_cast<T&>(c).*fn)(argAs<int>(a));
                                  }});
        return *this;
    }

    /// Converts an argument given by name: numbers convert between int and float, a missing
    /// argument gives the type's zero. A float that no int holds (see argumentFits) is held to
    /// the int range, and one that is not a number gives 0.
    template <class A>
    static A argAs(const Arg& a);

private:
    ClassInfo& info_;
};

namespace detail {
/// Whether T (or a base between it and Component) declares the call; an override the registry
/// cannot see (not public) counts as one.
#define RD_OVERRIDES(T, fn) \
    (!requires { requires std::is_same_v<decltype(&T::fn), decltype(&Component::fn)>; })
template <class T>
constexpr std::uint8_t phasesOf() {
    std::uint8_t m = 0;
    if constexpr (requires { T::kAdvance; }) m |= 1u << kPhaseAdvance;
    if constexpr (RD_OVERRIDES(T, onFixedUpdate)) m |= 1u << kPhaseFixedUpdate;
    if constexpr (RD_OVERRIDES(T, onUpdate)) m |= 1u << kPhaseUpdate;
    if constexpr (RD_OVERRIDES(T, onLateUpdate)) m |= 1u << kPhaseLateUpdate;
    if constexpr (RD_OVERRIDES(T, onStart) || RD_OVERRIDES(T, onUpdate) || RD_OVERRIDES(T, onLateUpdate))
        m |= 1u << kPhaseStart;
    return m;
}
#undef RD_OVERRIDES
}  // namespace detail

/// A component class: derives from Component, names itself, describes its fields.
template <class T>
concept ComponentClass = std::derived_from<T, Component> && requires(ClassBuilder<T>& b) {
    { T::kClassName } -> std::convertible_to<std::string_view>;
    T::describe(b);
};

/// Every component class the engine can create by name.
class ComponentRegistry {
public:
    template <ComponentClass T>
    const ClassInfo& add() {
        if (const ClassInfo* known = find(typeid(T))) return *known;
        auto info = std::make_unique<ClassInfo>();
        info->name = std::string(T::kClassName);
        info->type = typeid(T);
        info->phases = detail::phasesOf<T>();
        if constexpr (requires { T::kAdvance; }) info->advance = T::kAdvance;
        info->create = [] { return std::make_unique<T>(); };
        ClassBuilder<T> b(*info);
        T::describe(b);
        noteReferences(*info);
        return *classes_.emplace_back(std::move(info));
    }
    const ClassInfo* find(std::string_view name) const;
    const ClassInfo* find(std::type_index type) const;
    const std::vector<std::unique_ptr<ClassInfo>>& all() const { return classes_; }

private:
    /// Sets refersToObjects. A recyclable class with such a field is a programming error (the
    /// copy taken as built would point into another copy): aborts with class and field named.
    static void noteReferences(ClassInfo& info);
    std::vector<std::unique_ptr<ClassInfo>> classes_;
};

/// The registry of the engine an object lives in.
ComponentRegistry& registryOf(Engine& engine);

// ---------------------------------------------------------------------------------------------
// GameObject

class GameObject {
public:
    GameObject(Engine& engine, Scene* scene, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag) { tag_ = std::move(tag); }
    Engine& engine() const { return *engine_; }
    Scene* scene() const { return scene_; }

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    GameObject* parent() const { return parent_; }
    const std::vector<GameObject*>& children() const { return children_; }
    /// Re-parents, keeping the local transform.
    void setParent(GameObject* parent);
    /// "A/B/C" from the scene root.
    std::string path() const;

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    /// Changes the object's own active flag; enables or disables components below as needed.
    void setActive(bool on);

    bool destroyed() const { return destroyed_; }

    template <ComponentClass T> T* addComponent();
    Component* addComponent(const ClassInfo& info);
    template <class T> T* getComponent() const;
    /// First T on this object or any descendant (inactive ones only when asked).
    template <class T> T* getComponentInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    /// Calls the operation `message` on every component of this object and all below it
    /// that has one (inactive objects included only when asked).
    void broadcast(std::string_view message, const Arg& arg = {}, bool includeInactive = false);

private:
    friend class Engine;
    friend class Scene;
    friend class SceneObjects;
    void collectComponents(std::vector<Component*>& out, bool includeInactive) const;

    Engine* engine_;
    Scene* scene_;
    std::string name_;
    std::string tag_ = "Untagged";
    Transform transform_;
    GameObject* parent_ = nullptr;
    std::vector<GameObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool destroyed_ = false;
    // The template a copy's root was made from, while it can be kept for reuse (its whole
    // tree recyclable and in the template's own scene).
    Template* madeFrom_ = nullptr;
    // The pool that owns this object as one of its instances, told when it is destroyed.
    friend class Pool;
    Pool* pooledBy_ = nullptr;
    // Destroyed and on its way into that template's spares: which tree, which place in it.
    Template* parkingIn_ = nullptr;
    struct { std::uint32_t tree = 0, slot = 0; } parkingAt_;
    // Parts of a copy destroyed before the copy itself (an effect's flash that goes early): kept
    // by the copy's root, so that the copy can still go back to its template whole. On the
    // root: the tops of those parts in the order they went, and the parts' objects once swept.
    // On a part's objects: the root keeping them; on its top, where it hung.
    std::size_t sceneAt_ = 0;  // its slot in its scene's objects (SceneObjects)
    std::vector<GameObject*> goneTops_;
    std::vector<std::unique_ptr<GameObject>> gone_;
    GameObject* keptBy_ = nullptr;
    GameObject* goneParent_ = nullptr;
    std::size_t goneIndex_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Template implementations

template <class T>
T* Component::getComponent() const {
    return object_->getComponent<T>();
}

template <class T>
T* GameObject::getComponent() const {
    for (const auto& c : components_)
        if (!c->destroyed_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <ComponentClass T>
T* GameObject::addComponent() {
    return static_cast<T*>(addComponent(registryOf(*engine_).add<T>()));
}

template <class T>
T* GameObject::getComponentInChildren(bool includeInactive) const {
    std::vector<Component*> all;
    collectComponents(all, includeInactive);
    for (Component* c : all)
        if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::getComponentsInChildren(bool includeInactive) const {
    std::vector<Component*> all;
    collectComponents(all, includeInactive);
    std::vector<T*> out;
    for (Component* c : all)
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
}

template <class T>
template <class A>
A ClassBuilder<T>::argAs(const Arg& a) {
    if constexpr (std::is_same_v<A, std::string>) {
        if (auto* s = std::get_if<std::string>(&a)) return *s;
        return {};
    } else {
        if (auto* i = std::get_if<int>(&a)) return static_cast<A>(*i);
        if (auto* f = std::get_if<float>(&a)) {
            if constexpr (std::is_integral_v<A>) {
                // Converting a float beyond the target's range is undefined: held to its ends.
                if (std::isnan(*f)) return A{};
                if (*f <= static_cast<float>(std::numeric_limits<A>::min())) return std::numeric_limits<A>::min();
                if (*f >= static_cast<float>(std::numeric_limits<A>::max())) return std::numeric_limits<A>::max();
            }
            return static_cast<A>(*f);
        }
        return A{};
    }
}

namespace detail {
template <class M> struct FieldTraits;
template <> struct FieldTraits<bool> { static constexpr FieldType type = FieldType::Bool; };
template <> struct FieldTraits<int> { static constexpr FieldType type = FieldType::Int; };
template <> struct FieldTraits<float> { static constexpr FieldType type = FieldType::Float; };
template <> struct FieldTraits<std::string> { static constexpr FieldType type = FieldType::Text; };
template <> struct FieldTraits<Vec3> { static constexpr FieldType type = FieldType::Vector; };
template <> struct FieldTraits<std::vector<Vec3>> { static constexpr FieldType type = FieldType::VectorList; };
template <> struct FieldTraits<AudioClip*> { static constexpr FieldType type = FieldType::Sound; };
template <> struct FieldTraits<std::vector<AudioClip*>> { static constexpr FieldType type = FieldType::SoundList; };
template <> struct FieldTraits<AnimationClip*> { static constexpr FieldType type = FieldType::Clip; };
template <> struct FieldTraits<std::vector<AnimationClip*>> { static constexpr FieldType type = FieldType::ClipList; };
template <> struct FieldTraits<GameObject*> { static constexpr FieldType type = FieldType::Object; };
template <> struct FieldTraits<std::vector<GameObject*>> { static constexpr FieldType type = FieldType::ObjectList; };
template <> struct FieldTraits<Transform*> { static constexpr FieldType type = FieldType::TransformRef; };
template <> struct FieldTraits<std::vector<Transform*>> { static constexpr FieldType type = FieldType::TransformList; };
template <> struct FieldTraits<Template*> { static constexpr FieldType type = FieldType::TemplateRef; };
template <> struct FieldTraits<std::vector<Template*>> { static constexpr FieldType type = FieldType::TemplateList; };
template <> struct FieldTraits<std::vector<CallBinding>> { static constexpr FieldType type = FieldType::Calls; };

template <class P> struct IsComponentPtr : std::false_type {};
template <class C>
    requires std::derived_from<C, Component>
struct IsComponentPtr<C*> : std::true_type { using type = C; };
template <class V> struct IsComponentList : std::false_type {};
template <class C>
    requires std::derived_from<C, Component>
struct IsComponentList<std::vector<C*>> : std::true_type { using type = C; };

template <class M>
concept KnownField = requires { FieldTraits<M>::type; };

/// Class name of a component type for field descriptions (engine classes and game classes).
template <class C> std::string componentClassName() {
    if constexpr (requires { C::kClassName; }) return std::string(C::kClassName);
    else return typeid(C).name();
}
}  // namespace detail

template <class T>
template <class M, class B>
    requires std::derived_from<T, B>
ClassBuilder<T>& ClassBuilder<T>::field(std::string name, M B::*member) {
    FieldInfo f;
    f.name = std::move(name);
    if constexpr (detail::KnownField<M>) {
        f.type = detail::FieldTraits<M>::type;
        f.set = [member](Component& c, const FieldValue& v) { static_cast<T&>(c).*member = std::get<M>(v); };
        f.get = [member](const Component& c) -> FieldValue { return static_cast<const T&>(c).*member; };
        if constexpr (std::is_same_v<M, GameObject*>) {
            f.forget = [member](Component& c, const GameObject& d) {
                auto& v = static_cast<T&>(c).*member;
                if (v == &d) v = nullptr;
            };
        } else if constexpr (std::is_same_v<M, Transform*>) {
            f.forget = [member](Component& c, const GameObject& d) {
                auto& v = static_cast<T&>(c).*member;
                if (v == &d.transform()) v = nullptr;
            };
        } else if constexpr (std::is_same_v<M, std::vector<GameObject*>>) {
            f.forget = [member](Component& c, const GameObject& d) {
                for (GameObject*& x : static_cast<T&>(c).*member)
                    if (x == &d) x = nullptr;
            };
        } else if constexpr (std::is_same_v<M, std::vector<Transform*>>) {
            f.forget = [member](Component& c, const GameObject& d) {
                for (Transform*& x : static_cast<T&>(c).*member)
                    if (x == &d.transform()) x = nullptr;
            };
        } else if constexpr (std::is_same_v<M, std::vector<CallBinding>>) {
            // A control must not call into a destroyed component.
            f.forget = [member](Component& c, const GameObject& d) {
                std::erase_if(static_cast<T&>(c).*member,
                              [&](const CallBinding& b) { return b.target && &b.target->gameObject() == &d; });
            };
        }
    } else if constexpr (detail::IsComponentPtr<M>::value) {
        using C = typename detail::IsComponentPtr<M>::type;
        f.type = FieldType::ComponentRef;
        f.componentClass = detail::componentClassName<C>();
        f.findOn = [](GameObject& o) -> Component* { return o.getComponent<C>(); };
        f.set = [member](Component& c, const FieldValue& v) {
            static_cast<T&>(c).*member = static_cast<C*>(std::get<Component*>(v));
        };
        f.get = [member](const Component& c) -> FieldValue {
            return static_cast<Component*>(static_cast<const T&>(c).*member);
        };
        f.forget = [member](Component& c, const GameObject& d) {
            auto& v = static_cast<T&>(c).*member;
            if (v && &static_cast<Component*>(v)->gameObject() == &d) v = nullptr;
        };
    } else if constexpr (detail::IsComponentList<M>::value) {
        using C = typename detail::IsComponentList<M>::type;
        f.type = FieldType::ComponentList;
        f.componentClass = detail::componentClassName<C>();
        f.findOn = [](GameObject& o) -> Component* { return o.getComponent<C>(); };
        f.set = [member](Component& c, const FieldValue& v) {
            auto& out = static_cast<T&>(c).*member;
            out.clear();
            for (Component* x : std::get<std::vector<Component*>>(v)) out.push_back(static_cast<C*>(x));
        };
        f.get = [member](const Component& c) -> FieldValue {
            std::vector<Component*> out;
            for (C* x : static_cast<const T&>(c).*member) out.push_back(x);
            return out;
        };
        f.forget = [member](Component& c, const GameObject& d) {
            for (C*& x : static_cast<T&>(c).*member)
                if (x && &static_cast<Component*>(x)->gameObject() == &d) x = nullptr;
        };
    } else {
        static_assert(detail::IsComponentList<M>::value, "this field type cannot be authored");
    }
    info_.fields.push_back(std::move(f));
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Lifetime

/// Destroys its object `seconds` of scaled time after the object is created: a template that
/// goes by itself (a rocket in flight, a spent effect), whoever copies it. 0 or less: never.
class Lifetime : public Component {
public:
    static constexpr std::string_view kClassName = "Lifetime";
    static void describe(ClassBuilder<Lifetime>& c);

    float seconds = 0.0f;

    void onCreate() override;
};

}  // namespace rd
