// The engine: owns the services, the scenes and their objects, and runs the frame.
//
// One Engine per run (tests make as many as they like: nothing here is global). A front end
// (headless runner, desktop window) feeds input between frames and calls runFrame() with the
// real duration of each frame; see platform/framework.h for the fixed order inside a frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/scene.h"
#include "engine/core/scheduler.h"
#include "engine/core/trace.h"
#include "platform/ads.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/consent.h"
#include "platform/display.h"
#include "platform/framework.h"
#include "platform/haptics.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/rate_prompt.h"
#include "platform/pool.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace rd {

struct ParsedScene;

struct EngineOptions {
    /// Folder with build.json, scenes/ and sounds.json.
    std::string contentDir;
    std::uint64_t seed = 1;
    /// The settings file; empty keeps settings in memory only.
    std::string settingsFile;
    /// The constructor opens the settings, so what it finds (a damaged file) reaches a player
    /// only through these, attached first: the trace's sink (not owned; null: none until
    /// trace().setSink()) and where log errors are echoed (log().setEcho()).
    std::ostream* traceSink = nullptr;
    std::ostream* errorEcho = nullptr;
};

class Engine final : public Scenes {
public:
    explicit Engine(EngineOptions options = {});
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Services.
    Time& time() { return time_; }
    Input& input() { return input_; }
    Ui& ui() { return ui_; }
    AudioSystem& audio() { return audio_; }
    Haptics& haptics() { return haptics_; }
    Settings& settings() { return *settings_; }
    App& app() { return app_; }
    Random& random() { return random_; }
    Log& log() { return log_; }
    Pools& pools() { return pools_; }
    Display& display() { return display_; }
    Physics& physics() { return physics_; }
    AdNetwork& ads() { return ads_; }
    Consent& consent() { return consent_; }
    RatePrompt& ratePrompt() { return ratePrompt_; }
    Trace& trace() { return trace_; }
    Scheduler& scheduler() { return scheduler_; }
    ComponentRegistry& registry() { return registry_; }
    Scenes& scenes() { return *this; }
    const EngineOptions& options() const { return options_; }

    /// Front ends plug in what makes sound, vibrates and opens addresses.
    void setAudioOutput(AudioOutput* out) { audio_.attach(&trace_, out); }
    void setHapticDevice(HapticDevice* device) { haptics_.attach(&trace_, device); }
    void setUrlOpener(UrlOpener* opener) { app_.attach(&trace_, &log_, opener); }

    // Build list and loading.
    /// Reads contentDir/build.json (a JSON array of scene names) and contentDir/sounds.json (the
    /// shared sound library, optional). Returns an error text, empty on success.
    std::string loadContent();
    void setBuildList(std::vector<std::string> names) { buildList_ = std::move(names); }
    const std::vector<std::string>& buildList() const { return buildList_; }
    /// Loads a scene right away (before the first frame, or from tests between frames), in
    /// place of any background load in flight. Returns an error text naming file, object and
    /// field; the current scene then stays. A copy refused while the new scene comes to life
    /// (see instantiate) is returned as well: the scene is then loaded as far as it got, and the
    /// caller treats it as damaged content.
    std::string loadNow(std::string_view name);
    /// Builds a scene from JSON text under `name`, as if read from `source` (tests).
    std::string loadFromText(std::string_view name, const std::string& text, const std::string& source);

    // Scenes interface.
    int sceneCount() const override { return static_cast<int>(buildList_.size()); }
    std::string nameAt(int buildIndex) const override;
    int indexOf(std::string_view name) const override;
    void load(std::string_view name) override;
    void load(int buildIndex) override;
    std::shared_ptr<AsyncLoad> loadAsync(std::string_view name) override;
    std::shared_ptr<AsyncLoad> loadAsync(int buildIndex) override;
    const std::string& activeName() const override;
    bool sceneText(std::string_view name, std::string& text, std::string& error) const override;
    int activeIndex() const override;

    Scene* activeScene() const { return active_.get(); }
    Scene& persistentScene() { return *persistent_; }
    AudioClip* sharedSound(std::string_view name) const;

    // Objects.
    /// A new active object in the active scene (or below `parent`, in the parent's scene).
    GameObject* createObject(std::string name, GameObject* parent = nullptr);
    /// A copy of a template at a world position and rotation. An active copy is created and
    /// enabled before this returns; an inactive one when it is first activated. When the
    /// template is made only of recyclable classes, a copy destroyed earlier is handed out again,
    /// put back exactly as built, instead of being built from the template's text (which
    /// allocates): see TemplateSpares.
    /// `spare` false: this copy is never kept for reuse (a pool's instance: the pool owns it).
    ///
    /// Copies made while objects come to life (a component that makes a copy as it is created
    /// or enabled, whose copy does the same...) nest at most kMaxCopyDepth activations deep. A
    /// template that places a copy of itself as it is made would otherwise recurse until the
    /// stack runs out, and the scene loader cannot see it coming: only the code decides what it
    /// copies. Deeper, the copy is refused: null comes back, one error line names the template
    /// and its file, and the template stays refused, so no copy of it is made again (nor can one
    /// that places several copies of itself fan out). A load that meets a refusal reports it
    /// (loadNow), so the runners stop on it with exit status 2 as for any damaged scene; later
    /// in a run the line is logged like a scene that cannot load. Callers test the result.
    static constexpr int kMaxCopyDepth = 32;
    GameObject* instantiate(Template& tmpl, Vec3 position, Quat rotation, GameObject* parent = nullptr,
                            bool active = true, bool spare = true);
    /// Destroys at the end of this frame, or `delaySeconds` of scaled time from now. The
    /// destroyed objects of a frame are freed together once all their onDestroy calls are made.
    void destroy(GameObject* object, float delaySeconds = 0.0f);
    /// Moves a root object (and all below it) out of the scene so it survives scene loads.
    void keepAcrossLoads(GameObject* object);
    GameObject* find(std::string_view nameOrPath) const;
    GameObject* findWithTag(std::string_view tag) const;
    /// First live component of the named class in the loaded scenes.
    Component* findComponent(std::string_view className) const;
    /// The live components of a class that lists them (ClassBuilder::listsLive), in no
    /// particular order; null for a class not registered or not listing. Look it up once and
    /// keep it: the list itself follows components as they come and go.
    const std::vector<Component*>* liveOf(std::type_index type) const {
        const ClassInfo* info = registry_.find(type);
        return info && info->listsLive ? &info->live : nullptr;
    }
    template <class T> T* findComponent() const {
        for (Component* c : components_)
            if (c && !c->destroyed_)
                if (auto* t = dynamic_cast<T*>(c)) return t;
        return nullptr;
    }

    // The frame.
    /// Runs one frame that lasted `realDeltaNs` of real time (ignored for the first frame).
    void runFrame(std::int64_t realDeltaNs);
    /// Called in phase 1 of each frame right after the clocks advance, before anything plays:
    /// what a front end does there (a scripted call, pause, resume) carries the frame's stamp.
    void setFrameStartHook(std::function<void()> hook) { frameStartHook_ = std::move(hook); }
    /// Called in phase 9 of each frame (the desktop draws there).
    void setDrawHook(std::function<void()> hook) { drawHook_ = std::move(hook); }
    /// The application pauses (true) or resumes (false): onPause on every live component.
    void pause(bool paused);
    bool paused() const { return paused_; }
    /// The application quits: onQuit on every live component, then settings are saved.
    void quit();

    // Engine side, used by objects and components.
    void componentAdded(Component* c);
    /// Makes the components of a freshly built tree part of the frame.
    void registerTree(GameObject& root);
    void refreshActivation(GameObject& root);
    bool building() const { return building_ > 0; }
    /// Where a walk that lists components before it calls them (a broadcast, the tweens played
    /// by id) lists them: each appends past what an outer walk listed and takes its part off.
    std::vector<Component*>& listScratch() { return broadcasting_; }
    struct BuildGuard {
        explicit BuildGuard(Engine& e) : engine(e) { ++engine.building_; }
        ~BuildGuard() { --engine.building_; }
        Engine& engine;
    };

private:
    friend class SceneBuilder;
    void commitScene(std::unique_ptr<Scene> scene);
    void destroyObjectNow(GameObject* object, bool withParent = false);
    /// The root of the recyclable copy `object` is part of, or null.
    GameObject* copyRootAbove(const GameObject& object) const;
    /// Hangs a copy's parts destroyed earlier back where they were (before its shape is
    /// checked), or takes them off again.
    void relinkGone(GameObject& root);
    void unlinkGone(GameObject& root);
    /// Marks `top` and all below it as kept by `root` (null: not kept).
    void setKeptBy(GameObject& top, GameObject* root);
    /// What destroying does to one object, leaving it where it is in its tree and scene.
    void retire(GameObject& object);
    void retireTree(GameObject& root);
    /// A component starts or stops being live (between onEnable and onDisable).
    void setLive(Component& c, bool live);
    // Reuse of template copies (TemplateSpares): a destroyed copy that is still the tree that
    // was built is parked with its template, and the next copy is that tree put back as built.
    void noteAsBuilt(Template& tmpl, GameObject& root, bool spare);
    GameObject* reuseSpare(Template& tmpl, Scene& into, GameObject* parent);
    bool parkable(const GameObject& root) const;
    void park(GameObject& root);
    /// After a round of destroys: drops destroyed components from the engine's list, frees
    /// destroyed objects (or moves parked ones to their spare trees), in one pass each.
    void sweepDestroyed();
    std::vector<Template*> parkingIn_;  // templates with trees being parked in this round
    std::vector<GameObject*> doomed_;   // children waiting their turn in destroyObjectNow
    /// Sets every authored reference to `object`, its transform or its components to null in
    /// the components that outlive it, so a reference to something destroyed reads as unset.
    void clearReferencesTo(GameObject& object);
    /// Components whose class can refer to objects, taken in and not destroyed: those that
    /// clearReferencesTo visits.
    std::vector<Component*> referrers_;
    void noteReferrer(Component& c);
    void forgetReferrer(Component& c);
    void flushDestroys();
    void flushLoads();
    /// Every background load in flight fails: a scene loaded at once took its place.
    void cancelBackgroundLoads();
    std::string requestLoad(std::string_view name, bool async, std::shared_ptr<AsyncLoad>* handle);
    /// Reads and parses the scene `name` for the build that follows (see ahead_).
    void readAhead(const std::string& name);
    /// Builds the scene `name` for the frame it comes in (see built_).
    void buildAhead(const std::string& name);
    std::unique_ptr<Scene> buildScene(std::string_view name, std::string& error);
    /// Calls `fn` on every live component taken in before the walk began, in that order.
    template <class F> void forLive(F&& fn);

    // Per-phase walks. Each phase keeps the live components of the classes that take part in it,
    // in the order they were taken in; those leaving it are struck out at once (so nothing freed
    // stays listed) and those joining wait in `joining`, merged in before the next walk. A
    // component that joins during a walk is visited in it when it was taken in before the walk
    // began and its turn has not passed yet, exactly as a walk over every component would.
    struct PhaseList {
        std::vector<Component*> list;
        std::vector<Component*> joining;
        std::vector<Component*> late;  // joiners of the running walk, a heap by order
        bool dirty = false;  // struck-out entries or joiners to settle before the next walk
        int walking = 0;
    };
    void joinPhases(Component* c);
    void leavePhases(Component* c, std::uint8_t phases);
    void settle(PhaseList& p, int phase);
    template <class F> void walkPhase(int phase, F&& fn);
    /// Pre-order list of `root` and everything below it, appended to activation_.
    void collectTree(GameObject* o);
    Scene* unloading_ = nullptr;  // a whole scene going: its own references need no clearing

    EngineOptions options_;
    Time time_;
    Input input_;
    Ui ui_;
    AudioSystem audio_;
    Haptics haptics_;
    std::unique_ptr<Settings> settings_;
    App app_;
    Random random_;
    Log log_;
    Pools pools_;
    Display display_;
    Physics physics_;
    AdNetwork ads_;
    Consent consent_;
    RatePrompt ratePrompt_;
    Trace trace_;
    ComponentRegistry registry_;
    Scheduler scheduler_;

    std::vector<std::string> buildList_;
    std::unique_ptr<Scene> sharedAssets_;
    std::unique_ptr<Scene> persistent_;
    std::unique_ptr<Scene> active_;
    std::vector<Component*> components_;  // creation order; holes (null) where destroyed ones were
    static constexpr std::size_t kComponentRoomForCopies = 1024;
    std::size_t componentHoles_ = 0;
    // Destroyed in this round of destroys, for the sweep that follows it.
    std::vector<Component*> retiredComponents_;
    std::vector<GameObject*> retiredObjects_;
    std::uint64_t nextOrder_ = 1;
    PhaseList phases_[kPhaseCount];
    std::vector<GameObject*> activation_;     // scratch of refreshActivation, nested calls stacked
    std::vector<Component*> broadcasting_;    // listScratch(), nested walks stacked

    struct TimedDestroy {
        GameObject* object;
        std::int64_t dueNs;
    };
    std::vector<GameObject*> pendingDestroy_;
    std::vector<TimedDestroy> timedDestroy_;
    std::string pendingLoad_;
    // The scene a background load brings in next: its file read and parsed two frames ahead,
    // then the scene built the frame before (or why it was refused), so that the frame it comes
    // in only swaps it in.
    std::string aheadName_;
    std::shared_ptr<ParsedScene> ahead_;
    std::string builtName_, builtError_;
    std::unique_ptr<Scene> built_;
    bool hasPendingLoad_ = false;
    std::vector<std::shared_ptr<AsyncLoad>> asyncLoads_;
    std::function<void()> frameStartHook_;
    std::function<void()> drawHook_;
    int building_ = 0;
    int activating_ = 0;      // refreshActivation calls under way, nested
    std::string refusedCopy_;  // the line of the first copy refused since a load began
    bool paused_ = false;
    bool quitting_ = false;
};

}  // namespace rd
