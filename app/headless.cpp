#include "app/headless.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <utility>

#include "app/components.h"
#include "app/script.h"
#include "engine/engine.h"
#include "platform/ui.h"

namespace rd {

namespace {

constexpr double kRunAfterLastAction = 1.0;  // seconds a script without `quit` runs on

/// The frame's input, built from script actions.
class ScriptPlayer {
public:
    ScriptPlayer(Engine& engine, std::vector<ScriptAction> actions)
        : engine_(engine), actions_(std::move(actions)) {}

    bool done() const { return next_ >= actions_.size(); }
    /// Screenshots asked for in this frame, taken once it has run.
    std::vector<std::string> takeShots() { return std::exchange(shots_, {}); }
    double lastTime() const { return actions_.empty() ? 0.0 : actions_.back().time; }

    /// Applies what is due at real time `now`; false once `quit` was played.
    bool apply(double now) {
        Input& in = engine_.input();
        // What the previous frame started for one frame only ends now.
        for (int finger : liftNext_) {
            in.touchUp(finger);
            if (!fireHeld_ || finger != kFireFinger) in.setPointerUp();
        }
        liftNext_.clear();
        if (shaking_) {
            in.setAcceleration(accelBase_);
            shaking_ = false;
        }
        while (next_ < actions_.size() && actions_[next_].time <= now + 1e-12) {
            const ScriptAction& a = actions_[next_++];
            if (!play(a)) return false;
        }
        return true;
    }

private:
    static constexpr int kFireFinger = 0;

    int freeFinger() const { return fireHeld_ ? 1 : kFireFinger; }

    UiControl* findControl(const std::string& name) {
        if (GameObject* o = engine_.find(name))
            if (auto* c = o->getComponent<UiControl>()) return c;
        // A field of a component of the active scene that refers to a control.
        Scene* scene = engine_.activeScene();
        if (!scene) return nullptr;
        for (const auto& obj : scene->objects())
            for (const auto& comp : obj->components()) {
                const FieldInfo* f = comp->classInfo().field(name);
                if (!f || !f->get) continue;
                const FieldValue v = f->get(*comp);
                GameObject* target = nullptr;
                if (auto* c = std::get_if<Component*>(&v); c && *c) target = &(*c)->gameObject();
                if (auto* g = std::get_if<GameObject*>(&v); g && *g) target = *g;
                if (auto* t = std::get_if<Transform*>(&v); t && *t) target = &(*t)->gameObject();
                if (target)
                    if (auto* c = target->getComponent<UiControl>()) return c;
            }
        return nullptr;
    }

    bool play(const ScriptAction& a) {
        Input& in = engine_.input();
        const std::string where = "script line " + std::to_string(a.line) + ": ";
        switch (a.kind) {
            case ScriptAction::Kind::FireDown:
                fireHeld_ = true;
                in.setButton("Fire1", true);
                in.touchDown(kFireFinger, -1.0f, -1.0f);  // off screen: away from every control
                in.setPointerDown();
                break;
            case ScriptAction::Kind::FireUp:
                fireHeld_ = false;
                in.setButton("Fire1", false);
                in.touchUp(kFireFinger);
                in.setPointerUp();
                break;
            case ScriptAction::Kind::Tap: {
                const int f = freeFinger();
                in.touchDown(f, -1.0f, -1.0f);
                in.setPointerDown();
                liftNext_.push_back(f);
                break;
            }
            case ScriptAction::Kind::Press: {
                UiControl* c = findControl(a.name);
                if (!c) {
                    engine_.log().error(where + "no control \"" + a.name + "\" in scene \"" + engine_.activeName() + "\"");
                    break;
                }
                const int f = freeFinger();
                in.touchDown(f, c->x + c->w / 2, c->y + c->h / 2);
                in.setPointerDown();
                engine_.ui().pressThisFrame(c, f);
                liftNext_.push_back(f);
                break;
            }
            case ScriptAction::Kind::Shake:
                in.setAcceleration({0.0f, 0.0f, -a.vector.x});
                shaking_ = true;
                break;
            case ScriptAction::Kind::Accel:
                accelBase_ = a.vector;
                in.setAcceleration(a.vector);
                break;
            case ScriptAction::Kind::Back: in.setBackReleased(); break;
            case ScriptAction::Kind::Call: {
                const auto dot = a.name.find('.');
                const std::string cls = a.name.substr(0, dot);
                const std::string op = a.name.substr(dot + 1);
                Component* c = engine_.findComponent(cls);
                if (!c) {
                    engine_.log().error(where + "no " + cls + " in scene \"" + engine_.activeName() + "\"");
                    break;
                }
                Arg arg;
                if (!a.arg.empty()) {
                    int i = 0;
                    float f = 0.0f;
                    const char* b = a.arg.data();
                    const char* e = b + a.arg.size();
                    if (auto r = std::from_chars(b, e, i); r.ec == std::errc{} && r.ptr == e) arg = i;
                    else if (auto r2 = std::from_chars(b, e, f); r2.ec == std::errc{} && r2.ptr == e) arg = f;
                    else arg = a.arg;
                }
                c->call(op, arg);
                break;
            }
            case ScriptAction::Kind::Pause: engine_.pause(true); break;
            case ScriptAction::Kind::Resume: engine_.pause(false); break;
            case ScriptAction::Kind::Quit: return false;
            case ScriptAction::Kind::Screenshot: shots_.push_back(a.name); break;
            case ScriptAction::Kind::AdClose:
            case ScriptAction::Kind::AdClick: {
                AdNetwork& ads = engine_.ads();
                const bool close = a.kind == ScriptAction::Kind::AdClose;
                if (!(close ? ads.closeInterstitial() : ads.clickInterstitial()))
                    engine_.log().error(where + "no interstitial on screen to " + (close ? "close" : "click"));
                break;
            }
        }
        return true;
    }

    Engine& engine_;
    std::vector<ScriptAction> actions_;
    std::size_t next_ = 0;
    std::vector<int> liftNext_;
    std::vector<std::string> shots_;
    Vec3 accelBase_{0.0f, 0.0f, -1.0f};
    bool shaking_ = false;
    bool fireHeld_ = false;
};

}  // namespace

int runHeadless(const RunOptions& options, std::ostream& err, ScreenshotMaker screenshots) {
    if (options.fps <= 0 || options.fps > 10000) {
        err << "rangeday: --fps must be between 1 and 10000, got " << options.fps << '\n';
        return 2;
    }
    std::string clockError;
    const auto clockStart = localClockStartFor(options, clockError);
    if (!clockStart) {
        err << "rangeday: " << clockError << '\n';
        return 2;
    }
    std::string adsError;
    const auto adBehaviour = adBehaviourFor(options, adsError);
    if (!adBehaviour) {
        err << "rangeday: " << adsError << '\n';
        return 2;
    }
    std::vector<ScriptAction> actions;
    if (!options.script.empty()) {
        try {
            actions = loadScript(options.script);
        } catch (const ScriptError& e) {
            err << "rangeday: " << e.what() << '\n';
            return 2;
        }
    }

    std::ofstream eventsFile;
    std::ostream* events = &std::cout;
    if (options.events != "-") {
        eventsFile.open(options.events, std::ios::binary | std::ios::trunc);
        if (!eventsFile) {
            err << "rangeday: cannot write the trace to \"" << options.events << "\"\n";
            return 2;
        }
        events = &eventsFile;
    }

    Engine engine(engineOptionsFor(options));
    engine.trace().setSink(events);
    engine.app().setLocalClockStart(*clockStart);
    engine.ads().setBehaviour(*adBehaviour);
    registerGameComponents(engine.registry());
    if (std::string e = engine.loadContent(); !e.empty()) {
        err << "rangeday: " << e << '\n';
        return 2;
    }
    std::string first = options.scene;
    if (first.empty()) first = engine.nameAt(0);
    if (engine.indexOf(first) < 0) {
        err << "rangeday: unknown scene \"" << first << "\"\n";
        return 2;
    }
    if (std::string e = engine.loadNow(first); !e.empty()) {
        err << "rangeday: " << e << '\n';
        return 2;
    }

    // How long to run.
    std::int64_t lastFrame = -1;  // inclusive; -1: until the script says quit
    if (options.frames) lastFrame = *options.frames - 1;
    else if (options.seconds) lastFrame = static_cast<std::int64_t>(std::floor(*options.seconds * options.fps + 1e-9));
    ScriptPlayer player(engine, std::move(actions));
    if (lastFrame < 0 && !options.frames)
        lastFrame = static_cast<std::int64_t>(std::ceil((player.lastTime() + kRunAfterLastAction) * options.fps));

    auto realNsAt = [&](std::int64_t frame) {
        // Exact for every frame: no summing of rounded durations.
        const std::int64_t fps = options.fps;
        return frame / fps * 1000000000 + frame % fps * 1000000000 / fps;
    };
    for (std::int64_t f = 0; f <= lastFrame; ++f) {
        const std::int64_t now = realNsAt(f);
        if (!player.apply(static_cast<double>(now) * 1e-9)) break;
        engine.runFrame(f == 0 ? 0 : now - realNsAt(f - 1));
        for (const std::string& name : player.takeShots()) {
            if (options.screenshots.empty() || !screenshots) {
                engine.log().info("screenshot " + name + " skipped: no --screenshots folder");
                continue;
            }
            const auto file = options.screenshots / (name + ".png");
            const std::string e = screenshots(engine, file);
            if (e.empty()) engine.trace().event("screenshot").str("name", name).str("file", file.string());
            else engine.log().error("screenshot " + name + ": " + e);
        }
        if (engine.app().quitRequested()) break;
    }
    engine.quit();
    events->flush();
    return 0;
}

}  // namespace rd
