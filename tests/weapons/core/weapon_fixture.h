// A fixture for the weapon screens: a fresh engine per test with every game component registered,
// a small content folder of its own (the launch scene with the ad controller, the menu scenes the
// back navigation leads to, and a rifle scene built from JSON text), exact 60 fps frames, the
// trace collected and parsed, and the finger, the controls and the accelerometer driven the way
// the headless runner (app/headless.cpp) drives them.
//
// Build list of the test content, so build indices are known:
//   0 "Launch" (AdController2), 1 "Categories", 2 "Rifle", 3 "Categories_b",
//   4 "CategoryPistols", 5 "CategoryLight", 6 "CategoryHeavy", 7 "MainMenu".
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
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

#include "ads/AdController2.h"
#include "app/components.h"
#include "engine/core/engine.h"
#include "platform/animation.h"
#include "platform/segment_display.h"
#include "platform/ui.h"
#include "weapons/core/GenericShooter2.h"

namespace rd::weapontest {

using json = nlohmann::json;

inline constexpr int kFps = 60;
inline constexpr int kFireFinger = 0;

/// The scenes of the test build, in build order.
inline const std::vector<std::string>& testBuildList() {
    static const std::vector<std::string> names = {"Launch",          "Categories",    "Rifle",
                                                   "Categories_b",    "CategoryPistols", "CategoryLight",
                                                   "CategoryHeavy",   "MainMenu"};
    return names;
}

/// The authored GenericShooter2 of the test rifle. Clip 20, fire clip 0.1 s (played at the
/// default speed 1.1: one shot every 6 frames at 60 fps), reload clip 1.0 s, shells ejected 0.1 s
/// after the shot, shake threshold 2.5 g with 1 s between shakes, category 2. Fields left out
/// (doReloadTime, slowMoSpeed, fireAnimSpeed, ...) keep the constructor defaults.
inline json rifleComponent() {
    return json::parse(R"({
        "type": "GenericShooter2",
        "myAudioSource": "WeaponAudio",
        "fireAudioSource": "FireAudio",
        "emptySound": "empty",
        "fireSound": "shot",
        "clickSound": "click",
        "reloadSound": "reload_sound",
        "speedUp": "speed_up",
        "speedDown": "speed_down",
        "playShellDropSound": true,
        "shellsounds": ["drop_a", "drop_b", "drop_c"],
        "fireAnim": "Rifle_fire",
        "reloadAnim": "Rifle_reload",
        "readyAnim": "Rifle_ready",
        "clipSize": 20,
        "currentammo": 5,
        "muzzle": "MuzzleFlash",
        "ShakeDetectionThreshold": 2.5,
        "MinShakeInterval": 1.0,
        "categoryNo": 2,
        "ammoCounttxt": "AmmoText",
        "shell": "Shell",
        "shellPos": "ShellPort",
        "shellejectdelay": 0.1,
        "clipShell": "MagazineShell",
        "ejectsShells": true,
        "ImpactEffect": "Spark",
        "newMuzzleTransform": "MuzzlePoint",
        "segmentDisplay": "AmmoDisplay",
        "playARandomSoundOnReload": true,
        "randomSounds": ["extra_a", "extra_b"],
        "infiniteAmmoBtn_v2": "InfiniteAmmoToggle",
        "slowMoBtn_v2": "SlowMoToggle",
        "bannerBG": "BannerBG"
    })");
}

/// The rifle scene with `overrides` merged into the GenericShooter2 (JSON merge patch: a null
/// removes the field, so the constructor default applies).
inline std::string rifleSceneText(const json& overrides = json::object()) {
    json comp = rifleComponent();
    comp.merge_patch(overrides);
    json scene = json::parse(R"({
      "sounds": {
        "shot": { "length": 0.3 }, "reload_sound": { "length": 0.9 }, "click": { "length": 0.05 },
        "empty": { "length": 0.08 }, "speed_up": { "length": 0.6 }, "speed_down": { "length": 0.6 },
        "drop_a": { "length": 0.2 }, "drop_b": { "length": 0.2 }, "drop_c": { "length": 0.2 },
        "extra_a": { "length": 0.3 }, "extra_b": { "length": 0.3 }
      },
      "clips": {
        "Rifle_fire": { "length": 0.1 }, "Rifle_reload": { "length": 1.0 }, "Rifle_ready": { "length": 0.5 }
      },
      "templates": {
        "Shell": { "name": "Shell", "components": [ { "type": "RigidBody", "mass": 0.012 } ] },
        "Spark": { "name": "Spark" }
      },
      "objects": [
        { "name": "Rifle", "position": [0, 0, 0], "rotation": [0, 30, 0],
          "components": [ { "type": "Animation", "clips": ["Rifle_fire", "Rifle_reload", "Rifle_ready"] } ],
          "children": [
            { "name": "MuzzleFlash", "active": false, "position": [0, 0.05, 0.95] },
            { "name": "MuzzlePoint", "position": [0, 0.05, 1.0] },
            { "name": "ShellPort", "position": [0.05, 0.08, 0.25] },
            { "name": "MagazineShell", "position": [0, -0.1, 0.15] }
          ] },
        { "name": "FireAudio", "components": [ { "type": "AudioSource" } ] },
        { "name": "WeaponAudio", "components": [ { "type": "AudioSource" } ] },
        { "name": "ShellPool", "components": [ { "type": "Pool", "preload": ["Shell", "Spark"], "preloadCount": 2 } ] },
        { "name": "AmmoDisplay", "components": [ { "type": "SegmentDisplay", "digitCount": 3, "x": 0.36, "y": 0.12, "w": 0.28, "h": 0.09 } ] },
        { "name": "AmmoText", "components": [ { "type": "TextLabel", "text": "AMMO", "x": 0.36, "y": 0.08, "w": 0.28, "h": 0.03 } ] },
        { "name": "InfiniteAmmoToggle", "components": [ { "type": "Toggle", "label": "Infinite ammo",
            "x": 0.05, "y": 0.8, "w": 0.4, "h": 0.07,
            "onValueChanged": [ { "target": "Rifle", "call": "GenericShooter2.ToggleInfiniteAmmo" } ] } ] },
        { "name": "SlowMoToggle", "components": [ { "type": "Toggle", "label": "Slow motion",
            "x": 0.55, "y": 0.8, "w": 0.4, "h": 0.07,
            "onValueChanged": [ { "target": "Rifle", "call": "GenericShooter2.SlowMoToggle" } ] } ] },
        { "name": "PistolsButton", "components": [ { "type": "Button", "label": "Pistols",
            "x": 0.05, "y": 0.25, "w": 0.28, "h": 0.05,
            "onClick": [ { "target": "Rifle", "call": "GenericShooter2.LoadCatPistols" } ] } ] },
        { "name": "LightButton", "components": [ { "type": "Button", "label": "Light",
            "x": 0.36, "y": 0.25, "w": 0.28, "h": 0.05,
            "onClick": [ { "target": "Rifle", "call": "GenericShooter2.LoadCatLight" } ] } ] },
        { "name": "HeavyButton", "components": [ { "type": "Button", "label": "Heavy",
            "x": 0.67, "y": 0.25, "w": 0.28, "h": 0.05,
            "onClick": [ { "target": "Rifle", "call": "GenericShooter2.LoadCatHeavy" } ] } ] },
        { "name": "BannerBG", "components": [ { "type": "Image", "x": 0, "y": 0.93, "w": 1, "h": 0.07 } ] }
      ]
    })");
    scene["objects"][0]["components"].push_back(comp);
    return scene.dump(2);
}

/// A menu scene that only names itself.
inline std::string titleSceneText(const std::string& title) {
    json scene;
    scene["objects"] = json::array({json{
        {"name", "Title"},
        {"components", json::array({json{{"type", "TextLabel"}, {"text", title}, {"x", 0.1}, {"y", 0.4},
                                         {"w", 0.8}, {"h", 0.1}}})}}});
    return scene.dump(2);
}

/// The launch scene: a label and the ad controller, with `overrides` merged into its fields.
inline std::string launchSceneText(const json& overrides = json::object()) {
    json ctrl = {{"type", "AdController2"}, {"secsBetweenAds", 300}};
    ctrl.merge_patch(overrides);
    json scene = json::parse(titleSceneText("Launch"));
    scene["objects"].push_back(json{{"name", "AdController"}, {"components", json::array({ctrl})}});
    return scene.dump(2);
}

class WeaponFixture : public ::testing::Test {
protected:
    WeaponFixture() : engine_(makeOptions(contentDir_)) {
        // The previous test's engine is gone, and so must be its controller.
        EXPECT_EQ(AdController2::instance, nullptr);
        registerGameComponents(engine_.registry());
        engine_.trace().setListener([this](const std::string& line) {
            raw_.push_back(line);
            events_.push_back(json::parse(line));
        });
        std::filesystem::create_directories(contentDir_ / "scenes");
        engine_.setBuildList(testBuildList());
        for (const std::string& name : testBuildList())
            if (name != "Rifle" && name != "Launch") writeScene(name, titleSceneText(name));
        writeScene("Launch", launchSceneText());
    }
    ~WeaponFixture() override {
        std::error_code ec;
        std::filesystem::remove_all(contentDir_, ec);
    }

    Engine& engine() { return engine_; }

    // --- scenes -----------------------------------------------------------------------------

    void writeScene(const std::string& name, const std::string& text) {
        std::ofstream(contentDir_ / "scenes" / (name + ".json"), std::ios::binary) << text;
    }

    /// Loads the rifle scene at once; an error fails the test (check with ASSERT_NO_FATAL_FAILURE).
    void loadRifle(const json& overrides = json::object()) {
        const std::string err = engine_.loadFromText("Rifle", rifleSceneText(overrides), "Rifle.json");
        ASSERT_EQ(err, "");
        ASSERT_NE(gun(), nullptr);
    }
    /// Loads the launch scene (with the ad controller) at once, as the engine does at start.
    void loadLaunch(const json& controllerOverrides = json::object()) {
        writeScene("Launch", launchSceneText(controllerOverrides));
        const std::string err = engine_.loadNow("Launch");
        ASSERT_EQ(err, "");
    }
    /// The launch scene first (its controller survives), then the rifle.
    void loadLaunchThenRifle(const json& rifleOverrides = json::object()) {
        ASSERT_NO_FATAL_FAILURE(loadLaunch());
        ASSERT_NE(AdController2::instance, nullptr);
        ASSERT_NO_FATAL_FAILURE(loadRifle(rifleOverrides));
    }

    GenericShooter2* gun() const {
        GameObject* o = engine_.find("Rifle");
        return o ? o->getComponent<GenericShooter2>() : nullptr;
    }
    Animation* animation() const {
        GameObject* o = engine_.find("Rifle");
        return o ? o->getComponent<Animation>() : nullptr;
    }
    Toggle* toggle(std::string_view name) const {
        GameObject* o = engine_.find(name);
        return o ? o->getComponent<Toggle>() : nullptr;
    }
    SegmentDisplay* display() const {
        GameObject* o = engine_.find("AmmoDisplay");
        return o ? o->getComponent<SegmentDisplay>() : nullptr;
    }
    const std::string& activeScene() const { return engine_.activeName(); }

    /// A loaded interstitial handed to the controller, with the pacing timer run out.
    std::shared_ptr<InterstitialAd> readyInterstitial() {
        auto ad = engine_.ads().makeLoadedInterstitial("test-interstitial");
        AdController2::instance->interstitial = ad;
        AdController2::instance->timer = -1.0f;
        return ad;
    }

    // --- frames -----------------------------------------------------------------------------

    /// Real time at the end of frame k, exact (the headless runner's clock).
    static std::int64_t realNsAt(std::int64_t k) { return k / kFps * 1000000000 + k % kFps * 1000000000 / kFps; }
    /// The number the next frame will have.
    std::int64_t nextFrame() const { return next_; }

    /// Runs n frames at exactly 60 fps; what the tests set between frames is the next frame's input.
    void runFrames(int n) {
        for (int i = 0; i < n; ++i) {
            const std::int64_t k = next_++;
            engine_.runFrame(k == 0 ? 0 : realNsAt(k) - realNsAt(k - 1));
            afterFrame();
        }
    }
    /// Runs frames until (and including) frame k.
    void runThroughFrame(std::int64_t k) {
        while (next_ <= k) runFrames(1);
    }

    // --- input, as the headless runner gives it ----------------------------------------------

    /// "Fire1" held and a touch that begins away from every control (the script's `fire down`).
    void holdFire() {
        fireHeld_ = true;
        Input& in = engine_.input();
        in.setButton("Fire1", true);
        in.touchDown(kFireFinger, -1.0f, -1.0f);
        in.setPointerDown();
    }
    /// Only the button "Fire1" held, with no touch (so a touch on a control can be the first).
    void holdFireButtonOnly() {
        fireButtonOnly_ = true;
        engine_.input().setButton("Fire1", true);
    }
    /// Everything that holds fire let go (the script's `fire up`).
    void releaseFire() {
        Input& in = engine_.input();
        in.setButton("Fire1", false);
        if (fireHeld_) {
            in.touchUp(kFireFinger);
            in.setPointerUp();
        }
        fireHeld_ = false;
        fireButtonOnly_ = false;
    }
    /// A tap on the control of object `name`, down and up before the next frame, which it
    /// clicks in (the script's `press NAME`).
    void press(std::string_view name) {
        GameObject* o = engine_.find(name);
        ASSERT_NE(o, nullptr) << name;
        UiControl* c = o->getComponent<UiControl>();
        ASSERT_NE(c, nullptr) << name;
        const int f = freeFinger();
        engine_.input().touchDown(f, c->x + c->w / 2, c->y + c->h / 2);
        engine_.input().setPointerDown();
        engine_.ui().pressThisFrame(c, f);
        engine_.input().touchUp(f);
        if (!fireHeld_) engine_.input().setPointerUp();
    }
    /// A touch lands on the control and stays down until lift(finger).
    int touchAndHold(std::string_view name) {
        GameObject* o = engine_.find(name);
        EXPECT_NE(o, nullptr) << name;
        if (!o) return -1;
        UiControl* c = o->getComponent<UiControl>();
        const int f = freeFinger();
        engine_.input().touchDown(f, c->x + c->w / 2, c->y + c->h / 2);
        engine_.input().setPointerDown();
        engine_.ui().pressThisFrame(c, f);
        held_.push_back(f);
        return f;
    }
    void lift(int finger) {
        engine_.input().touchUp(finger);
        std::erase(held_, finger);
    }
    /// A touch away from every control this frame, lifted in the next one (`tap`).
    void tapAway() {
        const int f = freeFinger();
        engine_.input().touchDown(f, -1.0f, -1.0f);
        engine_.input().setPointerDown();
        liftNext_.push_back(f);
    }
    /// The accelerometer reads (0, 0, -g) for the next frame only (`shake G`).
    void shake(float g) { shakeVector(Vec3{0.0f, 0.0f, -g}); }
    void shakeVector(Vec3 a) {
        engine_.input().setAcceleration(a);
        shaking_ = true;
    }
    /// The accelerometer reads `a` from now on (`accel X Y Z`).
    void setAcceleration(Vec3 a) {
        rest_ = a;
        shaking_ = false;
        engine_.input().setAcceleration(a);
    }
    void backKey() { engine_.input().setBackReleased(); }

    // --- the trace --------------------------------------------------------------------------

    const std::vector<json>& events() const { return events_; }
    /// Events of one kind that pass `pred`, in order.
    std::vector<json> eventsOf(std::string_view kind, const std::function<bool(const json&)>& pred = {}) const {
        std::vector<json> out;
        for (const json& e : events_)
            if (e["ev"] == kind && (!pred || pred(e))) out.push_back(e);
        return out;
    }
    int countOf(std::string_view kind, const std::function<bool(const json&)>& pred = {}) const {
        return static_cast<int>(eventsOf(kind, pred).size());
    }
    /// Sound events: op (oneshot, play, stop) of `clip` (any clip when empty).
    std::vector<json> sounds(std::string_view op, std::string_view clip = {}) const {
        return eventsOf("sound", [&](const json& e) { return e["op"] == op && (clip.empty() || e["clip"] == clip); });
    }
    /// Shots: the one-shots of the fire sound.
    std::vector<json> shots() const { return sounds("oneshot", "shot"); }
    /// Frames of a list of events.
    static std::vector<std::int64_t> framesOf(const std::vector<json>& evs) {
        std::vector<std::int64_t> out;
        for (const json& e : evs) out.push_back(e["f"].get<std::int64_t>());
        return out;
    }
    std::vector<json> anims(std::string_view clip) const {
        return eventsOf("anim", [&](const json& e) { return e["op"] == "play" && e["clip"] == clip; });
    }
    std::vector<json> displays() const { return eventsOf("display"); }
    std::vector<json> ads(std::string_view op) const {
        return eventsOf("ads", [&](const json& e) { return e["op"] == op; });
    }
    std::vector<json> scenesRequested() const { return eventsOf("scene"); }
    /// Index of the first event of `kind` passing `pred` at or after position `from`; -1 if none.
    long indexOf(std::string_view kind, const std::function<bool(const json&)>& pred = {}, std::size_t from = 0) const {
        for (std::size_t i = from; i < events_.size(); ++i)
            if (events_[i]["ev"] == kind && (!pred || pred(events_[i]))) return static_cast<long>(i);
        return -1;
    }
    /// Forgets the events so far (tests that care only about what follows).
    void clearEvents() {
        events_.clear();
        raw_.clear();
    }
    std::vector<std::string> errors() {
        std::vector<std::string> out;
        for (const auto& l : engine_.log().lines())
            if (l.error) out.emplace_back(l.text);
        return out;
    }

private:
    static std::filesystem::path uniqueDir() {
        static std::atomic<int> counter{0};
        return std::filesystem::temp_directory_path() /
               ("rangeday-weapon-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    }
    static EngineOptions makeOptions(const std::filesystem::path& dir) {
        EngineOptions o;
        o.contentDir = dir;
        o.seed = 1;
        return o;  // settings in memory only
    }
    int freeFinger() {
        int f = fireHeld_ ? kFireFinger + 1 : kFireFinger;
        const auto& touches = engine_.input().touches();
        while (std::find(held_.begin(), held_.end(), f) != held_.end() ||
               std::find(liftNext_.begin(), liftNext_.end(), f) != liftNext_.end() ||
               std::any_of(touches.begin(), touches.end(),
                           [&](const Touch& t) { return t.fingerId == f; }))
            ++f;
        return f;
    }
    /// What this frame started for one frame only ends before the next one.
    void afterFrame() {
        Input& in = engine_.input();
        for (int f : liftNext_) {
            in.touchUp(f);
            if (!fireHeld_ || f != kFireFinger) in.setPointerUp();
        }
        liftNext_.clear();
        if (shaking_) {
            in.setAcceleration(rest_);
            shaking_ = false;
        }
    }

protected:
    // Declared before the engine: the engine's teardown still writes the trace.
    std::vector<json> events_;
    std::vector<std::string> raw_;
    std::filesystem::path contentDir_ = uniqueDir();

private:
    Engine engine_;
    std::int64_t next_ = 0;
    std::vector<int> liftNext_;
    std::vector<int> held_;
    Vec3 rest_{0.0f, 0.0f, -1.0f};
    bool shaking_ = false;
    bool fireHeld_ = false;
    bool fireButtonOnly_ = false;
};

}  // namespace rd::weapontest
