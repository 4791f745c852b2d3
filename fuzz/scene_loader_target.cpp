// Fuzz target: a scene file from arbitrary bytes, then a few frames of play: the fire button held
// through a shake, every control on screen pressed in turn, a tap, a pause, the back key, quit.
// Damaged scenes must be refused with one clean line; accepted ones must survive being played.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/components.h"
#include "engine/core/engine.h"
#include "fuzz/check.h"
#include "platform/ui.h"

namespace {

constexpr std::int64_t kFrameNs = 1'000'000'000 / 60;
constexpr std::size_t kMaxControls = 32;  // bounds the run for scenes with very many controls

class Player {
public:
    explicit Player(rd::Engine& engine) : engine_(engine) {}

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine_.runFrame(first_ ? 0 : kFrameNs);
            first_ = false;
            if (liftTap_) {
                engine_.input().touchUp(kTapFinger);
                if (!fireHeld_) engine_.input().setPointerUp();
                liftTap_ = false;
            }
        }
    }

    void fire(bool down) {
        rd::Input& in = engine_.input();
        in.setButton("Fire1", down);
        fireHeld_ = down;
        if (down) {
            in.touchDown(kFireFinger, -1.0f, -1.0f);
            in.setPointerDown();
        } else {
            in.touchUp(kFireFinger);
            in.setPointerUp();
        }
    }

    void tap() {
        engine_.input().touchDown(kTapFinger, -1.0f, -1.0f);
        engine_.input().setPointerDown();
        liftTap_ = true;
    }

    /// Presses every control the UI knows at this moment, one per couple of frames: toggles and
    /// the rest first, buttons last, since a button usually leaves the scene. A control that went
    /// away in the meantime is skipped.
    void pressEveryControl() {
        std::vector<rd::UiControl*> order = engine_.ui().controls();
        std::stable_partition(order.begin(), order.end(),
                              [](rd::UiControl* c) { return dynamic_cast<rd::Button*>(c) == nullptr; });
        if (order.size() > kMaxControls) order.resize(kMaxControls);
        for (rd::UiControl* c : order) {
            const auto& now = engine_.ui().controls();
            if (std::find(now.begin(), now.end(), c) == now.end()) continue;
            // A tap as the script's `press`: down and up before the frame, so it clicks there.
            engine_.input().touchDown(kTapFinger, c->x + c->w / 2, c->y + c->h / 2);
            engine_.input().setPointerDown();
            engine_.ui().pressThisFrame(c, kTapFinger);
            engine_.input().touchUp(kTapFinger);
            if (!fireHeld_) engine_.input().setPointerUp();
            frames(2);
            if (engine_.app().quitRequested()) return;
        }
    }

    void shake(float g) {
        engine_.input().setAcceleration({0.0f, 0.0f, -g});
        frames(1);
        engine_.input().setAcceleration({0.0f, 0.0f, -1.0f});
    }

private:
    static constexpr int kFireFinger = 0;
    static constexpr int kTapFinger = 1;
    rd::Engine& engine_;
    bool first_ = true;
    bool liftTap_ = false;
    bool fireHeld_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rd::EngineOptions options;
    options.contentDir = RANGEDAY_CONTENT_DIR;
    rd::Engine engine(options);
    engine.trace().setListener([](const std::string&) {});  // format every event, keep none
    rd::registerGameComponents(engine.registry());
    if (const std::string e = engine.loadContent(); !e.empty()) {
        rd::fuzz::failWith("the content folder does not load", e);
    }
    std::vector<std::string> names = engine.buildList();
    names.push_back("Fuzz");
    engine.setBuildList(names);

    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const std::string e = engine.loadFromText("Fuzz", text, "Fuzz.json"); !e.empty()) {
        rd::fuzz::requireOneCleanLine(e, "the loader's message");
        return 0;
    }

    Player player(engine);
    player.frames(2);
    player.fire(true);
    player.frames(15);
    player.shake(4.0f);  // a reload while fire stays held
    player.frames(15);
    player.pressEveryControl();
    player.fire(false);
    player.tap();
    player.frames(3);
    engine.pause(true);
    engine.pause(false);
    engine.input().setBackReleased();
    player.frames(3);
    engine.quit();
    return 0;
}
