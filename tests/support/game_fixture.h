// A game fixture for component tests: an engine with every game component registered, the real
// content folder, a captured trace, exact 60 fps frames, and the finger, the back key and the
// accelerometer as the headless runner drives them.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/components.h"
#include "engine/core/engine.h"
#include "platform/ui.h"

namespace rd::testing {

class GameFixture : public ::testing::Test {
protected:
    static constexpr int kFps = 60;
    static constexpr int kFireFinger = 0;
    static constexpr int kTapFinger = 1;

    GameFixture() {
        EngineOptions o;
        o.contentDir = RANGEDAY_CONTENT_DIR;
        o.seed = 7;
        engine_ = std::make_unique<Engine>(o);
        registerGameComponents(engine_->registry());
        const std::string err = engine_->loadContent();
        EXPECT_EQ(err, "");
        engine_->trace().setListener([this](const std::string& line) { trace_.push_back(nlohmann::json::parse(line)); });
    }

    Engine& engine() { return *engine_; }

    /// Loads a scene of the content folder right away; fails the test on an error.
    void load(const std::string& scene) {
        const std::string err = engine_->loadNow(scene);
        ASSERT_EQ(err, "") << "loading " << scene;
    }

    /// Loads a scene from JSON text under `name` (which must be in the build list, or be added).
    void loadText(const std::string& name, const std::string& json) {
        auto list = engine_->buildList();
        if (engine_->indexOf(name) < 0) {
            list.push_back(name);
            engine_->setBuildList(list);
        }
        const std::string err = engine_->loadFromText(name, json, name + ".json");
        ASSERT_EQ(err, "") << "loading " << name;
    }

    /// Runs one frame at exactly 1/60 s after the last.
    void frame() {
        const std::int64_t f = frames_++;
        const std::int64_t now = f / kFps * 1000000000 + f % kFps * 1000000000 / kFps;
        engine_->runFrame(f == 0 ? 0 : now - lastNs_);
        lastNs_ = now;
        for (int finger : liftNext_) {
            engine_->input().touchUp(finger);
            engine_->input().setPointerUp();
        }
        liftNext_.clear();
        if (shaking_) {
            engine_->input().setAcceleration({0.0f, 0.0f, -1.0f});
            shaking_ = false;
        }
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    /// Runs frames until `done` holds or `limit` frames have run; returns whether it held.
    bool runUntil(const std::function<bool()>& done, int limit = 6000) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            frame();
        }
        return done();
    }
    /// Real time of the next frame, seconds.
    double nextFrameTime() const {
        return static_cast<double>(frames_ / kFps * 1000000000 + frames_ % kFps * 1000000000 / kFps) / 1e9;
    }

    // Input for the next frame.
    void fireDown() {
        engine_->input().setButton("Fire1", true);
        engine_->input().touchDown(kFireFinger, -1.0f, -1.0f);
        engine_->input().setPointerDown();
    }
    void fireUp() {
        engine_->input().setButton("Fire1", false);
        engine_->input().touchUp(kFireFinger);
        engine_->input().setPointerUp();
    }
    /// A tap away from every control, lifted after the next frame.
    void tap() {
        engine_->input().touchDown(kTapFinger, -1.0f, -1.0f);
        engine_->input().setPointerDown();
        liftNext_.push_back(kTapFinger);
    }
    /// A tap on the control of the object `name`, down and up before the next frame, which it
    /// clicks in (the script's `press NAME`).
    void press(const std::string& name) {
        GameObject* o = engine_->find(name);
        ASSERT_NE(o, nullptr) << "no object " << name;
        auto* c = o->getComponent<UiControl>();
        ASSERT_NE(c, nullptr) << name << " has no control";
        engine_->input().touchDown(kTapFinger, c->x + c->w / 2, c->y + c->h / 2);
        engine_->input().setPointerDown();
        engine_->ui().pressThisFrame(c, kTapFinger);
        engine_->input().touchUp(kTapFinger);
        engine_->input().setPointerUp();
    }
    void shake(float g) {
        engine_->input().setAcceleration({0.0f, 0.0f, -g});
        shaking_ = true;
    }
    void back() { engine_->input().setBackReleased(); }

    template <class T>
    T* find() {
        return engine_->findComponent<T>();
    }

    // The trace.
    const std::vector<nlohmann::json>& trace() const { return trace_; }
    void clearTrace() { trace_.clear(); }
    /// Events of a kind whose fields include every field of `match`.
    std::vector<nlohmann::json> events(const std::string& ev, const nlohmann::json& match = nlohmann::json::object()) const {
        std::vector<nlohmann::json> out;
        for (const auto& e : trace_) {
            if (e.value("ev", "") != ev) continue;
            bool ok = true;
            for (auto it = match.begin(); it != match.end(); ++it)
                if (!e.contains(it.key()) || e[it.key()] != it.value()) ok = false;
            if (ok) out.push_back(e);
        }
        return out;
    }
    std::size_t count(const std::string& ev, const nlohmann::json& match = nlohmann::json::object()) const {
        return events(ev, match).size();
    }

private:
    std::unique_ptr<Engine> engine_;
    std::vector<nlohmann::json> trace_;
    std::vector<int> liftNext_;
    std::int64_t frames_ = 0;
    std::int64_t lastNs_ = 0;
    bool shaking_ = false;
};

}  // namespace rd::testing
