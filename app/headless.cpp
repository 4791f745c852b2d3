#include "app/headless.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <utility>

#include "app/components.h"
#include "app/script.h"
#include "engine/engine.h"
#include "engine/quote.h"
#include "platform/consent.h"
#include "platform/rate_prompt.h"
#include "platform/ui.h"

namespace rd {

namespace {

constexpr double kRunAfterLastAction = 1.0;  // seconds a script without `quit` runs on

/// The script, played frame by frame. Before a frame, beforeFrame() ends what the previous
/// frame started for one frame only and gathers the actions now due; the engine then plays
/// them in the frame itself (atFrameStart(), right after the clocks advance), so everything an
/// action does carries the stamp of the frame it acts in.
class ScriptPlayer {
public:
    ScriptPlayer(Engine& engine, std::vector<ScriptAction> actions, std::string source)
        : engine_(engine), actions_(std::move(actions)), source_(std::move(source)) {}

    /// Screenshots asked for in this frame, taken once it has run.
    std::vector<const ScriptAction*> takeShots() { return std::exchange(shots_, {}); }
    double lastTime() const { return actions_.empty() ? 0.0 : actions_.back().time; }
    /// "FILE:LINE: what" for the first action that could not be carried out; empty while none.
    const std::string& error() const { return error_; }
    std::string errorAt(const ScriptAction& a, const std::string& what) const {
        return source_ + ":" + std::to_string(a.line) + ": " + what;
    }

    /// Gathers what is due at real time `now`; false when `quit` is among it: the run ends
    /// before this frame, and nothing due with the quit is carried out.
    bool beforeFrame(double now) {
        Input& in = engine_.input();
        // What the previous frame started for one frame only ends now.
        for (int finger : liftNext_) {
            in.touchUp(finger);
            if (!fireHeld_ || finger != kFireFinger) in.setPointerUp();
        }
        liftNext_.clear();
        moveDrags(now);
        if (shaking_) {
            in.setAcceleration(accelBase_);
            shaking_ = false;
        }
        due_.clear();
        while (next_ < actions_.size() && actions_[next_].time <= now + 1e-12) {
            const ScriptAction& a = actions_[next_++];
            if (a.kind == ScriptAction::Kind::Quit) return false;
            due_.push_back(&a);
        }
        return true;
    }

    /// Plays the actions gathered for this frame, in file order, until one cannot be carried out.
    void atFrameStart() {
        for (const ScriptAction* a : due_) {
            if (!error_.empty()) break;
            play(*a);
        }
        due_.clear();
    }

private:
    static constexpr int kFireFinger = 0;
    static constexpr int kFirstDragFinger = 2;  // fire and taps use 0 and 1

    /// A scripted drag: the finger moves in a straight line at an even speed, then lifts.
    struct Drag {
        int finger;
        float x, y, dx, dy;
        double start, seconds;
        bool arrived;
    };

    /// Moves each drag's finger to where it is at real time `now`; a finger that arrived in
    /// the previous frame lifts.
    void moveDrags(double now) {
        Input& in = engine_.input();
        for (Drag& d : drags_) {
            if (d.arrived) {
                in.touchUp(d.finger);
                continue;
            }
            const double p = d.seconds > 0.0 ? std::clamp((now - d.start) / d.seconds, 0.0, 1.0) : 1.0;
            in.touchDown(d.finger, d.x + d.dx * static_cast<float>(p), d.y + d.dy * static_cast<float>(p));
            d.arrived = p >= 1.0;
        }
        std::erase_if(drags_, [&](const Drag& d) { return d.arrived && !isTouching(d.finger); });
    }
    bool isTouching(int finger) const {
        for (const Touch& t : engine_.input().touches())
            if (t.fingerId == finger && t.phase != TouchPhase::Ended) return true;
        return false;
    }
    int freeDragFinger() const {
        int f = kFirstDragFinger;
        for (const Drag& d : drags_) f = std::max(f, d.finger + 1);
        return f;
    }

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

    /// An action that cannot be carried out ends the run: the trace and the runner say why.
    void fail(const ScriptAction& a, const std::string& what) {
        error_ = errorAt(a, what);
        engine_.log().error(error_);
    }

    void play(const ScriptAction& a) {
        Input& in = engine_.input();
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
                    fail(a, "no control " + quote(a.name) + " in scene " + quote(engine_.activeName()));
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
                    fail(a, "no " + quote(cls) + " in scene " + quote(engine_.activeName()));
                    break;
                }
                if (!c->classInfo().method(op)) {
                    fail(a, quote(cls) + " has no operation " + quote(op));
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
            case ScriptAction::Kind::Quit: break;  // handled before the frame
            case ScriptAction::Kind::Screenshot: shots_.push_back(&a); break;
            case ScriptAction::Kind::AdClose:
            case ScriptAction::Kind::AdClick: {
                AdNetwork& ads = engine_.ads();
                const bool close = a.kind == ScriptAction::Kind::AdClose;
                if (!(close ? ads.closeInterstitial() : ads.clickInterstitial()))
                    fail(a, std::string("no interstitial on screen to ") + (close ? "close" : "click"));
                break;
            }
            case ScriptAction::Kind::Drag: {
                UiControl* c = findControl(a.name);
                if (!c) {
                    fail(a, "no control " + quote(a.name) + " in scene " + quote(engine_.activeName()));
                    break;
                }
                const int f = freeDragFinger();
                const float x = c->x + c->w / 2, y = c->y + c->h / 2;
                in.touchDown(f, x, y);
                engine_.ui().pressThisFrame(c, f);
                drags_.push_back({f, x, y, a.vector.x, a.vector.y, a.time, static_cast<double>(a.vector.z), false});
                break;
            }
            case ScriptAction::Kind::RateAnswer: {
                const RatePrompt::Answer answer = a.name == "rate"    ? RatePrompt::Answer::Rate
                                                  : a.name == "never" ? RatePrompt::Answer::Never
                                                                      : RatePrompt::Answer::Later;
                if (!engine_.ratePrompt().answer(answer)) fail(a, "no rate prompt on screen to answer");
                break;
            }
            case ScriptAction::Kind::ConsentOn:
            case ScriptAction::Kind::ConsentOff:
            case ScriptAction::Kind::ConsentClose: {
                Consent& consent = engine_.consent();
                ConsentDialog* dialog = consent.showing();
                if (!dialog) {
                    fail(a, "no consent dialog on screen to answer");
                    break;
                }
                if (a.kind == ScriptAction::Kind::ConsentClose) {
                    consent.dismiss();
                    break;
                }
                const bool on = a.kind == ScriptAction::Kind::ConsentOn;
                std::vector<std::string> ids;
                for (const auto& s : dialog->sections()) ids.push_back(s.id);
                for (const std::string& id : ids) dialog->setToggle(id, on);
                consent.close();
                break;
            }
        }
    }

    Engine& engine_;
    const std::vector<ScriptAction> actions_;  // never resized: due_ and shots_ point into it
    std::string source_;
    std::size_t next_ = 0;
    std::vector<const ScriptAction*> due_;
    std::vector<int> liftNext_;
    std::vector<Drag> drags_;
    std::vector<const ScriptAction*> shots_;
    std::string error_;
    Vec3 accelBase_{0.0f, 0.0f, -1.0f};
    bool shaking_ = false;
    bool fireHeld_ = false;
};

/// The screenshot folder, made ready before the run: created when missing (its parent must
/// exist; nothing above it is made), and shown writable by creating and removing a file in
/// it. Returns one line for a folder that cannot be written, empty when it can.
std::string prepareScreenshotFolder(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    const std::string name = quote(dir.string());
    std::error_code ec;
    const fs::path parent = dir.has_parent_path() ? dir.parent_path() : fs::path(".");
    if (!fs::exists(dir, ec)) {
        if (!fs::is_directory(parent, ec))
            return "--screenshots folder " + name + " cannot be made: " + quote(parent.string()) + " is no folder";
        if (!fs::create_directory(dir, ec) && ec)
            return "--screenshots folder " + name + " cannot be made (" + ec.message() + ")";
    }
    if (!fs::is_directory(dir, ec)) return "--screenshots " + name + " is not a folder";
    const fs::path probe = dir / (".rangeday-probe-" + std::to_string(::getpid()));
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return "--screenshots folder " + name + " cannot be written (" + std::strerror(errno) + ")";
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

}  // namespace

int runHeadless(const RunOptions& options, std::ostream& err, ScreenshotMaker screenshots) {
    if (std::string e = checkRunOptions(options); !e.empty()) {
        err << "rangeday: " << e << '\n';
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
    if (!options.screenshots.empty()) {
        if (std::string e = prepareScreenshotFolder(options.screenshots); !e.empty()) {
            err << "rangeday: " << e << '\n';
            return 2;
        }
    }

    std::ofstream eventsFile;
    std::ostream* events = &std::cout;
    if (options.events != "-") {
        eventsFile.open(options.events, std::ios::binary | std::ios::trunc);
        if (!eventsFile) {
            err << "rangeday: cannot write the trace to " << quote(options.events) << '\n';
            return 2;
        }
        events = &eventsFile;
    }

    // The trace and `err` are there from the start: a damaged settings file, found while the
    // engine is built, is reported in both. During the run errors go to the trace only.
    EngineOptions engineOptions = engineOptionsFor(options);
    engineOptions.traceSink = events;
    engineOptions.errorEcho = &err;
    Engine engine(std::move(engineOptions));
    engine.log().setEcho(nullptr);
    engine.app().setLocalClockStart(*clockStart);
    engine.ads().setBehaviour(*adBehaviour);
    if (options.vsync) engine.display().setVSyncCount(*options.vsync);
    if (options.refresh) engine.display().setRefreshRate(*options.refresh);
    registerGameComponents(engine.registry());
    if (std::string e = engine.loadContent(); !e.empty()) {
        err << "rangeday: " << e << '\n';
        return 2;
    }
    std::string first = options.scene;
    if (first.empty()) first = engine.nameAt(0);
    if (engine.indexOf(first) < 0) {
        err << "rangeday: unknown scene " << quote(first) << '\n';
        return 2;
    }
    if (std::string e = engine.loadNow(first); !e.empty()) {
        err << "rangeday: " << e << '\n';
        return 2;
    }

    // How long to run. checkRunOptions() and the script's time limit keep every product here
    // far inside the integer range.
    std::int64_t lastFrame = -1;  // inclusive; -1: until the script says quit
    if (options.frames) lastFrame = *options.frames - 1;
    else if (options.seconds) lastFrame = static_cast<std::int64_t>(std::floor(*options.seconds * options.fps + 1e-9));
    ScriptPlayer player(engine, std::move(actions), options.script.string());
    if (lastFrame < 0 && !options.frames)
        lastFrame = static_cast<std::int64_t>(std::ceil((player.lastTime() + kRunAfterLastAction) * options.fps));
    engine.setFrameStartHook([&player] { player.atFrameStart(); });

    auto realNsAt = [&](std::int64_t frame) {
        // Exact for every frame: no summing of rounded durations.
        const std::int64_t fps = options.fps;
        return frame / fps * 1000000000 + frame % fps * 1000000000 / fps;
    };
    std::string failure;
    for (std::int64_t f = 0; f <= lastFrame && failure.empty(); ++f) {
        const std::int64_t now = realNsAt(f);
        if (!player.beforeFrame(static_cast<double>(now) * 1e-9)) break;
        engine.runFrame(f == 0 ? 0 : now - realNsAt(f - 1));
        failure = player.error();
        for (const ScriptAction* shot : player.takeShots()) {
            if (!failure.empty()) break;
            if (options.screenshots.empty() || !screenshots) {
                engine.log().info("screenshot " + shot->name + " skipped: no --screenshots folder");
                continue;
            }
            const auto file = options.screenshots / (shot->name + ".png");
            const std::string e = screenshots(engine, file);
            if (e.empty()) {
                engine.trace().event("screenshot").str("name", shot->name).str("file", file.string());
            } else {
                failure = player.errorAt(*shot, "screenshot " + quote(shot->name) + ": " + printable(e));
                engine.log().error(failure);
            }
        }
        if (engine.app().quitRequested()) break;
    }
    engine.setFrameStartHook({});
    // Even a run that stops on a failed action quits normally, so unsaved settings are kept.
    engine.quit();
    events->flush();
    if (!failure.empty()) {
        err << "rangeday: " << failure << '\n';
        return 2;
    }
    return 0;
}

}  // namespace rd
