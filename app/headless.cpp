#include "app/headless.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>

#include "app/components.h"
#include "app/script.h"
#include "app/script_writer.h"
#include "engine/base/decimal.h"
#include "engine/core/engine.h"
#include "engine/base/files.h"
#include "engine/base/quote.h"
#include "platform/frame_clock.h"
#include "platform/time.h"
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
    bool beforeFrame(std::int64_t nowNs) {
        Input& in = engine_.input();
        // What the previous frame started for one frame only ends now.
        for (int finger : liftNext_) {
            in.touchUp(finger);
            if (!fireHeld_ || finger != kFireFinger) in.setPointerUp();
        }
        liftNext_.clear();
        moveDrags(static_cast<double>(nowNs) * 1e-9);
        if (shaking_) {
            in.setAcceleration(accelBase_);
            shaking_ = false;
        }
        due_.clear();
        while (next_ < actions_.size() && actions_[next_].timeNs <= nowNs) {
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
    /// The lowest finger that no touch (one that lifted this frame included) and no drag uses:
    /// taps, presses and drags due in one frame each land with a finger of their own.
    int freeFinger() const {
        auto used = [&](int f) {
            return std::any_of(drags_.begin(), drags_.end(),
                               [&](const Drag& d) { return d.finger == f; }) ||
                   std::any_of(engine_.input().touches().begin(), engine_.input().touches().end(),
                               [&](const Touch& t) { return t.fingerId == f; });
        };
        int f = kFireFinger + 1;
        while (used(f)) ++f;
        return f;
    }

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
                // A tap on the control: down and up before the frame, so it clicks in this frame.
                const int f = freeFinger();
                in.touchDown(f, c->x + c->w / 2, c->y + c->h / 2);
                in.setPointerDown();
                engine_.ui().pressThisFrame(c, f);
                in.touchUp(f);
                if (!fireHeld_) in.setPointerUp();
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
                const MethodInfo* method = c->classInfo().method(op);
                if (!method) {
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
                    else if (parseDecimal(a.arg, f, kAnyDecimal)) arg = f;
                    else arg = a.arg;
                }
                if (!argumentFits(method->arg, arg)) {
                    fail(a, quote(a.name) + " takes " + std::string(kWholeArgument) + ", got " + quote(a.arg));
                    break;
                }
                c->call(op, arg);
                break;
            }
            case ScriptAction::Kind::Pause: engine_.pause(true); break;
            case ScriptAction::Kind::Resume: engine_.pause(false); break;
            case ScriptAction::Kind::Quit: break;  // handled before the frame
            case ScriptAction::Kind::Screenshot: shots_.push_back(&a); break;
            // What a recorded window run did to the input, as it did it.
            case ScriptAction::Kind::Touch: in.touchDown(a.finger, a.vector.x, a.vector.y); break;
            case ScriptAction::Kind::Lift: in.touchUp(a.finger); break;
            case ScriptAction::Kind::PointerDown: in.setPointerDown(); break;
            case ScriptAction::Kind::PointerUp: in.setPointerUp(); break;
            case ScriptAction::Kind::Scroll: in.addScroll(a.vector.x, a.vector.y, a.point.x, a.point.y); break;
            case ScriptAction::Kind::ButtonDown:
            case ScriptAction::Kind::ButtonUp: in.setButton(a.name, a.kind == ScriptAction::Kind::ButtonDown); break;
            case ScriptAction::Kind::Frame:
            case ScriptAction::Kind::Loaded:
            case ScriptAction::Kind::Answer:
            case ScriptAction::Kind::Clock: break;  // the runner's own (RecordedTiming)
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
                const int f = freeFinger();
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

/// A recorded run's timing: the real length of each of its frames, and the checks that its
/// scene loads and ad answers come in the same frames of the replay.
class RecordedTiming {
public:
    /// Takes the timing lines out of `actions`; "FILE:LINE: ..." in `error` for frame lines
    /// that do not follow one another, that last longer than the longest run, or that are more
    /// frames than it has at `fps`.
    RecordedTiming(std::vector<ScriptAction>& actions, const std::string& source, int fps, std::string& error)
        : source_(source) {
        // Frames of no length take no time but still run: the longest run's frames bound them.
        const std::int64_t maxFrames = static_cast<std::int64_t>(kMaxRunSeconds) * fps;
        std::int64_t endNs = 0;
        for (ScriptAction& a : actions) {
            if (a.kind == ScriptAction::Kind::Frame) {
                if (a.timeNs != endNs && error.empty())
                    error = errorAt(a, "this run of frames starts at " + formatNs(a.timeNs) +
                                           " s, but the frames before it end at " + formatNs(endNs) + " s");
                // Checked before multiplying: the product of two large numbers has no int64 to be.
                constexpr auto kMaxNs = static_cast<std::int64_t>(kMaxRunSeconds) * 1'000'000'000;
                if (a.durationNs > 0 && a.count > (kMaxNs - endNs) / a.durationNs) {
                    if (error.empty())
                        error = errorAt(a, "the recorded frames would last longer than the longest run (" +
                                               std::to_string(static_cast<long long>(kMaxRunSeconds)) + " s)");
                    break;
                }
                if (a.count > maxFrames - recordedFrames_) {
                    if (error.empty())
                        error = errorAt(a, "the recorded frames would be more than the longest run has (" +
                                               std::to_string(maxFrames) + " at " + std::to_string(fps) + " fps)");
                    break;
                }
                endNs += a.durationNs * a.count;
                recordedFrames_ += a.count;
                frames_.push_back(a);
            } else if (a.kind == ScriptAction::Kind::Loaded || a.kind == ScriptAction::Kind::Answer) {
                checks_.push_back(a);
            } else if (a.kind == ScriptAction::Kind::Clock) {
                clock_.push_back(a);
            }
        }
        std::erase_if(actions, [](const ScriptAction& a) { return isTimingLine(a.kind); });
    }

    bool hasFrames() const { return !frames_.empty(); }
    bool hasClock() const { return !clock_.empty(); }
    /// The recorded clock readings, in order (each line's readings in the frame at its time).
    const std::vector<ScriptAction>& clockLines() const { return clock_; }
    bool hasChecks() const { return !checks_.empty(); }
    /// Frames the recorded run ran after its first.
    std::int64_t recordedFrames() const { return recordedFrames_; }

    /// The length of the next frame; none once the recorded frames are used up.
    std::optional<std::int64_t> nextLength() {
        while (run_ < frames_.size() && usedInRun_ >= frames_[run_].count) {
            ++run_;
            usedInRun_ = 0;
        }
        if (run_ == frames_.size()) return std::nullopt;
        ++usedInRun_;
        return frames_[run_].durationNs;
    }

    /// Notes a trace line of the replay.
    void traced(const std::string& line) {
        if (auto d = deliveryIn(line)) seen_.push_back(std::move(*d));
    }
    /// After the frame at `nowNs`: what the recorded run received in it against what the
    /// replay did. Returns one line for the first difference, empty when they agree.
    std::string checkFrame(std::int64_t nowNs, std::int64_t frame) {
        std::vector<Delivery> seen = std::exchange(seen_, {});
        std::size_t i = 0;
        for (; next_ < checks_.size() && checks_[next_].timeNs <= nowNs; ++next_, ++i) {
            const ScriptAction& a = checks_[next_];
            const Delivery want = a.kind == ScriptAction::Kind::Loaded
                                      ? Delivery{Delivery::Kind::Loaded, a.name, {}}
                                      : Delivery{Delivery::Kind::Answer, a.name, a.arg};
            if (i >= seen.size() || !(seen[i] == want))
                return errorAt(a, "the recorded run got " + quote(want.text()) + " here, the replay " +
                                      (i < seen.size() ? "got " + quote(seen[i].text()) : std::string("nothing more")) +
                                      " in frame " + std::to_string(frame));
        }
        if (i < seen.size())
            return source_ + ": the replay got " + quote(seen[i].text()) + " in frame " + std::to_string(frame) +
                   ", where the recorded run did not";
        return {};
    }

private:
    std::string errorAt(const ScriptAction& a, const std::string& what) const {
        return source_ + ":" + std::to_string(a.line) + ": " + what;
    }

    std::string source_;
    std::vector<ScriptAction> frames_;
    std::vector<ScriptAction> checks_;
    std::vector<ScriptAction> clock_;
    std::vector<Delivery> seen_;
    std::size_t run_ = 0;
    std::int64_t usedInRun_ = 0;
    std::int64_t recordedFrames_ = 0;
    std::size_t next_ = 0;
};

/// The live clock of a replay: in each frame, the readings the recorded run took first, then
/// the simulated clock's (which never reads behind them).
class ReplayClock final : public FrameClock {
public:
    ReplayClock(const std::vector<ScriptAction>& lines, const Time& time) : lines_(lines), time_(time) {
        simulated_.attachTime(&time);
    }
    std::int64_t nowNs() override {
        const std::int64_t frameNs = time_.realNs();
        while (line_ < lines_.size() &&
               (lines_[line_].timeNs < frameNs || next_ >= lines_[line_].readings.size())) {
            if (lines_[line_].timeNs > frameNs) break;
            ++line_;
            next_ = 0;
        }
        if (line_ < lines_.size() && lines_[line_].timeNs == frameNs && next_ < lines_[line_].readings.size()) {
            const std::int64_t v = lines_[line_].readings[next_++];
            simulated_.setNs(std::max<std::int64_t>(v + 1, 0));
            return v;
        }
        return simulated_.nowNs();
    }
    void sleepForNs(std::int64_t ns) override { simulated_.sleepForNs(ns); }
    void sleepUntilNs(std::int64_t ns) override { simulated_.sleepUntilNs(ns); }

private:
    const std::vector<ScriptAction>& lines_;
    const Time& time_;
    SimulatedFrameClock simulated_;
    std::size_t line_ = 0;
    std::size_t next_ = 0;
};

/// The screenshot folder, made ready before the run: created when missing (its parent must
/// exist; nothing above it is made), and shown writable by creating and removing a file in
/// it. Returns one line for a folder that cannot be written, empty when it can.
std::string prepareScreenshotFolder(const std::string& dir) {
    const std::string name = quote(dir);
    const std::string parent = folderOf(dir);
    if (fileKind(dir) == FileKind::Missing) {
        if (fileKind(parent) != FileKind::Folder)
            return "--screenshots folder " + name + " cannot be made: " + quote(parent) + " is no folder";
        if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
            return "--screenshots folder " + name + " cannot be made (" + std::strerror(errno) + ")";
    }
    if (fileKind(dir) != FileKind::Folder) return "--screenshots " + name + " is not a folder";
    const std::string probe = joinPath(dir, ".rangeday-probe-" + std::to_string(processId()));
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return "--screenshots folder " + name + " cannot be written (" + std::strerror(errno) + ")";
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

/// The sample frames of the sound up to real time `ns`, rounded down: exact at any run length.
std::int64_t audioFramesAt(std::int64_t ns) {
    constexpr std::int64_t kNs = 1'000'000'000;
    return ns / kNs * AudioCapture::kRate + ns % kNs * AudioCapture::kRate / kNs;
}

std::string audioTooLong(std::int64_t frames) {
    return "--audio: the run's sound (" + std::to_string(frames / AudioCapture::kRate) +
           " s) would be longer than a WAV file holds (" +
           std::to_string(AudioCapture::kMaxFrames / AudioCapture::kRate) + " s)";
}

}  // namespace

int runHeadless(const RunOptions& options, std::ostream& err, HeadlessPictures* pictures, AudioCapture* audio) {
    if (std::string e = checkRunOptions(options); !e.empty()) {
        err << "rangeday: " << e << '\n';
        return 2;
    }
    if (!options.record.empty()) {
        err << "rangeday: --record writes down a run in the window; a headless run is its script already\n";
        return 2;
    }
    if (!options.audio.empty() && !audio) {
        err << "rangeday: --audio needs the desktop build's mixer, which this build has not\n";
        return 2;
    }
    if (options.audio.empty()) audio = nullptr;
    std::string clockError;
    const auto deviceClock = deviceClockFor(options, clockError);
    if (!deviceClock) {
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
        ParsedScript script = loadScript(options.script);
        if (!script.error.empty()) {
            err << "rangeday: " << script.error << '\n';
            return 2;
        }
        actions = std::move(script.actions);
    }
    std::string timingError;
    // The script's name heads its lines in messages: shown as loadScript() shows it.
    const std::string scriptName = printable(options.script);
    RecordedTiming timing(actions, scriptName, options.fps, timingError);
    if (!timingError.empty()) {
        err << "rangeday: " << timingError << '\n';
        return 2;
    }
    if (!options.screenshots.empty()) {
        if (std::string e = prepareScreenshotFolder(options.screenshots); !e.empty()) {
            err << "rangeday: " << e << '\n';
            return 2;
        }
    }

    if (audio) {
        if (std::string e = audio->begin(options); !e.empty()) {
            err << "rangeday: --audio " << e << '\n';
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
    std::unique_ptr<ReplayClock> replayClock;  // outlives the engine, which reads it
    Engine engine(std::move(engineOptions));
    engine.log().setEcho(nullptr);
    if (storedFileRefused(engine)) return 2;
    // From the start: the first scene's load is one of the recorded run's checks too.
    if (timing.hasChecks()) engine.trace().setListener([&timing](const std::string& line) { timing.traced(line); });
    engine.app().setLocalClockStart(deviceClock->localStart);
    engine.app().setUtcOffset(deviceClock->utcOffset);
    engine.ads().setBehaviour(*adBehaviour);
    if (timing.hasClock()) {
        replayClock = std::make_unique<ReplayClock>(timing.clockLines(), engine.time());
        engine.display().setClock(replayClock.get());
    }
    if (options.vsync) engine.display().setVSyncCount(*options.vsync);
    if (options.refresh) engine.display().setRefreshRate(*options.refresh);
    engine.display().setScreenSize(options.width.value_or(kHeadlessWidth), options.height.value_or(kHeadlessHeight));
    registerGameComponents(engine.registry());
    if (audio) audio->attach(engine);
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
    // Pictures are drawn from the first frame on when the run takes any and they remember the
    // ones before them; else only the frames that take one.
    const bool drawsPictures =
        pictures && !options.screenshots.empty() &&
        std::any_of(actions.begin(), actions.end(),
                    [](const ScriptAction& a) { return a.kind == ScriptAction::Kind::Screenshot; });
    ScriptPlayer player(engine, std::move(actions), scriptName);
    if (lastFrame < 0 && !options.frames) {
        lastFrame = static_cast<std::int64_t>(std::ceil((player.lastTime() + kRunAfterLastAction) * options.fps));
        // A recorded run's frames need not last 1/fps: it runs at least all of them.
        lastFrame = std::max(lastFrame, timing.recordedFrames() + static_cast<std::int64_t>(kRunAfterLastAction * options.fps));
    }
    engine.setFrameStartHook([&player] { player.atFrameStart(); });

    auto realNsAt = [&](std::int64_t frame) {
        // Exact for every frame: no summing of rounded durations.
        const std::int64_t fps = options.fps;
        return frame / fps * 1000000000 + frame % fps * 1000000000 / fps;
    };
    // Known before the run unless recorded frames set their own lengths (checked as it goes).
    if (audio && !timing.hasFrames() && lastFrame >= 0) {
        if (const std::int64_t frames = audioFramesAt(realNsAt(lastFrame)); frames > AudioCapture::kMaxFrames) {
            err << "rangeday: " << audioTooLong(frames) << '\n';
            return 2;
        }
    }
    std::int64_t audioFrames = 0;  // rendered so far
    // Recorded frames first, at their own lengths; then frames of 1/fps, counted from there.
    bool recorded = timing.hasFrames();
    std::int64_t tailStart = 0;    // the frame the 1/fps frames count from
    std::int64_t tailStartNs = 0;  // and its real time
    std::int64_t previous = 0;
    std::string failure;
    for (std::int64_t f = 0; f <= lastFrame && failure.empty(); ++f) {
        std::int64_t now = 0;
        if (f > 0 && recorded) {
            if (const auto length = timing.nextLength()) {
                now = previous + *length;
            } else {
                recorded = false;
                tailStart = f - 1;
                tailStartNs = previous;
            }
        }
        if (!recorded) now = tailStartNs + realNsAt(f - tailStart);
        if (!player.beforeFrame(now)) break;
        engine.runFrame(f == 0 ? 0 : now - previous);
        previous = now;
        failure = player.error();
        if (audio && failure.empty()) {
            const std::int64_t due = audioFramesAt(now);
            if (due > AudioCapture::kMaxFrames) failure = audioTooLong(due);
            else if (std::string e = audio->render(due - audioFrames); !e.empty()) failure = "--audio " + e;
            if (!failure.empty()) engine.log().error(failure);
            audioFrames = due;
        }
        if (failure.empty() && timing.hasChecks()) {
            failure = timing.checkFrame(now, f);
            if (!failure.empty()) engine.log().error(failure);
        }
        const std::vector<const ScriptAction*> shots = player.takeShots();
        if (drawsPictures && failure.empty() && (!shots.empty() || pictures->remembers())) pictures->draw(engine);
        for (const ScriptAction* shot : shots) {
            if (!failure.empty()) break;
            if (!drawsPictures) {
                engine.log().info("screenshot " + shot->name + " skipped: no --screenshots folder");
                continue;
            }
            const std::string file = joinPath(options.screenshots, shot->name + ".png");
            const std::string e = pictures->save(file);
            if (e.empty()) {
                engine.trace().event("screenshot").str("name", shot->name).str("file", file);
            } else {
                failure = player.errorAt(*shot, "screenshot " + quote(shot->name) + ": " + printable(e));
                engine.log().error(failure);
            }
        }
        if (engine.app().quitRequested()) break;
    }
    engine.setFrameStartHook({});
    engine.trace().setListener({});
    // Even a run that stops on a failed action quits normally, so unsaved settings are kept.
    engine.quit();
    if (audio) {
        // The sound up to where the run stopped, as the trace.
        if (std::string e = audio->finish(engine); !e.empty() && failure.empty()) failure = "--audio " + e;
    }
    events->flush();
    if (!failure.empty()) {
        err << "rangeday: " << failure << '\n';
        return 2;
    }
    return 0;
}

}  // namespace rd
