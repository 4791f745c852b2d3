#include "engine/core/engine.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>

#include "engine/base/files.h"
#include "engine/base/quote.h"
#include "engine/core/scene_loader.h"
#include "platform/animation.h"
#include "platform/particles.h"
#include "platform/segment_display.h"
#include "platform/visual.h"

namespace rd {

namespace {
constexpr int kMaxFixedStepsPerFrame = 100;  // a long hitch must not freeze the game catching up
constexpr int kAsyncLoadFrames = 3;          // frames a background load takes before it is in

bool readFile(const std::string& file, std::string& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return static_cast<bool>(in) || in.eof();
}
}  // namespace

Engine::Engine(EngineOptions options)
    : options_(std::move(options)),
      settings_(std::make_unique<Settings>(options_.settingsFile)),
      random_(options_.seed),
      scheduler_(time_),
      sharedAssets_(std::make_unique<Scene>("(shared)", -1)),
      persistent_(std::make_unique<Scene>("(kept across loads)", -1)) {
    trace_.attachTime(&time_);
    time_.attachTrace(&trace_);
    time_.attachLog(&log_);
    haptics_.attach(&trace_, nullptr);
    app_.attach(&trace_, &log_, nullptr);
    app_.attachTime(&time_);
    audio_.attach(&trace_, nullptr);
    log_.attachTrace(&trace_);
    pools_.attachTrace(&trace_);
    display_.attachTrace(&trace_);
    display_.attachTime(&time_);
    physics_.attachTrace(&trace_);
    ads_.attachTrace(&trace_);
    ads_.attachClock(&time_);
    ui_.attachTrace(&trace_);
    display_.setScreenSizeListener(&ui_);
    settings_->attachTrace(&trace_);
    trace_.setSink(options_.traceSink);
    log_.setEcho(options_.errorEcho);
    settings_->open(&log_);
    consent_.attach(&trace_, &log_, this);
    consent_.open(Consent::fileBeside(options_.settingsFile));
    ratePrompt_.attach(&trace_, &log_, &app_, this);
    ratePrompt_.setFile(RatePrompt::fileBeside(options_.settingsFile));
    registry_.add<Lifetime>();
    registry_.add<AudioSource>();
    registry_.add<Animation>();
    registry_.add<Toggle>();
    registry_.add<Button>();
    registry_.add<Slider>();
    registry_.add<TextLabel>();
    registry_.add<Image>();
    registry_.add<RigidBody>();
    registry_.add<ParticleSystem>();
    registry_.add<Pool>();
    registry_.add<SegmentDisplay>();
    registry_.add<Shape>();
    registry_.add<Sprite>();
    registry_.add<Camera>();
}

Engine::~Engine() {
    // Tear down like a scene unload, so every component sees onDisable/onDestroy with its
    // services still alive.
    trace_.setSink(nullptr);
    trace_.setListener(nullptr);
    for (Scene* s : {active_.get(), persistent_.get()}) {
        if (!s) continue;
        unloading_ = s;
        for (GameObject* root : s->roots()) destroyObjectNow(root);
        unloading_ = nullptr;
    }
    active_.reset();
    persistent_.reset();
}

// --- content ----------------------------------------------------------------------------------

std::string Engine::loadContent() {
    const std::string buildFile = joinPath(options_.contentDir, "build.json");
    std::string text;
    if (!readFile(buildFile, text)) return buildFile + ": cannot read the build list";
    std::vector<std::string> names;
    // A tiny array-of-strings reader keeps the JSON library inside the scene loader.
    std::string err;
    {
        std::size_t i = 0;
        auto skip = [&] { while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i; };
        skip();
        if (i >= text.size() || text[i] != '[') err = "expected a JSON array of scene names";
        else ++i;
        while (err.empty()) {
            skip();
            if (i < text.size() && text[i] == ']') { ++i; break; }
            if (i >= text.size() || text[i] != '"') { err = "expected a scene name in quotes"; break; }
            const std::size_t end = text.find('"', i + 1);
            if (end == std::string::npos) { err = "unterminated scene name"; break; }
            names.push_back(text.substr(i + 1, end - i - 1));
            i = end + 1;
            skip();
            if (i < text.size() && text[i] == ',') ++i;
        }
        skip();
        if (err.empty() && i != text.size()) err = "unexpected text after the list";
    }
    if (!err.empty()) return buildFile + ": " + err;
    buildList_ = std::move(names);

    const std::string soundFile = joinPath(options_.contentDir, "sounds.json");
    if (fileKind(soundFile) != FileKind::Missing) {
        if (!readFile(soundFile, text)) return soundFile + ": cannot read";
        if (!readSoundLibrary(text, soundFile, *sharedAssets_, err)) return err;
    }
    return {};
}

AudioClip* Engine::sharedSound(std::string_view name) const { return sharedAssets_->sound(name); }

std::string Engine::nameAt(int buildIndex) const {
    if (buildIndex < 0 || buildIndex >= sceneCount()) return {};
    return buildList_[static_cast<std::size_t>(buildIndex)];
}

int Engine::indexOf(std::string_view name) const {
    for (std::size_t i = 0; i < buildList_.size(); ++i)
        if (buildList_[i] == name) return static_cast<int>(i);
    return -1;
}

const std::string& Engine::activeName() const {
    static const std::string none;
    return active_ ? active_->name() : none;
}

int Engine::activeIndex() const { return active_ ? active_->buildIndex() : -1; }

bool Engine::sceneText(std::string_view name, std::string& text, std::string& error) const {
    if (indexOf(name) < 0) {
        error = "unknown scene " + quote(name);
        return false;
    }
    const std::string file = joinPath(joinPath(options_.contentDir, "scenes"), std::string(name) + ".json");
    if (!readFile(file, text)) {
        error = file + ": cannot read the scene file";
        return false;
    }
    return true;
}

std::unique_ptr<Scene> Engine::buildScene(std::string_view name, std::string& error) {
    const int index = indexOf(name);
    const std::string file = joinPath(joinPath(options_.contentDir, "scenes"), std::string(name) + ".json");
    std::unique_ptr<Scene> scene;
    if (ahead_ && aheadName_ == name) {
        const std::shared_ptr<ParsedScene> parsed = std::move(ahead_);
        aheadName_.clear();
        scene = readScene(*this, std::string(name), index, *parsed, file, error);
        if (scene) scene->setFile(file);
        return scene;
    }
    std::string text;
    if (!sceneText(name, text, error)) return nullptr;
    scene = readScene(*this, std::string(name), index, text, file, error);
    if (scene) scene->setFile(file);
    return scene;
}

void Engine::readAhead(const std::string& name) {
    // What it cannot read is read again, and refused, as the scene comes in.
    ahead_.reset();
    aheadName_.clear();
    std::string text, error;
    if (!sceneText(name, text, error)) return;
    ahead_ = parseScene(text, joinPath(joinPath(options_.contentDir, "scenes"), name + ".json"));
    aheadName_ = name;
}

void Engine::buildAhead(const std::string& name) {
    // Built, or refused, now; what it was is told as it comes in, as if built then.
    built_.reset();
    builtError_.clear();
    built_ = buildScene(name, builtError_);
    builtName_ = name;
}

std::string Engine::loadNow(std::string_view name) {
    std::string error;
    auto scene = buildScene(name, error);
    if (!scene) return error;
    cancelBackgroundLoads();
    refusedCopy_.clear();
    commitScene(std::move(scene));
    return std::exchange(refusedCopy_, {});
}

std::string Engine::loadFromText(std::string_view name, const std::string& text, const std::string& source) {
    std::string error;
    auto scene = readScene(*this, std::string(name), indexOf(name), text, source, error);
    if (!scene) return error;
    refusedCopy_.clear();
    commitScene(std::move(scene));
    return std::exchange(refusedCopy_, {});
}

void Engine::commitScene(std::unique_ptr<Scene> scene) {
    if (active_) {
        unloading_ = active_.get();
        for (GameObject* root : active_->roots()) destroyObjectNow(root);
        unloading_ = nullptr;
        // The whole scene goes at once: its objects with it, its components off the list.
        retiredObjects_.clear();
        retiredComponents_.clear();
        std::erase_if(components_, [](Component* c) { return !c || c->destroyed_; });
        componentHoles_ = 0;
        for (std::size_t i = 0; i < components_.size(); ++i) components_[i]->takenAt_ = static_cast<std::uint32_t>(i);
        active_.reset();
    }
    active_ = std::move(scene);
    for (GameObject* root : active_->roots()) registerTree(*root);
    // The list's holes are closed once they outnumber the rest, so it runs up to twice what
    // lives: room for that, and for copies made as the screen plays, made now and not in a frame.
    components_.reserve(2 * components_.size() + kComponentRoomForCopies);
    trace_.event("scene_loaded").str("name", active_->name()).num("index", active_->buildIndex());
    input_.holdUntilReleased();  // a press carried into the new screen does not act in it
    for (GameObject* root : active_->roots()) refreshActivation(*root);
}

void Engine::load(std::string_view name) { requestLoad(name, false, nullptr); }

void Engine::load(int buildIndex) {
    const std::string name = nameAt(buildIndex);
    if (name.empty()) {
        log_.error("no scene at build index " + std::to_string(buildIndex));
        return;
    }
    requestLoad(name, false, nullptr);
}

std::shared_ptr<AsyncLoad> Engine::loadAsync(std::string_view name) {
    std::shared_ptr<AsyncLoad> handle;
    requestLoad(name, true, &handle);
    return handle;
}

std::shared_ptr<AsyncLoad> Engine::loadAsync(int buildIndex) {
    const std::string name = nameAt(buildIndex);
    if (name.empty()) {
        log_.error("no scene at build index " + std::to_string(buildIndex));
        auto failed = std::make_shared<AsyncLoad>();
        failed->failed_ = true;
        return failed;
    }
    return loadAsync(name);
}

std::string Engine::requestLoad(std::string_view name, bool async, std::shared_ptr<AsyncLoad>* handle) {
    const int index = indexOf(name);
    trace_.event("scene").str("name", name).num("index", index).str("mode", async ? "async" : "single");
    if (index < 0) {
        log_.error("unknown scene " + quote(name));
        if (handle) {
            *handle = std::make_shared<AsyncLoad>();
            (*handle)->scene_ = std::string(name);
            (*handle)->failed_ = true;
        }
        return "unknown scene";
    }
    if (async) {
        auto h = std::make_shared<AsyncLoad>();
        h->scene_ = std::string(name);
        h->framesLeft_ = kAsyncLoadFrames;
        asyncLoads_.push_back(h);
        *handle = h;
    } else {
        pendingLoad_ = std::string(name);
        hasPendingLoad_ = true;
    }
    return {};
}

// --- objects ----------------------------------------------------------------------------------

void Engine::componentAdded(Component* c) {
    if (building()) return;  // registered with its whole tree once the build is done
    c->order_ = nextOrder_++;
    c->takenAt_ = static_cast<std::uint32_t>(components_.size());
    components_.push_back(c);
    noteReferrer(*c);
    if (c->gameObject().activeInHierarchy()) refreshActivation(c->gameObject());
}

void Engine::collectTree(GameObject* o) {
    activation_.push_back(o);
    for (GameObject* k : o->children_) collectTree(k);
}

void Engine::refreshActivation(GameObject& root) {
    // Pre-order, so parents are created and enabled before their children. The tree is listed
    // before any call, as the calls may change it; a call that activates something else lists
    // that tree past this one's end and takes it off again when done.
    struct Depth {
        int& n;
        explicit Depth(int& d) : n(++d) {}
        ~Depth() { --n; }
    } depth(activating_);
    const std::size_t begin = activation_.size();
    collectTree(&root);
    const std::size_t end = activation_.size();
    for (std::size_t k = begin; k < end; ++k) {
        GameObject* o = activation_[k];
        if (o->destroyed_) continue;
        const bool active = o->activeInHierarchy();
        // Index loop: onCreate may add components to the same object.
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (c->destroyed_) continue;
            if (active && !c->created_) {
                c->created_ = true;
                c->onCreate();
            }
            const bool want = o->activeInHierarchy() && c->enabled_ && !c->destroyed_;
            if (want && !c->live_) {
                setLive(*c, true);
                joinPhases(c);
                c->onEnable();
            } else if (!want && c->live_) {
                setLive(*c, false);
                leavePhases(c, c->listed_ | c->joining_);
                c->onDisable();
            }
        }
    }
    activation_.resize(begin);
}

void Engine::setLive(Component& c, bool live) {
    c.live_ = live;
    if (!c.info_->listsLive) return;
    std::vector<Component*>& list = c.info_->live;
    if (live) {
        c.liveAt_ = static_cast<std::uint32_t>(list.size());
        list.push_back(&c);
        return;
    }
    Component* last = list.back();
    list[c.liveAt_] = last;
    last->liveAt_ = c.liveAt_;
    list.pop_back();
}

void Engine::joinPhases(Component* c) {
    if (c->order_ == 0) return;  // not taken in yet: joins when its tree is registered
    for (int p = 0; p < kPhaseCount; ++p) {
        const auto bit = static_cast<std::uint8_t>(1u << p);
        if (!(c->info_->phases & bit) || ((c->listed_ | c->joining_) & bit)) continue;
        if (p == kPhaseStart && c->started_) continue;
        PhaseList& list = phases_[p];
        c->phaseIndex_[p] = static_cast<std::uint32_t>(list.joining.size());
        c->joining_ |= bit;
        list.joining.push_back(c);
        list.dirty = true;
    }
}

void Engine::leavePhases(Component* c, std::uint8_t phases) {
    for (int p = 0; p < kPhaseCount; ++p) {
        const auto bit = static_cast<std::uint8_t>(1u << p);
        if (!(phases & bit)) continue;
        PhaseList& list = phases_[p];
        if (c->listed_ & bit) list.list[c->phaseIndex_[p]] = nullptr;
        else if (c->joining_ & bit) list.joining[c->phaseIndex_[p]] = nullptr;
        else continue;
        c->listed_ &= static_cast<std::uint8_t>(~bit);
        c->joining_ &= static_cast<std::uint8_t>(~bit);
        list.dirty = true;
    }
}

void Engine::settle(PhaseList& p, int phase) {
    if (!p.dirty) return;
    p.dirty = false;
    const auto bit = static_cast<std::uint8_t>(1u << phase);
    std::erase(p.list, nullptr);
    std::erase(p.joining, nullptr);
    const auto by = [](const Component* a, const Component* b) { return a->order_ < b->order_; };
    std::sort(p.joining.begin(), p.joining.end(), by);
    // Merged from the back in place (std::inplace_merge would take a buffer each time).
    std::size_t a = p.list.size();
    std::size_t b = p.joining.size();
    p.list.resize(a + b);
    for (std::size_t out = a + b; b > 0;) {
        if (a > 0 && by(p.joining[b - 1], p.list[a - 1])) p.list[--out] = p.list[--a];
        else p.list[--out] = p.joining[--b];
    }
    p.joining.clear();
    for (std::size_t i = 0; i < p.list.size(); ++i) {
        Component* c = p.list[i];
        c->phaseIndex_[phase] = static_cast<std::uint32_t>(i);
        c->listed_ |= bit;
        c->joining_ &= static_cast<std::uint8_t>(~bit);
    }
}

template <class F>
void Engine::walkPhase(int phase, F&& fn) {
    PhaseList& p = phases_[phase];
    const bool outer = p.walking == 0;
    if (outer) {
        settle(p, phase);
        p.late.clear();
    }
    ++p.walking;
    // Taken in from now on: waits for the next walk.
    const std::uint64_t boundary = nextOrder_;
    const std::size_t n = p.list.size();
    std::size_t i = 0;
    std::size_t seen = outer ? 0 : p.joining.size();
    std::uint64_t cursor = 0;
    const auto later = [](const Component* a, const Component* b) { return a->order_ > b->order_; };
    for (;;) {
        // Those that joined since the last look: visited in turn if their turn is still to come.
        for (; seen < p.joining.size(); ++seen) {
            Component* c = p.joining[seen];
            if (c && c->order_ < boundary && c->order_ > cursor) {
                p.late.push_back(c);
                std::push_heap(p.late.begin(), p.late.end(), later);
            }
        }
        while (i < n && !p.list[i]) ++i;
        Component* c = nullptr;
        if (i < n && (p.late.empty() || p.list[i]->order_ < p.late.front()->order_)) {
            c = p.list[i++];
        } else if (!p.late.empty()) {
            std::pop_heap(p.late.begin(), p.late.end(), later);
            c = p.late.back();
            p.late.pop_back();
        } else {
            break;
        }
        if (c->order_ <= cursor) continue;  // joined twice while waiting its turn: once is enough
        cursor = c->order_;
        if (!c->destroyed_ && c->live_) fn(*c);
    }
    --p.walking;
}

template <class F>
void Engine::forLive(F&& fn) {
    // Components added during the walk wait for the next walk.
    const std::size_t n = components_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = components_[i];
        if (c && !c->destroyed_ && c->live_) fn(*c);
    }
}

GameObject* Engine::createObject(std::string name, GameObject* parent) {
    Scene* scene = parent ? parent->scene() : active_.get();
    if (!scene) scene = persistent_.get();
    auto obj = std::make_unique<GameObject>(*this, scene, std::move(name));
    GameObject* raw = obj.get();
    scene->objects_.push(std::move(obj));
    if (parent) raw->setParent(parent);
    return raw;
}

GameObject* Engine::instantiate(Template& tmpl, Vec3 position, Quat rotation, GameObject* parent,
                                bool active, bool spare) {
    if (tmpl.refused()) return nullptr;
    if (activating_ >= kMaxCopyDepth) {
        tmpl.refuse();
        const std::string file = tmpl.scene() ? tmpl.scene()->file() : std::string();
        std::string line = file.empty() ? std::string() : printable(file) + ": ";
        line += "template " + quote(tmpl.name()) + ": copies made while copies come to life nest deeper than " +
                std::to_string(kMaxCopyDepth) +
                " (does it place a copy of itself as it is made?); no copy of it is made";
        log_.error(line);
        if (refusedCopy_.empty()) refusedCopy_ = std::move(line);
        return nullptr;
    }
    Scene* scene = parent ? parent->scene() : active_.get();
    if (!scene) scene = persistent_.get();
    GameObject* root = spare ? reuseSpare(tmpl, *scene, parent) : nullptr;
    {
        BuildGuard guard(*this);
        if (!root) {
            root = buildFromTemplate(*this, tmpl, *scene, parent);
            noteAsBuilt(tmpl, *root, spare);
        }
        root->transform().setPosition(position);
        root->transform().setRotation(rotation);
        if (!active) root->activeSelf_ = false;
    }
    registerTree(*root);
    refreshActivation(*root);
    return root;
}

namespace {
/// Whether `o` and everything below it, from `next` on in the pre-order list `asBuilt`, is the
/// tree that was built: the same objects with the same classes of component in the same places
/// (and perhaps recyclable ones added after them).
bool sameShape(const GameObject& o, const std::vector<TemplateSpares::Object>& asBuilt, std::size_t& next) {
    if (next >= asBuilt.size()) return false;
    const TemplateSpares::Object& b = asBuilt[next++];
    if (o.children().size() != b.children || o.components().size() < b.components.size()) return false;
    for (std::size_t i = 0; i < b.components.size(); ++i)
        if (&o.components()[i]->classInfo() != &b.components[i]->classInfo()) return false;
    // Components added since (a tween started from code) go to their class's spares when the
    // copy is handed out again, so they must be recyclable too.
    for (std::size_t i = b.components.size(); i < o.components().size(); ++i)
        if (!o.components()[i]->classInfo().copyAsBuilt) return false;
    for (const GameObject* k : o.children())
        if (!sameShape(*k, asBuilt, next)) return false;
    return true;
}

/// Whether every field of `c` that refers to objects is unset (a class recyclable where unset).
bool referencesUnset(const Component& c) {
    for (const FieldInfo& f : c.classInfo().fields) {
        const FieldValue v = f.get(c);
        switch (f.type) {
            case FieldType::Object: if (std::get<GameObject*>(v)) return false; break;
            case FieldType::TransformRef: if (std::get<Transform*>(v)) return false; break;
            case FieldType::ComponentRef: if (std::get<Component*>(v)) return false; break;
            case FieldType::ObjectList: if (!std::get<std::vector<GameObject*>>(v).empty()) return false; break;
            case FieldType::TransformList: if (!std::get<std::vector<Transform*>>(v).empty()) return false; break;
            case FieldType::ComponentList: if (!std::get<std::vector<Component*>>(v).empty()) return false; break;
            case FieldType::Calls: if (!std::get<std::vector<CallBinding>>(v).empty()) return false; break;
            default: break;
        }
    }
    return true;
}
}  // namespace

void Engine::noteAsBuilt(Template& tmpl, GameObject& root, bool spare) {
    TemplateSpares& spares = tmpl.spares();
    if (spares.kind == TemplateSpares::Kind::Unknown) {
        // Taken from the first copy, before anything has run on it: every copy is built alike.
        // The tree is listed past what a running activation may have listed, and taken off again.
        const std::size_t begin = activation_.size();
        collectTree(&root);
        bool recyclable = true;
        for (std::size_t k = begin; k < activation_.size() && recyclable; ++k)
            for (const auto& c : activation_[k]->components_)
                if (!c->info_->copyAsBuilt || (c->info_->refersToObjects && !referencesUnset(*c))) recyclable = false;
        if (recyclable) {
            for (std::size_t k = begin; k < activation_.size(); ++k) {
                const GameObject* o = activation_[k];
                TemplateSpares::Object& b = spares.asBuilt.emplace_back();
                b.name = o->name_;
                b.tag = o->tag_;
                b.active = o->activeSelf_;
                b.position = o->transform_.localPosition_;
                b.rotation = o->transform_.localRotation_;
                b.scale = o->transform_.localScale_;
                b.children = o->children_.size();
                for (const auto& c : o->components_) {
                    b.components.push_back(c->info_->copyAsBuilt(*c));
                    b.components.back()->info_ = c->info_;  // of no object: only its class
                    b.enabled.push_back(c->enabled_ ? 1 : 0);
                }
            }
        }
        activation_.resize(begin);
        spares.kind = recyclable ? TemplateSpares::Kind::Recyclable : TemplateSpares::Kind::Built;
    }
    // A copy is kept only while it shares its template's scene, so neither outlives the other.
    if (spare && spares.kind == TemplateSpares::Kind::Recyclable && root.scene_ == tmpl.scene()) root.madeFrom_ = &tmpl;
}

GameObject* Engine::reuseSpare(Template& tmpl, Scene& into, GameObject* parent) {
    TemplateSpares& spares = tmpl.spares();
    // While a round of destroys is parking trees the indices are in flux: a copy made from an
    // onDestroy is built anew.
    if (spares.parked == 0 || spares.parking > 0 || &into != tmpl.scene()) return nullptr;
    std::vector<std::unique_ptr<GameObject>>& tree = spares.trees[--spares.parked];
    GameObject* root = tree.front().get();
    for (std::size_t i = 0; i < tree.size(); ++i) {
        GameObject& o = *tree[i];
        const TemplateSpares::Object& b = spares.asBuilt[i];
        o.name_ = b.name;  // assignment keeps the storage
        o.tag_ = b.tag;
        o.activeSelf_ = b.active;
        o.destroyed_ = false;
        o.transform_.localPosition_ = b.position;
        o.transform_.localRotation_ = b.rotation;
        o.transform_.localScale_ = b.scale;
        for (std::size_t j = b.components.size(); j < o.components_.size(); ++j) {
            const ClassInfo& info = *o.components_[j]->info_;
            if (!info.fresh) info.fresh = info.create();
            info.spares.push_back(std::move(o.components_[j]));
        }
        o.components_.resize(b.components.size());
        for (std::size_t j = 0; j < o.components_.size(); ++j) {
            Component& c = *o.components_[j];
            c.info_->restoreAsBuilt(c, *b.components[j]);
            c.enabled_ = b.enabled[j] != 0;
            c.created_ = c.started_ = c.live_ = c.destroyed_ = false;
            c.listed_ = c.joining_ = 0;
        }
        into.objects_.push(std::move(tree[i]));
    }
    tree.clear();
    root->madeFrom_ = &tmpl;
    if (parent) root->setParent(parent);
    return root;
}

bool Engine::parkable(const GameObject& root) const {
    if (!root.madeFrom_ || root.scene_ == unloading_ || root.scene_ != root.madeFrom_->scene()) return false;
    std::size_t next = 0;
    return sameShape(root, root.madeFrom_->spares().asBuilt, next) && next == root.madeFrom_->spares().asBuilt.size();
}

void Engine::registerTree(GameObject& root) {
    const std::size_t begin = activation_.size();
    collectTree(&root);
    for (std::size_t k = begin; k < activation_.size(); ++k)
        for (auto& c : activation_[k]->components_) {
            c->order_ = nextOrder_++;
            c->takenAt_ = static_cast<std::uint32_t>(components_.size());
            components_.push_back(c.get());
            noteReferrer(*c);
        }
    activation_.resize(begin);
}

void Engine::destroy(GameObject* object, float delaySeconds) {
    if (!object || object->destroyed_) return;
    if (delaySeconds > 0.0f) {
        timedDestroy_.push_back({object, time_.gameNs() + Time::toNs(delaySeconds)});
        return;
    }
    if (std::find(pendingDestroy_.begin(), pendingDestroy_.end(), object) == pendingDestroy_.end())
        pendingDestroy_.push_back(object);
}

GameObject* Engine::copyRootAbove(const GameObject& object) const {
    for (GameObject* p = object.parent_; p; p = p->parent_)
        if (p->madeFrom_) return p->destroyed_ ? nullptr : p;
    return nullptr;
}

void Engine::relinkGone(GameObject& root) {
    // Latest first, so that each goes back to the place it left.
    for (auto it = root.goneTops_.rbegin(); it != root.goneTops_.rend(); ++it) {
        GameObject* top = *it;
        std::vector<GameObject*>& siblings = top->goneParent_->children_;
        const std::size_t at = std::min(top->goneIndex_, siblings.size());
        siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), top);
        top->parent_ = top->goneParent_;
    }
}

void Engine::unlinkGone(GameObject& root) {
    for (GameObject* top : root.goneTops_) {
        std::erase(top->goneParent_->children_, top);
        top->parent_ = nullptr;
    }
}

void Engine::setKeptBy(GameObject& top, GameObject* root) {
    const std::size_t begin = activation_.size();
    collectTree(&top);
    for (std::size_t k = begin; k < activation_.size(); ++k) activation_[k]->keptBy_ = root;
    activation_.resize(begin);
}

void Engine::destroyObjectNow(GameObject* object, bool withParent) {
    if (object->destroyed_) return;
    if (!object->goneTops_.empty() && object->madeFrom_) relinkGone(*object);
    if (parkable(*object)) {
        park(*object);
        return;
    }
    if (!object->goneTops_.empty()) {
        // Not going back to its template after all: its parts go with it, and those not swept yet
        // are freed by the sweep.
        if (object->madeFrom_) unlinkGone(*object);
        for (GameObject* top : object->goneTops_) setKeptBy(*top, nullptr);
        object->goneTops_.clear();
    }
    if (GameObject* root = withParent ? nullptr : copyRootAbove(*object)) {
        // A part of a copy that may yet go back whole: destroyed as any other object (children
        // first), but kept in one piece by the copy's root.
        retireTree(*object);
        std::vector<GameObject*>& siblings = object->parent_->children_;
        object->goneParent_ = object->parent_;
        const auto at = std::find(siblings.begin(), siblings.end(), object);
        object->goneIndex_ = static_cast<std::size_t>(at - siblings.begin());
        siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(object->goneIndex_));
        object->parent_ = nullptr;
        root->goneTops_.push_back(object);
        setKeptBy(*object, root);
        return;
    }
    // Children first, so a parent's onDestroy sees its children gone, as on unload. They are
    // listed first (each leaves the parent's list as it goes), past what an outer call listed.
    const std::size_t begin = doomed_.size();
    doomed_.insert(doomed_.end(), object->children_.begin(), object->children_.end());
    const std::size_t end = doomed_.size();
    for (std::size_t k = begin; k < end; ++k) destroyObjectNow(doomed_[k], true);
    doomed_.resize(begin);
    retire(*object);
    if (object->parent_) std::erase(object->parent_->children_, object);
    object->parent_ = nullptr;
    // Freed in the sweep after this round of destroys (or with its whole scene), so no onDestroy
    // meets a freed peer.
}

void Engine::park(GameObject& root) {
    // Destroyed as any other object is (children first), but the tree stays whole and is kept.
    retireTree(root);
    if (root.parent_) std::erase(root.parent_->children_, &root);
    root.parent_ = nullptr;
    // A tree of the spares is set aside now and filled by the sweep, which takes the objects out
    // of the scene; only then can it be handed out.
    Template& tmpl = *root.madeFrom_;
    TemplateSpares& spares = tmpl.spares();
    if (spares.parking == 0) parkingIn_.push_back(&tmpl);
    const std::size_t treeIndex = spares.parked + spares.parking++;
    if (treeIndex == spares.trees.size()) spares.trees.emplace_back();
    const std::size_t begin = activation_.size();
    collectTree(&root);
    spares.trees[treeIndex].resize(activation_.size() - begin);
    for (std::size_t k = begin; k < activation_.size(); ++k) {
        activation_[k]->parkingIn_ = &tmpl;
        activation_[k]->parkingAt_ = {static_cast<std::uint32_t>(treeIndex), static_cast<std::uint32_t>(k - begin)};
    }
    activation_.resize(begin);
    root.madeFrom_ = nullptr;
    // Parts that went earlier and were swept already go straight to their places in the tree.
    for (std::unique_ptr<GameObject>& o : root.gone_) {
        o->parkingIn_ = nullptr;
        o->keptBy_ = nullptr;
        const auto [tree, slot] = o->parkingAt_;
        spares.trees[tree][slot] = std::move(o);
    }
    root.gone_.clear();
    for (GameObject* top : root.goneTops_) setKeptBy(*top, nullptr);
    root.goneTops_.clear();
}

void Engine::sweepDestroyed() {
    // Only what this round destroyed is visited: each leaves a hole in its list, closed up once
    // the holes outnumber the rest, so the sweep costs the same however many objects live.
    for (Component* c : retiredComponents_)
        if (c->takenAt_ < components_.size() && components_[c->takenAt_] == c) {
            components_[c->takenAt_] = nullptr;
            ++componentHoles_;
        }
    retiredComponents_.clear();
    if (componentHoles_ > components_.size() - componentHoles_) {
        std::erase(components_, nullptr);
        componentHoles_ = 0;
        for (std::size_t i = 0; i < components_.size(); ++i) components_[i]->takenAt_ = static_cast<std::uint32_t>(i);
    }
    // A parked object goes to its spare tree, a part of a copy to the copy; the rest are freed.
    for (GameObject* o : retiredObjects_) {
        Scene* scene = o->scene_;
        if (scene != active_.get() && scene != persistent_.get()) continue;
        std::unique_ptr<GameObject> slot = scene->objects_.take(*o);
        if (Template* tmpl = o->parkingIn_) {
            o->parkingIn_ = nullptr;
            o->keptBy_ = nullptr;
            const auto [tree, at] = o->parkingAt_;
            tmpl->spares().trees[tree][at] = std::move(slot);
        } else if (GameObject* root = o->keptBy_) {
            root->gone_.push_back(std::move(slot));
        }
    }
    retiredObjects_.clear();
    for (Scene* scene : {active_.get(), persistent_.get()})
        if (scene) scene->objects_.closeUp();
    for (Template* tmpl : parkingIn_) {
        TemplateSpares& spares = tmpl->spares();
        spares.parked += spares.parking;
        spares.parking = 0;
    }
    parkingIn_.clear();
}

void Engine::retireTree(GameObject& object) {
    for (GameObject* k : object.children_) retireTree(*k);
    if (!object.destroyed_) retire(object);  // a part that went earlier is retired already
}

void Engine::retire(GameObject& obj) {
    GameObject* object = &obj;
    for (auto& c : object->components_) {
        if (c->destroyed_) continue;
        if (c->live_) {
            setLive(*c, false);
            leavePhases(c.get(), c->listed_ | c->joining_);
            c->onDisable();
        }
        if (c->created_) c->onDestroy();
        c->destroyed_ = true;
        retiredComponents_.push_back(c.get());
        forgetReferrer(*c);
        leavePhases(c.get(), c->listed_ | c->joining_);
        scheduler_.stopOwner(c.get());
        if (ui_.selected() == c.get()) ui_.setSelected(nullptr);
    }
    object->destroyed_ = true;
    retiredObjects_.push_back(object);
    if (object->pooledBy_) {
        object->pooledBy_->forget(*object);
        object->pooledBy_ = nullptr;
    }
    std::erase_if(pendingDestroy_, [&](GameObject* o) { return o == object; });
    std::erase_if(timedDestroy_, [&](const TimedDestroy& d) { return d.object == object; });
    // Its components leave the engine's list in the sweep after this round of destroys.
    clearReferencesTo(*object);
}

void Engine::noteReferrer(Component& c) {
    if (!c.info_->refersToObjects) return;
    c.referrerAt_ = static_cast<std::uint32_t>(referrers_.size());
    referrers_.push_back(&c);
}

void Engine::forgetReferrer(Component& c) {
    if (!c.info_->refersToObjects || c.referrerAt_ >= referrers_.size() || referrers_[c.referrerAt_] != &c) return;
    Component* last = referrers_.back();
    referrers_[c.referrerAt_] = last;
    last->referrerAt_ = c.referrerAt_;
    referrers_.pop_back();
}

void Engine::clearReferencesTo(GameObject& object) {
    auto dying = [&](const Component* c) { return c && &c->gameObject() == &object; };
    // Only the components that can refer to objects, in no particular order: each forgets for
    // itself, so the cost does not grow with the objects that refer to nothing.
    for (Component* c : referrers_) {
        if (!c->info_->refersToObjects || c->destroyed_ || (unloading_ && c->gameObject().scene() == unloading_))
            continue;
        for (const FieldInfo& f : c->classInfo().fields) {
            if (f.forget) {  // in place, without copying the field out and back
                f.forget(*c, object);
                continue;
            }
            switch (f.type) {
                case FieldType::ComponentRef:
                    if (dying(std::get<Component*>(f.get(*c)))) f.set(*c, static_cast<Component*>(nullptr));
                    break;
                case FieldType::Object:
                    if (std::get<GameObject*>(f.get(*c)) == &object) f.set(*c, static_cast<GameObject*>(nullptr));
                    break;
                case FieldType::TransformRef:
                    if (std::get<Transform*>(f.get(*c)) == &object.transform()) f.set(*c, static_cast<Transform*>(nullptr));
                    break;
                case FieldType::ComponentList: {
                    auto list = std::get<std::vector<Component*>>(f.get(*c));
                    if (std::none_of(list.begin(), list.end(), dying)) break;
                    std::replace_if(list.begin(), list.end(), dying, nullptr);
                    f.set(*c, list);
                    break;
                }
                case FieldType::ObjectList: {
                    auto list = std::get<std::vector<GameObject*>>(f.get(*c));
                    if (std::find(list.begin(), list.end(), &object) == list.end()) break;
                    std::replace(list.begin(), list.end(), &object, static_cast<GameObject*>(nullptr));
                    f.set(*c, list);
                    break;
                }
                case FieldType::TransformList: {
                    auto list = std::get<std::vector<Transform*>>(f.get(*c));
                    Transform* t = &object.transform();
                    if (std::find(list.begin(), list.end(), t) == list.end()) break;
                    std::replace(list.begin(), list.end(), t, static_cast<Transform*>(nullptr));
                    f.set(*c, list);
                    break;
                }
                case FieldType::Calls: {
                    // A control must not call into a destroyed component.
                    auto calls = std::get<std::vector<CallBinding>>(f.get(*c));
                    const auto n = std::erase_if(calls, [&](const CallBinding& b) { return dying(b.target); });
                    if (n > 0) f.set(*c, calls);
                    break;
                }
                default: break;
            }
        }
    }
}

void Engine::keepAcrossLoads(GameObject* object) {
    if (!object || object->scene_ == persistent_.get()) return;
    if (object->parent_) object->setParent(nullptr);  // only whole root trees can be kept
    std::vector<GameObject*> tree{object};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (GameObject* k : tree[i]->children_) tree.push_back(k);
    Scene* from = object->scene_;
    for (GameObject* o : tree) {
        if (o->scene_ != from) continue;
        persistent_->objects_.push(from->objects_.take(*o));
        o->scene_ = persistent_.get();
        o->madeFrom_ = nullptr;  // a copy may outlive its template's scene now
    }
    from->objects_.closeUp();
}

GameObject* Engine::find(std::string_view nameOrPath) const {
    for (Scene* s : {persistent_.get(), active_.get()})
        if (s)
            if (GameObject* o = s->find(nameOrPath); o && !o->destroyed_) return o;
    return nullptr;
}

GameObject* Engine::findWithTag(std::string_view tag) const {
    for (Scene* s : {active_.get(), persistent_.get()}) {
        if (!s) continue;
        for (const auto& o : s->objects_)
            if (!o->destroyed_ && o->tag() == tag && o->activeInHierarchy()) return o.get();
    }
    return nullptr;
}

Component* Engine::findComponent(std::string_view className) const {
    for (Component* c : components_)
        if (c && !c->destroyed_ && c->classInfo().name == className) return c;
    return nullptr;
}

// --- frame ------------------------------------------------------------------------------------

void Engine::runFrame(std::int64_t realDeltaNs) {
    // 1. Clocks, then everything that plays by itself.
    time_.beginFrame(realDeltaNs);
    if (frameStartHook_) frameStartHook_();
    const float dt = time_.deltaTime();
    walkPhase(kPhaseAdvance, [&](Component& c) {
        switch (c.info_->advance) {
            case Advance::Animation: static_cast<Animation&>(c).advance(time_.gameDeltaNs()); break;
            case Advance::Particles: static_cast<ParticleSystem&>(c).advance(dt); break;
            case Advance::None: break;
        }
    });
    ads_.deliverDue(time_.realNs());  // answers and ad events due by now (platform/ads.h)

    // 2. Touches on controls.
    ui_.processFrame(input_);

    // 3. Fixed steps on scaled time.
    const std::int64_t stepNs = std::max<std::int64_t>(std::llround(static_cast<double>(time_.fixedDeltaTime()) * 1e9), 1);
    std::int64_t& fixedClock = time_.fixedClockNs();
    int steps = 0;
    while (fixedClock + stepNs <= time_.gameNs()) {
        if (++steps > kMaxFixedStepsPerFrame) {
            fixedClock = time_.gameNs();
            break;
        }
        fixedClock += stepNs;
        walkPhase(kPhaseFixedUpdate, [](Component& c) { c.onFixedUpdate(); });
        physics_.step(time_.fixedDeltaTime());
    }

    // 4. First frame of new components.
    walkPhase(kPhaseStart, [this](Component& c) {
        if (!c.started_) {
            c.started_ = true;
            leavePhases(&c, 1u << kPhaseStart);
            c.onStart();
        }
    });

    // 5. Updates.
    walkPhase(kPhaseUpdate, [](Component& c) {
        if (c.started_) c.onUpdate();
    });

    // 6. Delayed calls and routines; timed destroys that are due.
    scheduler_.runTimed();
    for (const TimedDestroy& d : timedDestroy_)
        if (time_.gameNs() >= d.dueNs) destroy(d.object);

    // 7. End-of-frame updates, 8. end-of-frame routines.
    walkPhase(kPhaseLateUpdate, [](Component& c) {
        if (c.started_) c.onLateUpdate();
    });
    scheduler_.runEndOfFrame();
    audio_.follow(*this);  // sounds move with their objects, as they are now

    // 9. Drawing: the pre-render notification for the camera the front end draws with, first.
    if (display_.hasPreRenderListeners())
        if (auto* cam = findComponent<Camera>(); cam && cam->isActiveAndEnabled()) display_.raisePreRender(*cam);
    if (drawHook_) drawHook_();

    // 10. Structural changes.
    flushDestroys();
    flushLoads();
    input_.endFrame();
}

void Engine::flushDestroys() {
    if (pendingDestroy_.empty()) return;
    while (!pendingDestroy_.empty()) {
        GameObject* o = pendingDestroy_.front();
        destroyObjectNow(o);  // removes itself from the list
        std::erase(pendingDestroy_, o);
    }
    sweepDestroyed();
}

void Engine::cancelBackgroundLoads() {
    for (auto& h : asyncLoads_) h->failed_ = true;
    asyncLoads_.clear();
    ahead_.reset();
    aheadName_.clear();
    built_.reset();
    builtName_.clear();
    builtError_.clear();
}

void Engine::flushLoads() {
    // A scene asked for at once replaces every background load still in flight: the player
    // went somewhere else (the back key pressed while a weapon loads).
    if (hasPendingLoad_) {
        hasPendingLoad_ = false;
        const std::string name = std::move(pendingLoad_);
        pendingLoad_.clear();
        std::string error;
        if (auto scene = buildScene(name, error)) {
            cancelBackgroundLoads();
            commitScene(std::move(scene));
            return;
        }
        log_.error("scene \"" + name + "\" not loaded: " + error);
    }

    for (auto& h : asyncLoads_) {
        if (h->done_ || h->failed_) continue;
        if (--h->framesLeft_ > 0) {
            h->progress_ = std::min(0.9f, 0.9f * static_cast<float>(kAsyncLoadFrames - h->framesLeft_) /
                                              static_cast<float>(kAsyncLoadFrames));
            // Spread over the frames before it comes in: its file read and parsed, then the scene
            // built, so that the frame it comes in only swaps it in.
            if (h->framesLeft_ == 2) readAhead(h->scene_);
            if (h->framesLeft_ == 1) buildAhead(h->scene_);
            continue;
        }
        h->progress_ = 0.9f;
        pendingLoad_ = h->scene_;
        hasPendingLoad_ = true;
    }
    std::vector<std::shared_ptr<AsyncLoad>> finishing;
    for (auto& h : asyncLoads_)
        if (!h->done_ && !h->failed_ && h->framesLeft_ <= 0) finishing.push_back(h);
    std::erase_if(asyncLoads_, [](const auto& h) { return h->done_ || h->failed_ || h->framesLeft_ <= 0; });

    if (!hasPendingLoad_) return;
    hasPendingLoad_ = false;
    const std::string name = std::move(pendingLoad_);
    pendingLoad_.clear();
    std::string error;
    std::unique_ptr<Scene> scene;
    if (builtName_ == name) {
        scene = std::move(built_);
        error = std::move(builtError_);
        builtName_.clear();
    } else {
        scene = buildScene(name, error);
    }
    if (!scene) {
        log_.error("scene \"" + name + "\" not loaded: " + error);
        for (auto& h : finishing) h->failed_ = true;
        return;
    }
    commitScene(std::move(scene));
    for (auto& h : finishing) {
        h->progress_ = 1.0f;
        h->done_ = true;
    }
}

void Engine::pause(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    trace_.event(paused ? "pause" : "resume");
    forLive([&](Component& c) { c.onPause(paused); });
    if (paused) settings_->saveIfChanged();
}

void Engine::quit() {
    if (quitting_) return;
    quitting_ = true;
    trace_.event("quit");
    forLive([](Component& c) { c.onQuit(); });
    settings_->saveIfChanged();
    app_.quit();
}

}  // namespace rd
