/*
 * Turns JSON text into a scene, and later turns a scene's templates into live objects. `Builder`
 * works in two passes: `build` creates the whole tree of objects and components and records each
 * field, then `resolve` converts and sets the fields, so a reference may name an object that comes
 * later. Assets are read before fields are resolved, since fields look them up by name. Helpers
 * report any fault by throwing a `LoadError` that says where in the file it is, and the public
 * functions turn that into an error text or a log line.
 */
#include "engine/scene_loader.h"

#include "engine/quote.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <unordered_map>

#include "engine/clip_loader.h"
#include "engine/engine.h"
#include "engine/scene.h"

namespace rd {

using json = nlohmann::json;

// Holds the template's JSON as written. Objects are built from it afresh each time, so it must
// stay in place while a builder is at work on it.
struct Template::Data {
    json description;
};

Template::Template(std::string name, Scene* scene)
    : name_(std::move(name)), scene_(scene), data_(std::make_unique<Data>()) {}
// Defined here, where `Data` is complete, because destroying the `unique_ptr` needs the full type.
Template::~Template() = default;

namespace {

// Its text is the finished message, place included. Catching it apart from other exceptions keeps
// the source from being put in front twice.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string q(std::string_view s) { return quote(s); }

std::string shortNumber(double v) {
    // Large enough: the whole-number form is kept below 1e15, so at most 15 digits and a sign, and
    // `%g` is short.
    char buf[32];
    // Whole numbers as written (a count of 2147483647, not 2.14748e+09).
    if (v == std::trunc(v) && std::fabs(v) < 1e15) std::snprintf(buf, sizeof buf, "%.0f", v);
    else std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The words carry their article so that they fit straight after "got " in a message.
std::string kindOf(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "an integer";
        case json::value_t::number_float: return "a number with a fraction";
        case json::value_t::string: return "a text";
        case json::value_t::array: return "a list";
        case json::value_t::object: return "an object";
        default: return "something else";
    }
}

/// Where in the file we are, for messages.
struct Where {
    std::string source;
    std::string object;
    std::string component;
    std::string field;

    // Goes from the widest place to the narrowest and leaves out empty parts. The source must stay
    // at the very front: `readSounds` and `readClips` insert their own part at `source.size()`.
    std::string text() const {
        std::string s = source;
        if (!object.empty()) s += ": object " + q(object);
        if (!component.empty()) s += ", component " + q(component);
        if (!field.empty()) s += ", field " + q(field);
        return s;
    }
    // Does not return, so checks can read straight on after it, and `value` can end with it
    // instead of a return.
    [[noreturn]] void fail(const std::string& what) const { throw LoadError(text() + ": " + what); }
};

std::pair<int, int> lineColumn(const std::string& text, std::size_t byte) {
    int line = 1;
    int col = 1;
    for (std::size_t i = 0; i < text.size() && i < byte; ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return {line, col};
}

std::string position(const std::string& text, const std::string& source, std::size_t byte) {
    const auto [line, col] = lineColumn(text, byte);
    return source + ":" + std::to_string(line) + ":" + std::to_string(col);
}

/// Refuses brackets nested beyond kMaxJsonDepth before the parser sees them: the parser itself
/// keeps its own stack, but copying or comparing a parsed value recurses once per level.
void checkNesting(const std::string& text, const std::string& source) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets inside strings stay uncounted.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth)
                throw LoadError(position(text, source, i) + ": brackets nested deeper than " +
                                std::to_string(kMaxJsonDepth) + " levels");
        } else if (c == ']' || c == '}') {
            // Neither the kind of bracket nor a surplus closing one is checked here; the parser
            // refuses those right after.
            --depth;
        }
    }
}

json parse(const std::string& text, const std::string& source) {
    checkNesting(text, source);
    try {
        return json::parse(text);
    } catch (const json::parse_error& e) {
        std::string msg = e.what();
        // Keep the library's description, drop its own prefix and position; it may repeat
        // what it read, raw.
        if (auto p = msg.find("syntax error"); p != std::string::npos) msg = msg.substr(p);
        // The library counts bytes from 1 while `position` takes an offset from 0, hence the minus
        // one, except where the count is already 0.
        throw LoadError(position(text, source, e.byte > 0 ? e.byte - 1 : 0) + ": bad JSON: " + printable(msg));
    } catch (const json::exception& e) {
        // A number too large even for a double, which the library reports without a position.
        std::string msg = e.what();
        // Cuts off the library's bracketed exception name and keeps the description.
        if (auto p = msg.find("] "); p != std::string::npos) msg = msg.substr(p + 2);
        throw LoadError(source + ": bad JSON: " + printable(msg));
    }
}

// Makes a misspelt key an error instead of a setting that silently does nothing. The caller must
// already know that `obj` is an object.
void checkKeys(const json& obj, std::initializer_list<const char*> allowed, const Where& w, const std::string& what) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char* k) { return it.key() == k; }))
            w.fail("unknown key " + q(it.key()) + " in " + what);
    }
}

/// An authored number as a float: finite and within the float range, or refused.
float number(const json& v, const Where& w, const std::string& what) {
    if (!v.is_number()) w.fail(what + " must be a number, got " + kindOf(v));
    const auto x = v.get<double>();
    // Tested as a double, before the cast: 1e39 is a fine double but has no float value, and
    // converting it would be undefined.
    if (!std::isfinite(x) || std::fabs(x) > static_cast<double>(FLT_MAX))
        w.fail(what + " must be a number within the float range, got " + shortNumber(x));
    return static_cast<float>(x);
}

/// An authored integer that fits an int, or refused.
int integer(const json& v, const Where& w, const std::string& what) {
    if (!v.is_number_integer()) w.fail(what + " must be an integer, got " + kindOf(v));
    // The parser stores integers without a sign as unsigned and negative ones as signed, so each
    // is compared in its own type and cannot wrap. 3000000000 is refused here rather than turning
    // negative.
    const bool fits = v.is_number_unsigned() ? v.get<std::uint64_t>() <= INT32_MAX
                                             : v.get<std::int64_t>() >= INT32_MIN && v.get<std::int64_t>() <= INT32_MAX;
    if (!fits) w.fail(what + " is out of the integer range, got " + v.dump());
    return v.get<int>();
}

// Names only the limits that exist. For a range of 0 to 1 the value 1.5 gives "at least 0 and at
// most 1, got 1.5".
void checkRange(double x, const FieldRange& r, const Where& w) {
    if (r.contains(x)) return;
    std::string allowed;
    const bool low = r.min > -std::numeric_limits<double>::infinity();
    const bool high = r.max < std::numeric_limits<double>::infinity();
    if (low) allowed = (r.minExcluded ? "above " : "at least ") + shortNumber(r.min);
    if (low && high) allowed += " and ";
    if (high) allowed += "at most " + shortNumber(r.max);
    w.fail("the value must be " + allowed + ", got " + shortNumber(x));
}

// The shape is checked as a whole first, then each number for the float range, so [1, 2] and [1,
// 2, "x"] get the same message.
Vec3 vec3(const json& v, const Where& w, const std::string& what) {
    if (!v.is_array() || v.size() != 3 || !std::all_of(v.begin(), v.end(), [](const json& x) { return x.is_number(); }))
        w.fail(what + " must be a list of three numbers, got " + kindOf(v));
    return {number(v[0], w, what), number(v[1], w, what), number(v[2], w, what)};
}

// Each key is optional, and a missing one leaves the clip's own default in place.
void readSound(const json& v, AudioClip& clip, const Where& w) {
    if (!v.is_object()) w.fail("a sound must be an object, got " + kindOf(v));
    checkKeys(v, {"length", "synth", "params", "file"}, w, "a sound");
    if (v.contains("length")) {
        clip.length = number(v["length"], w, "length");
        if (!(clip.length > 0.0f)) w.fail("length must be above 0");
    }
    if (v.contains("synth")) {
        if (!v["synth"].is_string()) w.fail("synth must be a text");
        clip.synth = v["synth"].get<std::string>();
    }
    if (v.contains("file")) {
        if (!v["file"].is_string()) w.fail("file must be a text");
        clip.file = v["file"].get<std::string>();
    }
    if (v.contains("params")) {
        if (!v["params"].is_object()) w.fail("params must be an object");
        for (auto it = v["params"].begin(); it != v["params"].end(); ++it)
            clip.params[it.key()] = number(it.value(), w, "param " + q(it.key()));
    }
}

void readSounds(const json& sounds, Scene& into, const std::string& source) {
    if (!sounds.is_object()) throw LoadError(source + ": \"sounds\" must be an object");
    for (auto it = sounds.begin(); it != sounds.end(); ++it) {
        Where w{source, {}, {}, {}};
        w.object.clear();
        try {
            // The sound is registered first and filled in place, so one that fails is already in
            // `into`. `readScene` throws its whole scene away in that case.
            readSound(it.value(), into.addSound(it.key()), w);
        } catch (const LoadError& e) {
            // Puts the sound's name between the source and the rest of the message, at the point
            // where `Where::text` ended the source.
            throw LoadError(std::string(e.what()).insert(source.size(), ": sound " + q(it.key())));
        }
    }
}

/// Builds objects from descriptions, then sets fields once every object exists.
class Builder {
public:
    Builder(Engine& engine, Scene& scene, std::string source)
        : engine_(engine), scene_(scene), source_(std::move(source)) {}

    /// References look here first (a template's own objects), then in `scene_`.
    GameObject* build(const json& desc, GameObject* parent, const std::string& parentPath, int depth = 1) {
        Where w{source_, {}, {}, {}};
        if (!desc.is_object()) {
            w.object = parentPath.empty() ? "(top level)" : parentPath;
            w.fail("an object must be a JSON object, got " + kindOf(desc));
        }
        // Checked ahead of everything else, because the path used in all later messages is made
        // from the name. Until then the parent's path has to serve.
        if (!desc.contains("name") || !desc["name"].is_string() || desc["name"].get<std::string>().empty()) {
            w.object = parentPath.empty() ? "(unnamed)" : parentPath + "/(unnamed)";
            w.fail("every object needs a \"name\" text");
        }
        const std::string name = desc["name"].get<std::string>();
        // Full path from where this build starts: a child Barrel of Gun becomes Gun/Barrel. It is
        // also the key under which `index` files the object.
        w.object = parentPath.empty() ? name : parentPath + "/" + name;
        // Each level costs a little stack here and in the engine's walks of the tree.
        if (depth > kMaxObjectDepth)
            w.fail("objects nested deeper than " + std::to_string(kMaxObjectDepth) + " levels");
        checkKeys(desc, {"name", "tag", "active", "position", "rotation", "scale", "components", "children"}, w, "an object");

        // The object joins the scene before its children are built, which gives the parents-first
        // order that the scene's destructor relies on.
        GameObject* obj = &scene_.adopt(std::make_unique<GameObject>(engine_, &scene_, name));
        index(obj, w.object);
        // The parent comes before the transform values below, as those are local, that is relative
        // to it.
        if (parent) obj->setParent(parent);
        if (desc.contains("tag")) {
            if (!desc["tag"].is_string()) w.fail("tag must be a text");
            obj->setTag(desc["tag"].get<std::string>());
        }
        if (desc.contains("active")) {
            if (!desc["active"].is_boolean()) w.fail("active must be true or false");
            obj->setActive(desc["active"].get<bool>());
        }
        Transform& t = obj->transform();
        if (desc.contains("position")) t.setLocalPosition(vec3(desc["position"], w, "position"));
        if (desc.contains("rotation")) t.setLocalEulerAngles(vec3(desc["rotation"], w, "rotation"));
        if (desc.contains("scale")) t.setLocalScale(vec3(desc["scale"], w, "scale"));

        if (desc.contains("components")) {
            const json& comps = desc["components"];
            if (!comps.is_array()) w.fail("components must be a list");
            for (const json& cd : comps) {
                // A copy per component, and another per field, so that names from one do not
                // linger in the messages of the next.
                Where cw = w;
                if (!cd.is_object() || !cd.contains("type") || !cd["type"].is_string())
                    cw.fail("every component needs a \"type\" text");
                const std::string type = cd["type"].get<std::string>();
                cw.component = type;
                const ClassInfo* info = engine_.registry().find(type);
                if (!info) cw.fail("unknown component class");
                Component* c = obj->addComponent(*info);
                for (auto it = cd.begin(); it != cd.end(); ++it) {
                    if (it.key() == "type") continue;
                    Where fw = cw;
                    fw.field = it.key();
                    // Belongs to every component rather than to the class's field list, and is
                    // applied at once because it refers to nothing else.
                    if (it.key() == "enabled") {
                        if (!it.value().is_boolean()) fw.fail("enabled must be true or false");
                        c->setEnabled(it.value().get<bool>());
                        continue;
                    }
                    const FieldInfo* f = info->field(it.key());
                    if (!f) fw.fail("unknown field");
                    // Only a pointer to the JSON value is kept, so the parsed document must
                    // outlive `resolve`. Setting it now would fail for references to objects
                    // further down the file.
                    pending_.push_back({c, f, &it.value(), fw});
                }
            }
        }
        if (desc.contains("children")) {
            if (!desc["children"].is_array()) w.fail("children must be a list");
            for (const json& child : desc["children"]) build(child, obj, w.object, depth + 1);
        }
        return obj;
    }

    /// Sets every recorded field; `fallback` is searched when a name is not among built objects
    /// (through `fallbackIndex`, the builder of the fallback scene, when there is one).
    void resolve(Scene* fallback, const Builder* fallbackIndex = nullptr) {
        fallbackIndex_ = fallbackIndex;
        for (const Pending& p : pending_) p.field->set(*p.component, value(p, fallback));
        pending_.clear();
    }

    const std::vector<GameObject*>& built() const { return built_; }

    /// As Scene::find would answer in the scene this builder filled (its objects, in order).
    GameObject* findLikeScene(const std::string& nameOrPath) const {
        const auto& map = nameOrPath.find('/') != std::string::npos ? byPath_ : byName_;
        const auto it = map.find(nameOrPath);
        return it == map.end() ? nullptr : built_[it->second.first];
    }

private:
    struct Pending {
        Component* component;
        const FieldInfo* field;
        const json* value;
        Where where;
    };

    /// Where the objects of one name (or path) are among `built_`: the first, and how many.
    struct Matches {
        std::size_t first = 0;
        int count = 0;
    };

    /// `path` is the object's path below where this build starts.
    void index(GameObject* obj, const std::string& path) {
        const std::size_t at = built_.size();
        built_.push_back(obj);
        for (auto* map : {&byName_, &byPath_}) {
            Matches& m = (*map)[map == &byName_ ? obj->name() : path];
            // The first object of a name keeps its place and later ones only raise the count:
            // objects 3 and 7 both called Target give first 3, count 2.
            if (m.count++ == 0) m.first = at;
        }
    }

    GameObject* object(const json& v, const Where& w, Scene* fallback) {
        // An explicit null is a valid empty reference, unlike a name that finds nothing, which is
        // an error.
        if (v.is_null()) return nullptr;
        if (!v.is_string()) w.fail("expected an object name, got " + kindOf(v));
        const std::string name = v.get<std::string>();
        // The first object built whose name or path is `name`. Without a '/', the objects whose
        // path is `name` are among those of that name, so their count is the name's.
        const auto byName = byName_.find(name);
        const auto byPath = byPath_.find(name);
        // One past the last index stands for "not found", so the smaller of the two matches can be
        // taken without further cases.
        std::size_t first = built_.size();
        if (byName != byName_.end()) first = byName->second.first;
        if (byPath != byPath_.end()) first = std::min(first, byPath->second.first);
        GameObject* found = first < built_.size() ? built_[first] : nullptr;
        const int matches = byName != byName_.end() ? byName->second.count : 0;
        // A bare name shared by several built objects is refused rather than guessed at. This
        // looks only at objects of this build; a name found through the fallback gives its first
        // match.
        if (matches > 1 && name.find('/') == std::string::npos)
            w.fail(q(name) + " names " + std::to_string(matches) + " objects; use a path like " + q("Parent/" + name));
        // The builder's own objects come first, so a template that has a Barrel refers to its own
        // Barrel even if the scene has one too. The index, when given, stands in for the slower
        // scene search.
        if (!found && fallbackIndex_) found = fallbackIndex_->findLikeScene(name);
        else if (!found && fallback) found = fallback->find(name);
        if (!found) w.fail("no object named " + q(name));
        return found;
    }

    AudioClip* sound(const json& v, const Where& w) {
        if (v.is_null()) return nullptr;
        if (!v.is_string()) w.fail("expected a sound name, got " + kindOf(v));
        const std::string name = v.get<std::string>();
        // The scene's own sound hides a shared one of the same name. Clips and templates have no
        // such shared store to fall back on.
        AudioClip* s = soundScene().sound(name);
        if (!s) s = engine_.sharedSound(name);
        if (!s) w.fail("no sound named " + q(name));
        return s;
    }

    AnimationClip* clip(const json& v, const Where& w) {
        if (v.is_null()) return nullptr;
        if (!v.is_string()) w.fail("expected an animation clip name, got " + kindOf(v));
        AnimationClip* c = soundScene().clip(v.get<std::string>());
        if (!c) w.fail("no animation clip named " + q(v.get<std::string>()));
        return c;
    }

    Template* tmpl(const json& v, const Where& w) {
        if (v.is_null()) return nullptr;
        if (!v.is_string()) w.fail("expected a template name, got " + kindOf(v));
        Template* t = soundScene().findTemplate(v.get<std::string>());
        if (!t) w.fail("no template named " + q(v.get<std::string>()));
        return t;
    }

    Component* component(const json& v, const FieldInfo& f, const Where& w, Scene* fallback) {
        GameObject* o = object(v, w, fallback);
        if (!o) return nullptr;
        // The field decides which component of the object fits, so the file names only the object.
        Component* c = f.findOn(*o);
        if (!c) w.fail("object " + q(o->name()) + " has no " + f.componentClass);
        return c;
    }

    // Runs `one` on the elements in order; a single bad element throws and refuses the whole list.
    template <class T, class F>
    std::vector<T> list(const json& v, const Where& w, F&& one) {
        if (!v.is_array()) w.fail("expected a list, got " + kindOf(v));
        std::vector<T> out;
        for (const json& x : v) out.push_back(one(x));
        return out;
    }

    CallBinding call(const json& v, const Where& w, Scene* fallback) {
        if (!v.is_object() || !v.contains("target") || !v.contains("call") || !v["call"].is_string())
            w.fail("a call needs {\"target\": object, \"call\": \"Class.Operation\"}");
        checkKeys(v, {"target", "call", "arg"}, w, "a call");
        GameObject* o = object(v["target"], w, fallback);
        if (!o) w.fail("a call needs a target object");
        const std::string callName = v["call"].get<std::string>();
        // Split at the first dot: "Door.Open" asks the component of class Door for its operation
        // Open.
        const auto dot = callName.find('.');
        if (dot == std::string::npos) w.fail("call " + q(callName) + " must be \"Class.Operation\"");
        const std::string cls = callName.substr(0, dot);
        const std::string op = callName.substr(dot + 1);
        // The search does not stop at a match, so with several components of that class the last
        // one is taken. The class name must match exactly.
        Component* target = nullptr;
        for (const auto& c : o->components())
            if (c->classInfo().name == cls) target = c.get();
        if (!target) w.fail("object " + q(o->name()) + " has no " + printable(cls));
        // Looked up while loading, so a mistyped operation is reported with its place in the file
        // instead of when the call is made.
        const MethodInfo* m = target->classInfo().method(op);
        if (!m) w.fail(printable(cls) + " has no operation " + q(op));
        CallBinding b{target, op, {}};
        if (v.contains("arg")) {
            const json& a = v["arg"];
            // Integers are tested first because `is_number` accepts them too: 3 is passed on as an
            // int, 3.0 as a float.
            if (a.is_number_integer()) b.arg = integer(a, w, "arg");
            else if (a.is_number()) b.arg = number(a, w, "arg");
            else if (a.is_string()) b.arg = a.get<std::string>();
            else w.fail("arg must be a number or a text");
            if (!argumentFits(m->arg, b.arg))
                w.fail("operation " + q(callName) + " takes " + std::string(kWholeArgument) + ", got " + shortNumber(a.get<double>()));
        }
        return b;
    }

    // The field's declared type, not the look of the JSON, decides how a value is read, so the
    // result always holds the kind its field expects.
    FieldValue value(const Pending& p, Scene* fallback) {
        const json& v = *p.value;
        const Where& w = p.where;
        const FieldInfo& f = *p.field;
        switch (f.type) {
            case FieldType::Bool:
                if (!v.is_boolean()) w.fail("expected true or false, got " + kindOf(v));
                return v.get<bool>();
            case FieldType::Int: {
                if (!v.is_number_integer()) w.fail("expected an integer, got " + kindOf(v));
                // Two limits apply in turn: the value must fit an int, and then lie in the range
                // the class gave its field.
                const int x = integer(v, w, "the value");
                checkRange(x, f.range, w);
                return x;
            }
            case FieldType::Float: {
                const float x = number(v, w, "the value");
                checkRange(x, f.range, w);
                return x;
            }
            case FieldType::Text:
                if (!v.is_string()) w.fail("expected a text, got " + kindOf(v));
                return v.get<std::string>();
            case FieldType::Vector: return vec3(v, w, "the value");
            case FieldType::VectorList:
                // Points may be written as pairs (forward, up) or triples.
                return list<Vec3>(v, w, [&](const json& x) {
                    // [3, 1.5] becomes (3, 1.5, 0). A pair holding something other than numbers
                    // falls through to `vec3`, which refuses it.
                    if (x.is_array() && x.size() == 2 && x[0].is_number() && x[1].is_number())
                        return Vec3{number(x[0], w, "a point"), number(x[1], w, "a point"), 0.0f};
                    return vec3(x, w, "a point");
                });
            case FieldType::Sound: return sound(v, w);
            case FieldType::SoundList: return list<AudioClip*>(v, w, [&](const json& x) { return sound(x, w); });
            case FieldType::Clip: return clip(v, w);
            case FieldType::ClipList: return list<AnimationClip*>(v, w, [&](const json& x) { return clip(x, w); });
            case FieldType::Object: return object(v, w, fallback);
            case FieldType::ObjectList:
                return list<GameObject*>(v, w, [&](const json& x) { return object(x, w, fallback); });
            case FieldType::TransformRef: {
                GameObject* o = object(v, w, fallback);
                // A null reference still yields a `Transform*`, so the field receives the type it
                // expects.
                return o ? &o->transform() : static_cast<Transform*>(nullptr);
            }
            case FieldType::TransformList:
                return list<Transform*>(v, w, [&](const json& x) {
                    GameObject* o = object(x, w, fallback);
                    return o ? &o->transform() : nullptr;
                });
            case FieldType::TemplateRef: return tmpl(v, w);
            case FieldType::TemplateList: return list<Template*>(v, w, [&](const json& x) { return tmpl(x, w); });
            case FieldType::ComponentRef: return component(v, f, w, fallback);
            case FieldType::ComponentList:
                return list<Component*>(v, w, [&](const json& x) { return component(x, f, w, fallback); });
            case FieldType::Calls:
                return list<CallBinding>(v, w, [&](const json& x) { return call(x, w, fallback); });
        }
        w.fail("unsupported field type");
    }

    // Serves clips and templates as well as sounds. For a copy of a template these live in the
    // template's scene, not in the one being filled.
    Scene& soundScene() { return assets_ ? *assets_ : scene_; }

public:
    // Must be set before `resolve`, since that is when asset names are looked up.
    Scene* assets_ = nullptr;  // where named assets live, when not in `scene_`

private:
    Engine& engine_;
    Scene& scene_;
    std::string source_;
    // In build order, parents before children; both maps below hold indexes into it, so entries
    // are not removed or reordered.
    std::vector<GameObject*> built_;
    // Paths here start where the build starts: a copy built below an existing object is looked
    // up by its paths below that object.
    std::unordered_map<std::string, Matches> byName_;
    std::unordered_map<std::string, Matches> byPath_;
    const Builder* fallbackIndex_ = nullptr;
    std::vector<Pending> pending_;
};

void readClips(const json& clips, Scene& into, const std::string& source) {
    if (!clips.is_object()) throw LoadError(source + ": \"clips\" must be an object");
    for (auto it = clips.begin(); it != clips.end(); ++it) {
        Where w{source, {}, {}, {}};
        const json& v = it.value();
        const std::string where = "animation clip " + q(it.key());
        if (!v.is_object()) throw LoadError(source + ": " + where + " must be an object");
        for (auto k = v.begin(); k != v.end(); ++k)
            if (k.key() != "length" && k.key() != "tracks")
                throw LoadError(source + ": " + where + ": unknown key " + q(k.key()));
        // Added before its contents are read, so `readClipTracks` can fill the clip in place.
        AnimationClip& c = into.addClip(it.key());
        try {
            // Set ahead of the tracks, so the clip already has its length when they are read.
            if (v.contains("length")) c.length = number(v["length"], w, "length");
            if (v.contains("tracks"))
                if (std::string e = readClipTracks(v["tracks"], c); !e.empty()) w.fail(e);
        } catch (const LoadError& e) {
            throw LoadError(std::string(e.what()).insert(source.size(), ": " + where));
        }
        // Comes after the tracks, so it covers the length in its final state. Unlike a sound, a
        // clip may have length 0.
        if (!(c.length >= 0.0f)) throw LoadError(source + ": " + where + ": length must not be negative");
    }
}

}  // namespace

// Returns the finished scene, or null with `error` filled in; a half-built scene is destroyed on
// the way out.
std::unique_ptr<Scene> readScene(Engine& engine, const std::string& name, int buildIndex,
                                 const std::string& text, const std::string& source, std::string& error) {
    auto scene = std::make_unique<Scene>(name, buildIndex);
    try {
        // Declared first in the block, so it is released last and spans the template checks as
        // well.
        Engine::BuildGuard guard(engine);
        // Declared before the builders, because their recorded fields point into it.
        const json doc = parse(text, source);
        if (!doc.is_object()) throw LoadError(source + ": a scene must be a JSON object");
        checkKeys(doc, {"sounds", "clips", "templates", "objects"}, Where{source, {}, {}, {}}, "the scene");
        if (doc.contains("sounds")) readSounds(doc["sounds"], *scene, source);
        if (doc.contains("clips")) readClips(doc["clips"], *scene, source);
        if (doc.contains("templates")) {
            if (!doc["templates"].is_object()) throw LoadError(source + ": \"templates\" must be an object");
            // Only the descriptions are stored at this point. They must be in the scene before
            // `resolve`, where fields look templates up by name.
            for (auto it = doc["templates"].begin(); it != doc["templates"].end(); ++it)
                scene->addTemplate(it.key()).data().description = it.value();
        }
        Builder builder(engine, *scene, source);
        if (doc.contains("objects")) {
            if (!doc["objects"].is_array()) throw LoadError(source + ": \"objects\" must be a list");
            for (const json& o : doc["objects"]) builder.build(o, nullptr, {});
        }
        // One pass after all top-level objects, so the first may refer to the last. With no
        // fallback, a scene's references must be met by its own objects.
        builder.resolve(nullptr);
        // Build each template once, now, so a broken one is refused with the scene rather than
        // on the first shot.
        if (doc.contains("templates")) {
            for (auto it = doc["templates"].begin(); it != doc["templates"].end(); ++it) {
                // A fresh scene for each template takes the trial objects and is thrown away at
                // the end of the turn, so the real scene gains nothing.
                Scene scratch("(template check)", -1);
                Builder tb(engine, scratch, source + ": template " + q(it.key()));
                tb.assets_ = scene.get();
                tb.build(it.value(), nullptr, {});
                // Names missing from the template are looked up among the scene's objects, as they
                // will be when a real copy is made.
                tb.resolve(scene.get(), &builder);
            }
        }
    } catch (const LoadError& e) {
        // Must precede the general handler, which would also catch it and put the source in front
        // a second time.
        error = e.what();
        return nullptr;
    } catch (const std::exception& e) {
        error = source + ": " + e.what();
        return nullptr;
    }
    return scene;
}

// Builds a live copy below `parent`. Assets and outside references are looked up in the template's
// own scene, even when `into` is a different one.
GameObject* buildFromTemplate(Engine& engine, Template& tmpl, Scene& into, GameObject* parent) {
    Builder b(engine, into, "template " + q(tmpl.name()));
    b.assets_ = tmpl.scene();
    GameObject* root = nullptr;
    try {
        root = b.build(tmpl.data().description, parent, {});
        b.resolve(tmpl.scene());
    } catch (const LoadError& e) {
        // Checked when its scene loaded; only a reference into another scene can fail here.
        engine.log().error(e.what());
    }
    // `root` is still null only if `build` itself failed; the caller then gets a bare object of
    // that name. If only `resolve` failed, the built copy is returned with the fields set so far.
    if (!root) root = engine.createObject(tmpl.name(), parent);
    return root;
}

// The whole document is the map of sounds, with no "sounds" key around it. On failure the sounds
// read before the bad one remain in `into`.
bool readSoundLibrary(const std::string& text, const std::string& source, Scene& into, std::string& error) {
    try {
        const json doc = parse(text, source);
        readSounds(doc, into, source);
    } catch (const LoadError& e) {
        error = e.what();
        return false;
    }
    return true;
}

}  // namespace rd
