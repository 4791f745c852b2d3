// Scene objects, transforms and the component base.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/core/engine.h"
#include "engine/base/quote.h"

namespace rd {

// --- Transform --------------------------------------------------------------------------------

Transform* Transform::parent() const {
    // The parent is looked up through the owning object on each call, so a reparented object needs
    // no update here.
    GameObject* p = owner_->parent();
    return p ? &p->transform() : nullptr;
}

// Recurses to the root, multiplying parent by local. Normalizing at each level keeps rounding
// error from growing down a deep chain, and setRotation needs a unit result because it takes the
// conjugate as the inverse.
Quat Transform::rotation() const {
    const Transform* p = parent();
    return p ? (p->rotation() * localRotation_).normalized() : localRotation_;
}

Vec3 Transform::position() const {
    const Transform* p = parent();
    return p ? p->toWorld(localPosition_) : localPosition_;
}

// Scales, then rotates, then translates; setPosition undoes these steps in reverse, so the two
// must change together. Only this transform's own scale is applied to the point; a parent's scale
// acts on position(), not on the offset added here.
Vec3 Transform::toWorld(Vec3 local) const {
    return position() + rotation().rotate(scale(local, localScale_));
}

void Transform::setPosition(Vec3 world) {
    const Transform* p = parent();
    if (!p) {
        localPosition_ = world;
        return;
    }
    // With an unrotated parent at x = 10 and scale 2, a world x of 14 gives rel 4 and local 2,
    // which toWorld turns back into 14.
    const Vec3 rel = p->rotation().conjugate().rotate(world - p->position());
    const Vec3 s = p->localScale();
    // An axis the parent scales to zero cannot be inverted, so its local coordinate becomes 0
    // rather than infinity or NaN.
    localPosition_ = {s.x != 0 ? rel.x / s.x : 0, s.y != 0 ? rel.y / s.y : 0, s.z != 0 ? rel.z / s.z : 0};
}

void Transform::setRotation(Quat world) {
    const Transform* p = parent();
    localRotation_ = p ? (p->rotation().conjugate() * world).normalized() : world.normalized();
}

void Transform::lookAt(Vec3 target, Vec3 up) {
    const Vec3 dir = target - position();
    // A target at the object's own position gives no direction, so the rotation is left as it was.
    if (dir.sqrMagnitude() > 0.0f) setRotation(Quat::lookRotation(dir, up));
}

// --- ClassInfo, registry ----------------------------------------------------------------------

const FieldInfo* ClassInfo::field(std::string_view n) const {
    for (const auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}
const MethodInfo* ClassInfo::method(std::string_view n) const {
    for (const auto& m : methods)
        if (m.name == n) return &m;
    return nullptr;
}
const RoutineInfo* ClassInfo::routine(std::string_view n) const {
    for (const auto& r : routines)
        if (r.name == n) return &r;
    return nullptr;
}

// A linear search by exact name that returns null when nothing matches. The entries are held by
// pointer, so the list can grow without moving a ClassInfo already handed out.
const ClassInfo* ComponentRegistry::find(std::string_view name) const {
    for (const auto& c : classes_)
        if (c->name == name) return c.get();
    return nullptr;
}
const ClassInfo* ComponentRegistry::find(std::type_index type) const {
    for (const auto& c : classes_)
        if (c->type == type) return c.get();
    return nullptr;
}

// Flags the class if a field can point at scene objects. A class marked to be copied as built may
// hold such a field only if recyclableWhereUnset is also set; otherwise the program stops here,
// naming the class and field.
void ComponentRegistry::noteReferences(ClassInfo& info) {
    for (const FieldInfo& f : info.fields)
        switch (f.type) {
            case FieldType::Object: case FieldType::ObjectList: case FieldType::TransformRef:
            case FieldType::TransformList: case FieldType::ComponentRef: case FieldType::ComponentList:
            case FieldType::Calls:
                info.refersToObjects = true;
                if (info.copyAsBuilt && !info.recyclableWhereUnset) {
                    std::fprintf(stderr, "rangeday: class %s is recyclable but its field %s refers to objects\n",
                                 info.name.c_str(), f.name.c_str());
                    std::abort();
                }
                break;
            default: break;
        }
}

ComponentRegistry& registryOf(Engine& engine) { return engine.registry(); }

// --- GameObject -------------------------------------------------------------------------------

GameObject::GameObject(Engine& engine, Scene* scene, std::string name)
    : engine_(&engine), scene_(scene), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() = default;

// Passing null makes the object a root. Only the links change: the local transform is kept, so the
// world position generally shifts with the new parent.
void GameObject::setParent(GameObject* parent) {
    if (parent == parent_ || parent == this) return;
    // Walks up from the new parent; meeting this object there means it would become its own
    // ancestor, and the recursive walks such as path() would never end.
    for (GameObject* p = parent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    if (parent_) std::erase(parent_->children_, this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
}

std::string GameObject::path() const {
    return parent_ ? parent_->path() + "/" + name_ : name_;
}

// One switched-off ancestor is enough to make the whole subtree inactive, whatever the activeSelf_
// of the objects below it.
bool GameObject::activeInHierarchy() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (!o->activeSelf_) return false;
    return true;
}

void GameObject::setActive(bool on) {
    if (on == activeSelf_) return;
    activeSelf_ = on;
    if (engine_->building()) return;  // objects being built are not live yet
    engine_->trace().event("active").str("object", name_).boolean("on", on);
    engine_->refreshActivation(*this);
}

// Returns a pointer the object keeps owning. A spare of the class is used before a new one is
// built, so both paths must leave the component in the same state.
Component* GameObject::addComponent(const ClassInfo& info) {
    std::unique_ptr<Component> c;
    if (!info.spares.empty()) {
        // One added to a copy in an earlier life of it, put back as a new one would be.
        c = std::move(info.spares.back());
        info.spares.pop_back();
        info.restoreAsBuilt(*c, *info.fresh);
        // These marks belong to the earlier life. A destroyed_ left set, for one, would make
        // collectComponents pass over the component.
        c->enabled_ = true;
        c->created_ = c->started_ = c->live_ = c->destroyed_ = false;
        c->listed_ = c->joining_ = 0;
    } else {
        c = info.create();
    }
    // Set before the engine hears of the component, since its transform(), engine() and call() all
    // go through these two pointers.
    c->object_ = this;
    c->info_ = &info;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    engine_->componentAdded(raw);
    return raw;
}

// Appends to out without clearing it, an object's own components before those of its children. The
// full ancestor check is made at each level, while the child test merely spares a call that would
// return at once.
void GameObject::collectComponents(std::vector<Component*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return;
    for (const auto& c : components_)
        if (!c->destroyed_) out.push_back(c.get());
    for (GameObject* child : children_)
        if (includeInactive || child->activeSelf_) child->collectComponents(out, includeInactive);
}

void GameObject::broadcast(std::string_view message, const Arg& arg, bool includeInactive) {
    // The receivers are listed before any is called (a call may change the tree), on the
    // engine's stack of them, which a broadcast from a receiver extends past this one's end.
    std::vector<Component*>& listed = engine_->listScratch();
    const std::size_t begin = listed.size();
    collectComponents(listed, includeInactive);
    const std::size_t end = listed.size();
    // Goes by index, since a nested broadcast can grow the vector and move its storage. The end is
    // fixed beforehand, so entries a nested call appends are not visited here.
    for (std::size_t i = begin; i < end; ++i)
        if (Component* c = listed[i]; c->classInfo().method(message)) c->call(message, arg);
    // Cuts the stack back to where this broadcast began, leaving the entries of an outer one in
    // place.
    listed.resize(begin);
}

// --- Component --------------------------------------------------------------------------------

Transform& Component::transform() const { return object_->transform(); }
Engine& Component::engine() const { return object_->engine(); }

void Component::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    // While the engine is building, just the flag is stored, as in GameObject::setActive.
    if (!engine().building()) engine().refreshActivation(*object_);
}

// Reports the live_ mark rather than working it out from enabled_ and the hierarchy.
bool Component::isActiveAndEnabled() const { return live_; }

Component::RoutineId Component::startRoutine(Routine r) {
    return engine().scheduler().start(this, std::move(r));
}

// An unknown name is logged and gives id 0, with nothing handed to the scheduler.
Component::RoutineId Component::startRoutine(std::string_view name, const Arg& arg) {
    const RoutineInfo* info = info_->routine(name);
    if (!info) {
        engine().log().error(info_->name + " has no routine " + quote(name));
        return 0;
    }
    return engine().scheduler().start(this, info->start(*this, arg), name);
}

void Component::stopRoutine(RoutineId id) { engine().scheduler().stop(id); }
void Component::stopRoutines(std::string_view name) { engine().scheduler().stopNamed(this, name); }
void Component::stopAllRoutines() { engine().scheduler().stopRoutines(this); }

void Component::callLater(std::string_view method, float delaySeconds) {
    // The interval of -1 marks a call that does not repeat.
    engine().scheduler().addCall(this, method, delaySeconds, -1.0f);
}
void Component::callRepeating(std::string_view method, float delaySeconds, float intervalSeconds) {
    // A negative interval is raised to 0, or it would look like the one-shot mark that callLater
    // passes.
    engine().scheduler().addCall(this, method, delaySeconds,
                                 intervalSeconds < 0.0f ? 0.0f : intervalSeconds);
}
void Component::cancelCalls() { engine().scheduler().cancelCalls(this); }
void Component::cancelCalls(std::string_view method) { engine().scheduler().cancelCalls(this, method); }
bool Component::isCallPending(std::string_view method) const {
    return engine().scheduler().isCallPending(this, method);
}

// Only a float meant for an int parameter can fail; other pairings pass.
bool argumentFits(ArgType type, const Arg& arg) {
    const auto* f = std::get_if<float>(&arg);
    if (type != ArgType::Int || !f) return true;
    // Cut to its whole part, a float from -2^31 up to below 2^31 is an int.
    return std::isfinite(*f) && *f >= -2147483648.0f && *f < 2147483648.0f;
}

// Returns false, with an error logged, if the name is unknown or the argument does not fit; the
// method has then not run.
bool Component::call(std::string_view name, const Arg& arg) {
    const MethodInfo* m = info_->method(name);
    if (!m) {
        engine().log().error(info_->name + " has no operation " + quote(name));
        return false;
    }
    if (!argumentFits(m->arg, arg)) {
        char got[32];
        // Reading the float is sure to succeed, because argumentFits refuses nothing but floats.
        std::snprintf(got, sizeof got, "%g", static_cast<double>(std::get<float>(arg)));
        engine().log().error(info_->name + "." + std::string(name) + " takes " + std::string(kWholeArgument) +
                             ", got " + got);
        return false;
    }
    m->call(*this, arg);
    return true;
}

GameObject* Component::instantiate(Template& tmpl, Vec3 position, Quat rotation) {
    return engine().instantiate(tmpl, position, rotation);
}
void Component::destroy(GameObject* object, float delaySeconds) { engine().destroy(object, delaySeconds); }
void Component::keepAcrossLoads(GameObject* object) { engine().keepAcrossLoads(object); }
GameObject* Component::findWithTag(std::string_view tag) const { return engine().findWithTag(tag); }

Time& Component::time() const { return engine().time(); }
Scenes& Component::scenes() const { return engine().scenes(); }
Input& Component::input() const { return engine().input(); }
Ui& Component::ui() const { return engine().ui(); }
Haptics& Component::haptics() const { return engine().haptics(); }
Settings& Component::settings() const { return engine().settings(); }
App& Component::app() const { return engine().app(); }
Random& Component::random() const { return engine().random(); }
Log& Component::log() const { return engine().log(); }
Pools& Component::pools() const { return engine().pools(); }
Display& Component::display() const { return engine().display(); }
Physics& Component::physics() const { return engine().physics(); }
AdNetwork& Component::ads() const { return engine().ads(); }
Consent& Component::consent() const { return engine().consent(); }
RatePrompt& Component::ratePrompt() const { return engine().ratePrompt(); }

void Lifetime::describe(ClassBuilder<Lifetime>& c) { c.recyclable().field("seconds", &Lifetime::seconds); }

void Lifetime::onCreate() {
    // Zero or a negative number of seconds sets no timer, so the object stays until something else
    // destroys it.
    if (seconds > 0.0f) destroy(&gameObject(), seconds);
}

}  // namespace rd
