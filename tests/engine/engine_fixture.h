// A fresh engine per test on an exact 60 fps clock, with its trace collected in memory and test
// components that write every lifecycle call into one shared log.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/scene.h"

namespace rd {

/// Where test components write; set by the fixture for the test that runs.
inline std::vector<std::string>* gTestLog = nullptr;

inline void testLog(std::string line) {
    if (gTestLog) gTestLog->push_back(std::move(line));
}

/// Logs "<object>.<call>" for every lifecycle call (fixed steps are only counted: they would
/// drown the rest) and carries fields of the kinds scene files set. Tests plug behaviour into
/// the hooks.
class Recorder : public Component {
public:
    static constexpr std::string_view kClassName = "Recorder";
    static void describe(ClassBuilder<Recorder>& c) {
        c.field("count", &Recorder::count)
            .field("speed", &Recorder::speed)
            .field("label", &Recorder::label)
            .field("target", &Recorder::target)
            .field("sound", &Recorder::sound)
            .field("peer", &Recorder::peer)
            .method("Ping", &Recorder::Ping)
            .method("Add", &Recorder::Add)
            .routine("Wait", &Recorder::Wait);
    }

    int count = 7;
    float speed = 2.5f;
    std::string label = "default";
    GameObject* target = nullptr;
    AudioClip* sound = nullptr;
    Recorder* peer = nullptr;

    int countAtCreate = -1;
    int fixedSteps = 0;
    std::function<void(Recorder&)> updateHook;
    std::function<void(Recorder&)> pingHook;
    std::function<void(Recorder&)> destroyHook;

    void note(std::string_view what) const {
        testLog(gameObject().name() + "." + std::string(what));
    }
    std::int64_t frame() const { return time().frameCount(); }

    void onCreate() override {
        countAtCreate = count;
        note("create");
    }
    void onEnable() override { note("enable"); }
    void onDisable() override { note("disable"); }
    void onStart() override { note("start"); }
    void onFixedUpdate() override { ++fixedSteps; }
    void onUpdate() override {
        note("update");
        if (updateHook) updateHook(*this);
    }
    void onLateUpdate() override { note("late"); }
    void onPause(bool paused) override { note(paused ? "pause" : "resume"); }
    void onQuit() override { note("quit"); }
    void onDestroy() override {
        note("destroy");
        if (destroyHook) destroyHook(*this);
    }

    void Ping() {
        note("Ping");
        if (pingHook) pingHook(*this);
    }
    void Add(int n) { count += n; }
    Routine Wait(float s) {
        co_await seconds(s);
        note("Wait@" + std::to_string(frame()));
    }
};

/// A second class, without the Recorder's operations.
class Plain : public Component {
public:
    static constexpr std::string_view kClassName = "Plain";
    static void describe(ClassBuilder<Plain>&) {}
    void onDestroy() override { testLog(gameObject().name() + ".plain.destroy"); }
};

/// Lines of `lines` that start with `prefix`, in order.
inline std::vector<std::string> withPrefix(const std::vector<std::string>& lines,
                                           std::string_view prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.starts_with(prefix)) out.push_back(l);
    return out;
}

class EngineTest : public ::testing::Test {
protected:
    EngineTest() : engine(EngineOptions{contentDir_, 1, {}}) {
        gTestLog = &log;
        engine.trace().setListener([this](const std::string& line) { trace.push_back(line); });
        engine.registry().add<Recorder>();
        engine.registry().add<Plain>();
    }
    ~EngineTest() override {
        gTestLog = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(contentDir_, ec);
    }

    /// Runs `n` frames; frame k ends at k * 1e9 / fps ns of real time (rounded down), so the
    /// sum of the deltas never drifts. Each frame first logs "frame <k>".
    void runFrames(int n) {
        for (int i = 0; i < n; ++i) {
            const std::int64_t k = nextFrame_++;
            const std::int64_t endNs = baseNs_ + (k - baseFrame_) * 1'000'000'000 / fps_;
            log.push_back("frame " + std::to_string(k));
            engine.runFrame(k == 0 ? 0 : endNs - lastNs_);
            lastNs_ = endNs;
        }
    }
    /// Changes the frame rate from the next frame on.
    void setFps(int fps) {
        baseFrame_ = std::max<std::int64_t>(nextFrame_ - 1, 0);
        baseNs_ = lastNs_;
        fps_ = fps;
    }

    /// Builds a scene from text (as if read from "<name>.json"), putting its name in the build
    /// list; returns the loader's error, empty on success.
    std::string loadScene(const std::string& name, const std::string& json) {
        addToBuildList(name);
        return engine.loadFromText(name, json, name + ".json");
    }
    /// Writes content/scenes/<name>.json so Engine::load can find it by name.
    void writeScene(const std::string& name, const std::string& json) {
        addToBuildList(name);
        std::filesystem::create_directories(contentDir_ / "scenes");
        std::ofstream(contentDir_ / "scenes" / (name + ".json"), std::ios::binary) << json;
    }

    Recorder* recorder(std::string_view object) const {
        GameObject* o = engine.find(object);
        return o ? o->getComponent<Recorder>() : nullptr;
    }
    /// Log lines that start with `prefix`, in order.
    std::vector<std::string> logOf(std::string_view prefix) const {
        return withPrefix(log, prefix);
    }
    /// Log lines written during frame k (after its "frame k" marker, before the next one).
    std::vector<std::string> logOfFrame(std::int64_t k) const {
        const std::string marker = "frame " + std::to_string(k);
        auto it = std::find(log.begin(), log.end(), marker);
        std::vector<std::string> out;
        if (it == log.end()) return out;
        for (++it; it != log.end() && !it->starts_with("frame "); ++it) out.push_back(*it);
        return out;
    }
    std::vector<std::string> errors() {
        std::vector<std::string> out;
        for (const auto& l : engine.log().lines())
            if (l.error) out.emplace_back(l.text);
        return out;
    }
    /// Trace lines of one kind.
    std::vector<std::string> traceOf(std::string_view ev) const {
        const std::string key = "\"ev\":\"" + std::string(ev) + "\"";
        std::vector<std::string> out;
        for (const std::string& l : trace)
            if (l.find(key) != std::string::npos) out.push_back(l);
        return out;
    }

    static std::filesystem::path uniqueDir() {
        static std::atomic<int> counter{0};
        return std::filesystem::temp_directory_path() /
               ("rangeday-engine-test-" + std::to_string(::getpid()) + "-" +
                std::to_string(counter++));
    }
    void addToBuildList(const std::string& name) {
        std::vector<std::string> names = engine.buildList();
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        engine.setBuildList(std::move(names));
    }

    // Declared before the engine: its teardown still calls into components that log.
    std::vector<std::string> log;
    std::vector<std::string> trace;
    std::filesystem::path contentDir_ = uniqueDir();
    Engine engine;
    std::int64_t nextFrame_ = 0;
    std::int64_t baseFrame_ = 0;
    std::int64_t baseNs_ = 0;
    std::int64_t lastNs_ = 0;
    int fps_ = 60;
};

}  // namespace rd
