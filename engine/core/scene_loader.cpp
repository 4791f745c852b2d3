/*
 * Turns JSON text into a scene with its assets and objects, and builds copies of a template from
 * the description kept with it. Text is checked for depth and parsed first; readScene then reads
 * sounds, clips and templates before objects, because each later part may name an earlier one.
 * Builder works in two passes: build() makes the object tree and records the component fields, and
 * resolve() sets them once every name can be found. Errors travel through one string owned by the
 * caller: the first refusal fills it, and false or null passes up from there.
 */
#include "engine/core/scene_loader.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/motion/clip_loader.h"
#include "engine/core/engine.h"
#include "engine/base/json_parse.h"
#include "engine/base/quote.h"
#include "engine/core/scene.h"

namespace rd {

using json = nlohmann::json;

// Defined here rather than in the header, so that code including scene.h needs no JSON library.
// The description stays null until readScene fills it, and Builder::build refuses a null
// description as not being an object.
struct Template::Data {
    json description;
};

Template::Template(std::string name, Scene* scene)
    : name_(std::move(name)), scene_(scene), data_(std::make_unique<Data>()) {}
// Has to stand where Data is complete, because destroying the unique_ptr deletes it.
Template::~Template() = default;

namespace {

std::string q(std::string_view s) { return quote(s); }

// The limit of 1e15 keeps the whole-number form to 15 digits and a sign, well inside the buffer. A
// value such as 0.5 or 1e20 takes the %g form.
std::string shortNumber(double v) {
    char buf[32];
    // Whole numbers as written (a count of 2147483647, not 2.14748e+09).
    if (v == std::trunc(v) && std::fabs(v) < 1e15) std::snprintf(buf, sizeof buf, "%.0f", v);
    else std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Goes by how the number was written and not by its value: 3 is "an integer", while 3.0 is "a
// number with a fraction". That is why an integer field given 3.0 gets a message that makes sense.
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

/// Where in the file we are, for messages, and where the first refusal goes.
struct Where {
    // Not owned. Builder stores copies of Where until resolve() runs, so the string must outlive
    // the builder.
    std::string* error;
    std::string source;
    std::string object;
    std::string component;
    std::string field;

    // Parts left empty are skipped, so the same type serves a whole file, an object, a component
    // or a single field. The text always begins with `source`; readSounds and readClips depend on
    // that when they insert the asset's name right after it.
    std::string text() const {
        std::string s = source;
        if (!object.empty()) s += ": object " + q(object);
        if (!component.empty()) s += ", component " + q(component);
        if (!field.empty()) s += ", field " + q(field);
        return s;
    }
    /// Records the refusal; false, for the caller to return.
    bool fail(const std::string& what) const {
        *error = text() + ": " + what;
        return false;
    }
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
bool checkNesting(const std::string& text, const std::string& source, std::string& error) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so that \" does not end the string. Without this, a
            // bracket later in the same string would be counted as nesting. A backslash at the
            // very end just ends the loop.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) {
                error = position(text, source, i) + ": brackets nested deeper than " +
                        std::to_string(kMaxJsonDepth) + " levels";
                return false;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// On false `error` holds a message starting with `source`, with line and column when the parser
// gave a position. The nesting check must come first, as it guards the recursion that later copies
// of the document go through.
bool parse(const std::string& text, const std::string& source, json& doc, std::string& error) {
    if (!checkNesting(text, source, error)) return false;
    JsonParseError e;
    if (parseJson(text, doc, e)) return true;
    std::string msg = e.what;
    if (e.hasPosition) {
        // Keep the library's description, drop its own prefix and position; it may repeat
        // what it read, raw.
        if (auto p = msg.find("syntax error"); p != std::string::npos) msg = msg.substr(p);
        // The parser counts bytes from 1 and position() from 0, hence the subtraction; a byte of 0
        // stays 0 instead of wrapping round to a huge offset.
        error =
            position(text, source, e.byte > 0 ? e.byte - 1 : 0) + ": bad JSON: " + printable(msg);
    } else {
        // A number too large even for a double.
        if (auto p = msg.find("] "); p != std::string::npos) msg = msg.substr(p + 2);
        error = source + ": bad JSON: " + printable(msg);
    }
    return false;
}

// Makes a misspelt optional key an error; otherwise it would be ignored and the default used with
// no sign of it. The caller must already know that `obj` is an object.
bool checkKeys(const json& obj, std::initializer_list<const char*> allowed, const Where& w,
               const std::string& what) {
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (std::none_of(allowed.begin(), allowed.end(), [&](const char* k) { return it.key() == k; }))
            return w.fail("unknown key " + q(it.key()) + " in " + what);
    }
    return true;
}

/// An authored number as a float: finite and within the float range, or refused.
bool number(const json& v, const Where& w, const std::string& what, float& out) {
    if (!v.is_number()) return w.fail(what + " must be a number, got " + kindOf(v));
    // Checked as a double before narrowing, because converting a double beyond the float range is
    // undefined. 1e39, for instance, is refused here since FLT_MAX is about 3.4e38. Integers are
    // accepted too, so 2 is fine where 2.0 is meant.
    const auto x = v.get<double>();
    if (!std::isfinite(x) || std::fabs(x) > static_cast<double>(FLT_MAX))
        return w.fail(what + " must be a number within the float range, got " + shortNumber(x));
    out = static_cast<float>(x);
    return true;
}

/// An authored integer that fits an int, or refused.
bool integer(const json& v, const Where& w, const std::string& what, int& out) {
    if (!v.is_number_integer()) return w.fail(what + " must be an integer, got " + kindOf(v));
    // Unsigned values are compared as unsigned first. Read as a signed 64-bit number,
    // 18446744073709551615 would turn into -1 and pass the range test.
    const bool fits = v.is_number_unsigned() ? v.get<std::uint64_t>() <= INT32_MAX
                                             : v.get<std::int64_t>() >= INT32_MIN && v.get<std::int64_t>() <= INT32_MAX;
    if (!fits) return w.fail(what + " is out of the integer range, got " + v.dump());
    out = v.get<int>();
    return true;
}

// Builds the message from the limits that are finite. With a minimum of 0 that is excluded and a
// maximum of 1, a value of 2 gives "the value must be above 0 and at most 1, got 2"; with no
// maximum the text stops after "above 0".
bool checkRange(double x, const FieldRange& r, const Where& w) {
    if (r.contains(x)) return true;
    std::string allowed;
    const bool low = r.min > -std::numeric_limits<double>::infinity();
    const bool high = r.max < std::numeric_limits<double>::infinity();
    if (low) allowed = (r.minExcluded ? "above " : "at least ") + shortNumber(r.min);
    if (low && high) allowed += " and ";
    if (high) allowed += "at most " + shortNumber(r.max);
    return w.fail("the value must be " + allowed + ", got " + shortNumber(x));
}

bool vec3(const json& v, const Where& w, const std::string& what, Vec3& out) {
    if (!v.is_array() || v.size() != 3 || !std::all_of(v.begin(), v.end(), [](const json& x) { return x.is_number(); }))
        return w.fail(what + " must be a list of three numbers, got " + kindOf(v));
    // Stores the components one by one, so a refusal of the second or third leaves `out` partly
    // written. Callers must not use it after false.
    return number(v[0], w, what, out.x) && number(v[1], w, what, out.y) &&
           number(v[2], w, what, out.z);
}

// Every key is optional, and one left out keeps the value a new AudioClip starts with. A refusal
// can leave the clip half filled, as values are stored while they are read.
bool readSound(const json& v, AudioClip& clip, const Where& w) {
    if (!v.is_object()) return w.fail("a sound must be an object, got " + kindOf(v));
    if (!checkKeys(v, {"length", "synth", "params", "file"}, w, "a sound")) return false;
    if (v.contains("length")) {
        if (!number(v["length"], w, "length", clip.length)) return false;
        // Zero is refused as well, unlike the length of an animation clip in readClips. The test
        // is skipped when the key is absent, so the default length is not checked.
        if (!(clip.length > 0.0f)) return w.fail("length must be above 0");
    }
    if (v.contains("synth")) {
        if (!v["synth"].is_string()) return w.fail("synth must be a text");
        clip.synth = v["synth"].get<std::string>();
    }
    if (v.contains("file")) {
        if (!v["file"].is_string()) return w.fail("file must be a text");
        clip.file = v["file"].get<std::string>();
    }
    if (v.contains("params")) {
        if (!v["params"].is_object()) return w.fail("params must be an object");
        for (auto it = v["params"].begin(); it != v["params"].end(); ++it)
            if (!number(it.value(), w, "param " + q(it.key()), clip.params[it.key()])) return false;
    }
    return true;
}

// Each sound is added to `into` before it is read. On a refusal the sounds before the bad one, and
// the bad one itself, stay there; readScene discards the whole scene in that case, and other
// callers have to decide for themselves.
bool readSounds(const json& sounds, Scene& into, const std::string& source, std::string& error) {
    if (!sounds.is_object()) {
        error = source + ": \"sounds\" must be an object";
        return false;
    }
    for (auto it = sounds.begin(); it != sounds.end(); ++it) {
        Where w{&error, source, {}, {}, {}};
        if (!readSound(it.value(), into.addSound(it.key()), w)) {
            // Puts the sound's name between the source and the reason. The message begins with
            // exactly `source`, so its length is the place to insert: "a.json: length must be
            // above 0" gains the name right after "a.json".
            error.insert(source.size(), ": sound " + q(it.key()));
            return false;
        }
    }
    return true;
}

/// Builds objects from descriptions, then sets fields once every object exists.
class Builder {
public:
    Builder(Engine& engine, Scene& scene, std::string source, std::string& error)
        : engine_(engine), scene_(scene), source_(std::move(source)), error_(error) {}

    /// References look here first (a template's own objects), then in `scene_`. Null when the
    /// description is refused (the error says why).
    GameObject* build(const json& desc, GameObject* parent, const std::string& parentPath, int depth = 1) {
        Where w{&error_, source_, {}, {}, {}};
        if (!desc.is_object()) {
            w.object = parentPath.empty() ? "(top level)" : parentPath;
            return refuse(w, "an object must be a JSON object, got " + kindOf(desc));
        }
        if (!desc.contains("name") || !desc["name"].is_string() || desc["name"].get<std::string>().empty()) {
            w.object = parentPath.empty() ? "(unnamed)" : parentPath + "/(unnamed)";
            return refuse(w, "every object needs a \"name\" text");
        }
        const std::string name = desc["name"].get<std::string>();
        w.object = parentPath.empty() ? name : parentPath + "/" + name;
        // Each level costs a little stack here and in the engine's walks of the tree.
        if (depth > kMaxObjectDepth)
            return refuse(
                w, "objects nested deeper than " + std::to_string(kMaxObjectDepth) + " levels");
        if (!checkKeys(desc,
                       {"name", "tag", "active", "position", "rotation", "scale", "components",
                        "children"},
                       w, "an object"))
            return nullptr;

        // Adopted before its children are built, since the scene must hold parents ahead of
        // children: its destructor destroys from the back. The scene owns the object from here on,
        // and the builder keeps plain pointers.
        GameObject* obj = &scene_.adopt(std::make_unique<GameObject>(engine_, &scene_, name));
        index(obj, w.object);
        if (parent) obj->setParent(parent);
        if (desc.contains("tag")) {
            if (!desc["tag"].is_string()) return refuse(w, "tag must be a text");
            obj->setTag(desc["tag"].get<std::string>());
        }
        if (desc.contains("active")) {
            if (!desc["active"].is_boolean()) return refuse(w, "active must be true or false");
            obj->setActive(desc["active"].get<bool>());
        }
        Transform& t = obj->transform();
        // Shared by the three blocks below. Each one uses it only after vec3 succeeded, which
        // means all three components were overwritten and nothing carries over from the block
        // before.
        Vec3 v;
        if (desc.contains("position")) {
            if (!vec3(desc["position"], w, "position", v)) return nullptr;
            t.setLocalPosition(v);
        }
        if (desc.contains("rotation")) {
            if (!vec3(desc["rotation"], w, "rotation", v)) return nullptr;
            t.setLocalEulerAngles(v);
        }
        if (desc.contains("scale")) {
            if (!vec3(desc["scale"], w, "scale", v)) return nullptr;
            t.setLocalScale(v);
        }

        if (desc.contains("components")) {
            const json& comps = desc["components"];
            if (!comps.is_array()) return refuse(w, "components must be a list");
            for (const json& cd : comps) {
                // A copy for each component, and below another for each field, so the names set
                // for one do not turn up in messages about the next.
                Where cw = w;
                if (!cd.is_object() || !cd.contains("type") || !cd["type"].is_string())
                    return refuse(cw, "every component needs a \"type\" text");
                const std::string type = cd["type"].get<std::string>();
                cw.component = type;
                const ClassInfo* info = engine_.registry().find(type);
                if (!info) return refuse(cw, "unknown component class");
                // Components are added now and their fields set later, so a field can refer to a
                // component of an object that is described further down.
                Component* c = obj->addComponent(*info);
                for (auto it = cd.begin(); it != cd.end(); ++it) {
                    if (it.key() == "type") continue;
                    Where fw = cw;
                    fw.field = it.key();
                    if (it.key() == "enabled") {
                        if (!it.value().is_boolean())
                            return refuse(fw, "enabled must be true or false");
                        // Applied at once and not recorded, because "enabled" refers to nothing
                        // else and is not looked up among the fields of the class.
                        c->setEnabled(it.value().get<bool>());
                        continue;
                    }
                    const FieldInfo* f = info->field(it.key());
                    if (!f) return refuse(fw, "unknown field");
                    // Keeps a pointer into the description rather than a copy. The JSON document
                    // must therefore stay alive and unchanged until resolve() has run.
                    pending_.push_back({c, f, &it.value(), fw});
                }
            }
        }
        if (desc.contains("children")) {
            if (!desc["children"].is_array()) return refuse(w, "children must be a list");
            for (const json& child : desc["children"])
                if (!build(child, obj, w.object, depth + 1)) return nullptr;
        }
        return obj;
    }

    /// Sets every recorded field; `fallback` is searched when a name is not among built objects
    /// (through `fallbackIndex`, the builder of the fallback scene, when there is one).
    bool resolve(Scene* fallback, const Builder* fallbackIndex = nullptr) {
        fallbackIndex_ = fallbackIndex;
        for (const Pending& p : pending_) {
            FieldValue v;
            if (!value(p, fallback, v)) return false;
            p.field->set(*p.component, v);
        }
        pending_.clear();
        return true;
    }

    const std::vector<GameObject*>& built() const { return built_; }

    /// As Scene::find would answer in the scene this builder filled (its objects, in order).
    GameObject* findLikeScene(const std::string& nameOrPath) const {
        const auto& map = nameOrPath.find('/') != std::string::npos ? byPath_ : byName_;
        const auto it = map.find(nameOrPath);
        return it == map.end() ? nullptr : built_[it->second.first];
    }

private:
    /// A refusal where a built object is expected.
    static GameObject* refuse(const Where& w, const std::string& what) {
        w.fail(what);
        return nullptr;
    }

    // One field waiting for resolve(). `component` belongs to its object and `value` to the JSON
    // document, so neither may go away before then.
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
            // Only the first object of a name sets `first`; later ones just raise the count. Two
            // objects named "Wheel" at positions 3 and 8 leave first = 3 and count = 2, and
            // object() refuses the bare name because of that count.
            if (m.count++ == 0) m.first = at;
        }
    }

    // A JSON null is accepted and leaves `out` null, meaning no object; a name that is not found
    // is an error. The objects of this build win over the fallback, so a template's reference to
    // its own part is not caught by an object of that name in the scene.
    bool object(const json& v, const Where& w, Scene* fallback, GameObject*& out) {
        out = nullptr;
        if (v.is_null()) return true;
        if (!v.is_string()) return w.fail("expected an object name, got " + kindOf(v));
        const std::string name = v.get<std::string>();
        // The first object built whose name or path is `name`. Without a '/', the objects whose
        // path is `name` are among those of that name, so their count is the name's.
        const auto byName = byName_.find(name);
        const auto byPath = byPath_.find(name);
        // The size of `built_` stands for no match, being one past the last valid position. If the
        // name first matches at 7 and the path at 2, the minimum picks 2.
        std::size_t first = built_.size();
        if (byName != byName_.end()) first = byName->second.first;
        if (byPath != byPath_.end()) first = std::min(first, byPath->second.first);
        GameObject* found = first < built_.size() ? built_[first] : nullptr;
        const int matches = byName != byName_.end() ? byName->second.count : 0;
        // Only a bare name can be refused as ambiguous. With two objects named "Wheel", "Wheel" is
        // refused while "Left/Wheel" picks one; if two objects share a whole path, the first built
        // is taken.
        if (matches > 1 && name.find('/') == std::string::npos)
            return w.fail(q(name) + " names " + std::to_string(matches) +
                          " objects; use a path like " + q("Parent/" + name));
        // The index replaces the walk through the fallback scene: when it is set and has no such
        // name, the scene is not searched as well. Neither of them refuses a name shared by
        // several objects.
        if (!found && fallbackIndex_) found = fallbackIndex_->findLikeScene(name);
        else if (!found && fallback) found = fallback->find(name);
        if (!found) return w.fail("no object named " + q(name));
        out = found;
        return true;
    }

    bool sound(const json& v, const Where& w, AudioClip*& out) {
        out = nullptr;
        if (v.is_null()) return true;
        if (!v.is_string()) return w.fail("expected a sound name, got " + kindOf(v));
        const std::string name = v.get<std::string>();
        // The scene's own sounds come before the shared ones, so a scene can replace a shared
        // sound by using its name. soundNamed in readClips keeps the same order.
        out = soundScene().sound(name);
        if (!out) out = engine_.sharedSound(name);
        if (!out) return w.fail("no sound named " + q(name));
        return true;
    }

    // Clips are looked up only in the asset scene, with no shared library behind it as there is
    // for sounds. Null means no clip.
    bool clip(const json& v, const Where& w, AnimationClip*& out) {
        out = nullptr;
        if (v.is_null()) return true;
        if (!v.is_string()) return w.fail("expected an animation clip name, got " + kindOf(v));
        out = soundScene().clip(v.get<std::string>());
        if (!out) return w.fail("no animation clip named " + q(v.get<std::string>()));
        return true;
    }

    bool tmpl(const json& v, const Where& w, Template*& out) {
        out = nullptr;
        if (v.is_null()) return true;
        if (!v.is_string()) return w.fail("expected a template name, got " + kindOf(v));
        out = soundScene().findTemplate(v.get<std::string>());
        if (!out) return w.fail("no template named " + q(v.get<std::string>()));
        return true;
    }

    // The reference names an object, and the field's own findOn picks the component on it. A null
    // reference gives a null component, but an object without a fitting component is an error.
    bool component(const json& v, const FieldInfo& f, const Where& w, Scene* fallback,
                   Component*& out) {
        out = nullptr;
        GameObject* o = nullptr;
        if (!object(v, w, fallback, o)) return false;
        if (!o) return true;
        out = f.findOn(*o);
        if (!out) return w.fail("object " + q(o->name()) + " has no " + f.componentClass);
        return true;
    }

    bool transform(const json& v, const Where& w, Scene* fallback, Transform*& out) {
        GameObject* o = nullptr;
        if (!object(v, w, fallback, o)) return false;
        out = o ? &o->transform() : nullptr;
        return true;
    }

    /// A list read with `one(item, into)`, which says whether the item is taken.
    template <class T, class F>
    bool list(const json& v, const Where& w, FieldValue& out, F&& one) {
        if (!v.is_array()) return w.fail("expected a list, got " + kindOf(v));
        std::vector<T> items;
        for (const json& x : v)
            if (!one(x, items.emplace_back())) return false;
        out = std::move(items);
        return true;
    }

    /// A single reference read with `one(value, into)`.
    template <class T, class F>
    static bool single(FieldValue& out, F&& one) {
        T x{};
        if (!one(x)) return false;
        out = x;
        return true;
    }

    // Binds a call such as {"target": "Door", "call": "Hinge.Open"}: the object is found first,
    // then its Hinge component, then the operation Open of that class. Class and operation are
    // checked here, so an unknown name is refused while loading. Unlike other references, the
    // target may not be null.
    bool call(const json& v, const Where& w, Scene* fallback, CallBinding& out) {
        if (!v.is_object() || !v.contains("target") || !v.contains("call") || !v["call"].is_string())
            return w.fail("a call needs {\"target\": object, \"call\": \"Class.Operation\"}");
        if (!checkKeys(v, {"target", "call", "arg"}, w, "a call")) return false;
        GameObject* o = nullptr;
        if (!object(v["target"], w, fallback, o)) return false;
        if (!o) return w.fail("a call needs a target object");
        const std::string callName = v["call"].get<std::string>();
        // Splits at the first dot, so "A.B.C" means class "A" and operation "B.C".
        const auto dot = callName.find('.');
        if (dot == std::string::npos)
            return w.fail("call " + q(callName) + " must be \"Class.Operation\"");
        const std::string cls = callName.substr(0, dot);
        const std::string op = callName.substr(dot + 1);
        Component* target = nullptr;
        // Compares the exact class name, so naming a base class does not match. With several
        // components of that class the last one is taken.
        for (const auto& c : o->components())
            if (c->classInfo().name == cls) target = c.get();
        if (!target) return w.fail("object " + q(o->name()) + " has no " + printable(cls));
        const MethodInfo* m = target->classInfo().method(op);
        if (!m) return w.fail(printable(cls) + " has no operation " + q(op));
        CallBinding b{target, op, {}};
        if (v.contains("arg")) {
            const json& a = v["arg"];
            // Integers have to be tested first, because is_number() is true for them too and 3
            // would then be stored as a float. With no "arg" at all the binding keeps its empty
            // argument.
            if (a.is_number_integer()) {
                int x = 0;
                if (!integer(a, w, "arg", x)) return false;
                b.arg = x;
            } else if (a.is_number()) {
                float x = 0.0f;
                if (!number(a, w, "arg", x)) return false;
                b.arg = x;
            } else if (a.is_string()) {
                b.arg = a.get<std::string>();
            } else {
                return w.fail("arg must be a number or a text");
            }
            // Only a float argument can miss an int operation.
            if (!argumentFits(m->arg, b.arg))
                return w.fail("operation " + q(callName) + " takes " + std::string(kWholeArgument) +
                              ", got " + shortNumber(a.get<double>()));
        }
        out = std::move(b);
        return true;
    }

    // Turns one recorded value into what its field type expects. The C++ type assigned to `out`
    // matters, since it is what the field's set() receives; that is why each case goes through a
    // variable or template argument of the exact type.
    bool value(const Pending& p, Scene* fallback, FieldValue& out) {
        const json& v = *p.value;
        const Where& w = p.where;
        const FieldInfo& f = *p.field;
        switch (f.type) {
            case FieldType::Bool:
                if (!v.is_boolean()) return w.fail("expected true or false, got " + kindOf(v));
                out = v.get<bool>();
                return true;
            case FieldType::Int: {
                if (!v.is_number_integer()) return w.fail("expected an integer, got " + kindOf(v));
                int x = 0;
                if (!integer(v, w, "the value", x) || !checkRange(x, f.range, w)) return false;
                out = x;
                return true;
            }
            case FieldType::Float: {
                float x = 0.0f;
                // An integer is accepted for a float field, so 2 works like 2.0; the Int case
                // above does not accept 2.0. The range is tested only once the value is known to
                // fit a float.
                if (!number(v, w, "the value", x) || !checkRange(x, f.range, w)) return false;
                out = x;
                return true;
            }
            case FieldType::Text:
                if (!v.is_string()) return w.fail("expected a text, got " + kindOf(v));
                out = v.get<std::string>();
                return true;
            case FieldType::Vector:
                return single<Vec3>(out, [&](Vec3& x) { return vec3(v, w, "the value", x); });
            case FieldType::VectorList:
                // Points may be written as pairs (forward, up) or triples.
                return list<Vec3>(v, w, out, [&](const json& x, Vec3& into) {
                    if (x.is_array() && x.size() == 2 && x[0].is_number() && x[1].is_number()) {
                        // A pair has no third component, so [3, 2] becomes (3, 2, 0). A pair
                        // holding anything but numbers falls through to vec3, which refuses it for
                        // not having three.
                        into.z = 0.0f;
                        return number(x[0], w, "a point", into.x) &&
                               number(x[1], w, "a point", into.y);
                    }
                    return vec3(x, w, "a point", into);
                });
            case FieldType::Sound:
                return single<AudioClip*>(out, [&](AudioClip*& x) { return sound(v, w, x); });
            case FieldType::SoundList:
                return list<AudioClip*>(
                    v, w, out, [&](const json& x, AudioClip*& into) { return sound(x, w, into); });
            case FieldType::Clip:
                return single<AnimationClip*>(out,
                                              [&](AnimationClip*& x) { return clip(v, w, x); });
            case FieldType::ClipList:
                return list<AnimationClip*>(v, w, out, [&](const json& x, AnimationClip*& into) {
                    return clip(x, w, into);
                });
            case FieldType::Object:
                return single<GameObject*>(
                    out, [&](GameObject*& x) { return object(v, w, fallback, x); });
            case FieldType::ObjectList:
                return list<GameObject*>(v, w, out, [&](const json& x, GameObject*& into) {
                    return object(x, w, fallback, into);
                });
            case FieldType::TransformRef:
                return single<Transform*>(
                    out, [&](Transform*& x) { return transform(v, w, fallback, x); });
            case FieldType::TransformList:
                return list<Transform*>(v, w, out, [&](const json& x, Transform*& into) {
                    return transform(x, w, fallback, into);
                });
            case FieldType::TemplateRef:
                return single<Template*>(out, [&](Template*& x) { return tmpl(v, w, x); });
            case FieldType::TemplateList:
                return list<Template*>(
                    v, w, out, [&](const json& x, Template*& into) { return tmpl(x, w, into); });
            case FieldType::ComponentRef:
                return single<Component*>(
                    out, [&](Component*& x) { return component(v, f, w, fallback, x); });
            case FieldType::ComponentList:
                return list<Component*>(v, w, out, [&](const json& x, Component*& into) {
                    return component(x, f, w, fallback, into);
                });
            case FieldType::Calls:
                return list<CallBinding>(v, w, out, [&](const json& x, CallBinding& into) {
                    return call(x, w, fallback, into);
                });
        }
        // Each case above returns, so this is reached only by a field type that has no case. A new
        // FieldType needs one here before scenes can set it.
        return w.fail("unsupported field type");
    }

    // Gives the scene for sounds, clips and templates alike. Template copies and checks put
    // objects into one scene while their assets come from another, so `assets_` has to be set
    // before resolve().
    Scene& soundScene() { return assets_ ? *assets_ : scene_; }

public:
    Scene* assets_ = nullptr;  // where named assets live, when not in `scene_`

private:
    Engine& engine_;
    Scene& scene_;
    std::string source_;
    std::string& error_;
    // Not owned, in build order. The maps below store positions in this list, so entries are only
    // ever appended.
    std::vector<GameObject*> built_;
    // Paths here start where the build starts: a copy built below an existing object is looked
    // up by its paths below that object.
    std::unordered_map<std::string, Matches> byName_;
    std::unordered_map<std::string, Matches> byPath_;
    const Builder* fallbackIndex_ = nullptr;
    std::vector<Pending> pending_;
};

// Must run after readSounds, because clip events look up sounds by name in `into`. As with sounds,
// a clip is added before its content is read, so false can leave a half-read clip behind.
bool readClips(const Engine& engine, const json& clips, Scene& into, const std::string& source,
               std::string& error) {
    if (!clips.is_object()) {
        error = source + ": \"clips\" must be an object";
        return false;
    }
    for (auto it = clips.begin(); it != clips.end(); ++it) {
        Where w{&error, source, {}, {}, {}};
        const json& v = it.value();
        const std::string where = "animation clip " + q(it.key());
        if (!v.is_object()) {
            error = source + ": " + where + " must be an object";
            return false;
        }
        for (auto k = v.begin(); k != v.end(); ++k) {
            if (k.key() != "length" && k.key() != "tracks" && k.key() != "events") {
                error = source + ": " + where + ": unknown key " + q(k.key());
                return false;
            }
        }
        AnimationClip& c = into.addClip(it.key());
        // From here each step runs only while `read` holds, so the first message is kept and the
        // clip's name is added to it in one place below.
        bool read = !v.contains("length") || number(v["length"], w, "length", c.length);
        if (read && v.contains("tracks"))
            if (std::string e = readClipTracks(v["tracks"], c); !e.empty()) read = w.fail(e);
        if (read && v.contains("events")) {
            const auto soundNamed = [&](const std::string& name) {
                AudioClip* found = into.sound(name);
                return found ? found : engine.sharedSound(name);
            };
            if (std::string e = readClipEvents(v["events"], c, soundNamed); !e.empty())
                read = w.fail(e);
        }
        if (!read) {
            error.insert(source.size(), ": " + where);
            return false;
        }
        // Tested after tracks and events, so it covers the length the clip ends up with, whether
        // authored or default. Zero is allowed.
        if (!(c.length >= 0.0f)) {
            error = source + ": " + where + ": length must not be negative";
            return false;
        }
    }
    return true;
}

}  // namespace

// The outcome of parsing, kept apart from building: parseScene needs neither an engine nor a
// scene. An empty `error` is the sign of success, and readScene tests that before it touches
// `doc`.
struct ParsedScene {
    json doc;
    std::string error;  // why the text is refused; empty when it parsed
};

std::shared_ptr<ParsedScene> parseScene(const std::string& text, const std::string& source) {
    auto parsed = std::make_shared<ParsedScene>();
    // Guarantees a message on failure. Without one, readScene would take the empty error as
    // success and go on with a document that did not parse.
    if (!parse(text, source, parsed->doc, parsed->error) && parsed->error.empty()) parsed->error = source + ": bad JSON";
    return parsed;
}

std::unique_ptr<Scene> readScene(Engine& engine, const std::string& name, int buildIndex,
                                 const std::string& text, const std::string& source, std::string& error) {
    // The temporary from parseScene lives until this whole call returns, which covers the pointers
    // the builder keeps into its document.
    return readScene(engine, name, buildIndex, *parseScene(text, source), source, error);
}

// Returns null with `error` set on any refusal, and the partly filled scene is destroyed with
// everything adopted so far. `parsed` must stay alive for the call, as recorded fields point into
// it.
std::unique_ptr<Scene> readScene(Engine& engine, const std::string& name, int buildIndex, ParsedScene& parsed,
                                 const std::string& source, std::string& error) {
    auto scene = std::make_unique<Scene>(name, buildIndex);
    // Held until the function returns, so it spans the template checks too. Being declared after
    // `scene`, it is released before a refused scene is destroyed.
    Engine::BuildGuard guard(engine);
    if (!parsed.error.empty()) {
        error = parsed.error;
        return nullptr;
    }
    json& doc = parsed.doc;
    if (!doc.is_object()) {
        error = source + ": a scene must be a JSON object";
        return nullptr;
    }
    if (!checkKeys(doc, {"calibre", "sounds", "clips", "templates", "objects"},
                   Where{&error, source, {}, {}, {}}, "the scene"))
        return nullptr;
    // A weapon's calibre as its menu tile names it; nothing in the scene reads it.
    if (doc.contains("calibre") && !doc["calibre"].is_string()) {
        error = source + ": \"calibre\" must be a text, got " + kindOf(doc["calibre"]);
        return nullptr;
    }
    if (doc.contains("sounds") && !readSounds(doc["sounds"], *scene, source, error)) return nullptr;
    if (doc.contains("clips") && !readClips(engine, doc["clips"], *scene, source, error))
        return nullptr;
    if (doc.contains("templates")) {
        if (!doc["templates"].is_object()) {
            error = source + ": \"templates\" must be an object";
            return nullptr;
        }
        // Each template gets its own copy of its description, so copies can be built long after
        // the parsed document is gone. All are registered before any field is resolved, which lets
        // objects and templates name templates in any order.
        for (auto it = doc["templates"].begin(); it != doc["templates"].end(); ++it)
            scene->addTemplate(it.key()).data().description = it.value();
    }
    Builder builder(engine, *scene, source, error);
    if (doc.contains("objects")) {
        if (!doc["objects"].is_array()) {
            error = source + ": \"objects\" must be a list";
            return nullptr;
        }
        for (const json& o : doc["objects"])
            if (!builder.build(o, nullptr, {})) return nullptr;
    }
    // No fallback: an object named in a scene file must be in that same scene. This has to come
    // after the loop above, when all its objects exist.
    if (!builder.resolve(nullptr)) return nullptr;
    // Build each template once, now, so a broken one is refused with the scene rather than
    // on the first shot.
    if (doc.contains("templates")) {
        for (auto it = doc["templates"].begin(); it != doc["templates"].end(); ++it) {
            // A new throwaway scene for each template, so checking leaves no objects in the real
            // one and no template can find the parts of another.
            Scene scratch("(template check)", -1);
            Builder tb(engine, scratch, source + ": template " + q(it.key()), error);
            // The scratch scene has no assets, so names of sounds, clips and templates are looked
            // up in the real scene. Object names not found in the template go to `builder`, which
            // has indexed every object of that scene.
            tb.assets_ = scene.get();
            if (!tb.build(it.value(), nullptr, {}) || !tb.resolve(scene.get(), &builder))
                return nullptr;
        }
    }
    return scene;
}

// Adds a copy to `into`, below `parent` if there is one, while assets and outside objects are
// looked up in the scene the template came from. If resolving fails, the error is logged and the
// copy is still returned, with the fields from the refused one onwards not set. If building fails,
// a plain object with the template's name is returned in its place.
GameObject* buildFromTemplate(Engine& engine, Template& tmpl, Scene& into, GameObject* parent) {
    std::string error;
    Builder b(engine, into, "template " + q(tmpl.name()), error);
    b.assets_ = tmpl.scene();
    // An empty path even under a parent, so the template's references use paths that start at its
    // own root, wherever the copy is placed.
    GameObject* root = b.build(tmpl.data().description, parent, {});
    // Checked when its scene loaded; only a reference into another scene can fail here.
    if (!root || !b.resolve(tmpl.scene())) engine.log().error(error);
    if (!root) root = engine.createObject(tmpl.name(), parent);
    return root;
}

// The text is the map of sounds itself, from name to sound, without the "sounds" key a scene file
// has around it. Sounds already in `into` under the same name are replaced.
bool readSoundLibrary(const std::string& text, const std::string& source, Scene& into, std::string& error) {
    json doc;
    return parse(text, source, doc, error) && readSounds(doc, into, source, error);
}

}  // namespace rd
