// The window front end's frame, the whole process counted: an SDL window (SDL's dummy video
// driver unless SDL_VIDEODRIVER names another, e.g. x11 under xvfb-run) with the software
// renderer, the scene renderer and the comfort page drawing into it and presenting, as
// desktop/desktop_app.cpp does, on a simulated 60 Hz clock.
//   Window_<screen>: heap allocations per frame after a warm-up, idle and with fire held (the
//     fire button and a finger off screen, as the headless benchmark fires).
//   WindowEnter_<weapon>: the longest frame of entering the weapon from the main menu through
//     a background load, frames paced at 60 Hz as the window paces them (the artwork is
//     rasterised away from the frames meanwhile), beside a normal frame of the weapon (the median
//     after it settled).
//   WindowAK47FiringTenMinutes: the heap over ten simulated minutes of held fire on the AK47,
//     read at each minute, and the artwork rasterised after the first minute.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "app/back_key.h"
#include "app/components.h"
#include "desktop/comfort.h"
#include "desktop/renderer.h"
#include "desktop/vector_art.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"

namespace {

constexpr std::int64_t kFrameNs = 1000000000 / 60;
constexpr int kWidth = 450, kHeight = 800;
constexpr int kIdleWarmUp = 60 * 10, kFiringWarmUp = 60 * 20, kMeasured = 60 * 10;
constexpr int kFireFinger = 0;

const char* const kWeapons[] = {"9MMwArms", "CQ16",     "ShotGun",      "SMG",     "HMG",
                                "Minigun",  "M64C",     "Sniper",       "Revolver", "AK47",
                                "PDR",      "40Cal",    "pistolMark23", "SCRifle", "Carbine",
                                "Commando", "Thumper",  "12GaugeSG",    "Flamethrower",
                                "ClassicPistol"};
const char* const kMenus[] = {"Launch",          "Categories",   "Nuke",          "Categories_b",
                              "CategoryPistols", "CategoryLight", "CategoryHeavy", "MainMenu",
                              "CategoriesGrid"};

bool videoUp() {
    static const bool up = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 0);  // a real display only when asked for
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }();
    return up;
}

/// One window, its renderer and the game in it.
class WindowFrontEnd {
public:
    WindowFrontEnd() : engine_(options()) {
        window_ = SDL_CreateWindow("Range Day bench", 0, 0, kWidth, kHeight, 0);
        renderer_ = window_ ? SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE) : nullptr;
        if (!renderer_) return;
        registerGameComponents(engine_.registry());
        scene_ = std::make_unique<rd::SceneRenderer>(renderer_, engine_);
        scene_->walk().drawsAdCard = true;
        scene_->prepareScreens(rd::kPrepareSeconds);
        scene_->setComfort(&comfort_);
        page_ = std::make_unique<rd::ComfortPage>(renderer_, comfort_.options, placeFile(), err_);
        engine_.setDrawHook([this] {
            int w = 0, h = 0;
            SDL_GetRendererOutputSize(renderer_, &w, &h);
            if (!scene_->draw(w, h)) return;
            page_->draw(w, h);
            SDL_RenderPresent(renderer_);
        });
    }
    ~WindowFrontEnd() {
        engine_.setDrawHook({});
        page_.reset();
        scene_.reset();
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
    }
    WindowFrontEnd(const WindowFrontEnd&) = delete;
    WindowFrontEnd& operator=(const WindowFrontEnd&) = delete;

    /// Opens `scene`; the reason when it cannot.
    std::string open(const char* scene) {
        if (!renderer_) return std::string("no window: ") + SDL_GetError();
        std::string err = engine_.loadContent();
        if (err.empty()) err = engine_.loadNow(scene);
        return err;
    }
    void holdFire() {
        rd::Input& in = engine_.input();
        in.setButton("Fire1", true);
        in.touchDown(kFireFinger, -1.0f, -1.0f);  // off screen: away from every control
        in.setPointerDown();
    }
    void frame() {
        page_->showShortcut(rd::backLeavesGame(engine_));
        engine_.runFrame(frames_++ == 0 ? 0 : kFrameNs);
    }
    /// Frames, each in its own sixtieth of a second as in the window, until the screen opened
    /// shows (its artwork rasterised away from the frames); false when it does not in `seconds`.
    bool frameUntilShown(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60) && scene_->preparing(); ++i) pacedFrame();
        return !scene_->preparing();
    }
    /// One frame's wall time, seconds, and the rest of its sixtieth of a second slept.
    double pacedFrame() {
        const double t = timedFrame();
        if (t < 1.0 / 60) SDL_Delay(static_cast<Uint32>((1.0 / 60 - t) * 1e3));
        return t;
    }
    /// One frame's wall time, seconds.
    double timedFrame() {
        const auto t0 = std::chrono::steady_clock::now();
        frame();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    rd::Engine& engine() { return engine_; }
    rd::SceneRenderer& scene() { return *scene_; }

private:
    static rd::EngineOptions options() {
        rd::EngineOptions o;
        o.contentDir = RANGEDAY_CONTENT_DIR;
        o.seed = 1;
        return o;
    }
    static std::filesystem::path placeFile() {
        return std::filesystem::temp_directory_path() / "rangeday-bench-window.txt";
    }

    rd::Engine engine_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    rd::ComfortView comfort_;
    std::ostringstream err_;
    std::unique_ptr<rd::SceneRenderer> scene_;
    std::unique_ptr<rd::ComfortPage> page_;
    std::int64_t frames_ = 0;
};

std::unique_ptr<WindowFrontEnd> openScreen(benchmark::State& state, const char* scene) {
    if (!videoUp()) {
        state.SkipWithError((std::string("no video: ") + SDL_GetError()).c_str());
        return nullptr;
    }
    auto window = std::make_unique<WindowFrontEnd>();
    if (const std::string err = window->open(scene); !err.empty()) {
        state.SkipWithError(err.c_str());
        return nullptr;
    }
    if (!window->frameUntilShown(10.0)) {
        state.SkipWithError("the screen did not show");
        return nullptr;
    }
    return window;
}

void windowFrame(benchmark::State& state, const char* scene) {
    auto window = openScreen(state, scene);
    if (!window) return;
    double idle = 0, firing = 0, idleBytes = 0, firingBytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < kIdleWarmUp; ++i) window->frame();
        bench::startCounting();
        for (int i = 0; i < kMeasured; ++i) window->frame();
        bench::AllocCount n = bench::stopCounting();
        idle = static_cast<double>(n.allocations) / kMeasured;
        idleBytes = static_cast<double>(n.bytes) / kMeasured;
        window->holdFire();
        for (int i = 0; i < kFiringWarmUp; ++i) window->frame();
        bench::startCounting();
        for (int i = 0; i < kMeasured; ++i) window->frame();
        n = bench::stopCounting();
        firing = static_cast<double>(n.allocations) / kMeasured;
        firingBytes = static_cast<double>(n.bytes) / kMeasured;
    }
    state.counters["idle_allocs_per_frame"] = idle;
    state.counters["idle_bytes_per_frame"] = idleBytes;
    state.counters["firing_allocs_per_frame"] = firing;
    state.counters["firing_bytes_per_frame"] = firingBytes;
    state.SetLabel(std::string(scene) + " in the window, " + SDL_GetCurrentVideoDriver() + " video");
}

void enterWeapon(benchmark::State& state, const char* weapon) {
    auto window = openScreen(state, "MainMenu");
    if (!window) return;
    double longest = 0, normal = 0;
    std::int64_t longestAllocs = 0;
    int longestRasters = 0;
    for (auto _ : state) {
        for (int i = 0; i < 60; ++i) window->frame();
        window->engine().loadAsync(weapon);
        std::vector<double> after;
        for (int i = 0; i < 60 * 5 && after.size() < 120; ++i) {
            const int rasters = window->scene().art().rasterised();
            bench::startCounting();
            const double t = window->timedFrame();
            const bench::AllocCount n = bench::stopCounting();
            if (t < 1.0 / 60) SDL_Delay(static_cast<Uint32>((1.0 / 60 - t) * 1e3));
            if (t > longest) {
                longest = t;
                longestAllocs = n.allocations;
                longestRasters = window->scene().art().rasterised() - rasters;
            }
            const rd::Scene* active = window->engine().activeScene();
            if (active && active->name() == weapon && !window->scene().preparing()) after.push_back(t);
        }
        if (after.size() < 60) {
            state.SkipWithError("the weapon did not open");
            return;
        }
        // A normal frame: the median once the screen has settled.
        std::vector<double> settled(after.begin() + 60, after.end());
        std::nth_element(settled.begin(), settled.begin() + settled.size() / 2, settled.end());
        normal = settled[settled.size() / 2];
    }
    state.counters["longest_ms"] = longest * 1e3;
    state.counters["normal_ms"] = normal * 1e3;
    state.counters["excess_ms"] = (longest - normal) * 1e3;
    state.counters["longest_allocs"] = static_cast<double>(longestAllocs);
    state.counters["longest_rasterised"] = longestRasters;
    state.SetLabel(std::string("MainMenu to ") + weapon);
}

void BM_WindowAK47FiringTenMinutes(benchmark::State& state) {
    auto window = openScreen(state, "AK47");
    if (!window) return;
    constexpr int kMinute = 60 * 60;
    double first = 0, last = 0, highest = 0;
    int rasterisedLater = 0;
    for (auto _ : state) {
        window->holdFire();
        int rasterisedAtOne = 0;
        for (int minute = 1; minute <= 10; ++minute) {
            for (int i = 0; i < kMinute; ++i) window->frame();
            const double mb = static_cast<double>(bench::liveBytes()) / 1e6;
            highest = std::max(highest, mb);
            if (minute == 1) {
                first = mb;
                rasterisedAtOne = window->scene().art().rasterised();
            }
            last = mb;
        }
        rasterisedLater = window->scene().art().rasterised() - rasterisedAtOne;
    }
    state.counters["heap_MB_at_1min"] = first;
    state.counters["heap_MB_at_10min"] = last;
    state.counters["heap_MB_highest"] = highest;
    state.counters["rasterised_after_1min"] = rasterisedLater;
}
BENCHMARK(BM_WindowAK47FiringTenMinutes)->Iterations(1)->Unit(benchmark::kSecond);

// Registered at start-up: one benchmark per screen, so that a filter picks one.
const bool kRegistered = [] {
    for (const char* s : kMenus)
        benchmark::RegisterBenchmark((std::string("Window_") + s).c_str(), windowFrame, s)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    for (const char* s : kWeapons)
        benchmark::RegisterBenchmark((std::string("Window_") + s).c_str(), windowFrame, s)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    for (const char* s : kWeapons)
        benchmark::RegisterBenchmark((std::string("WindowEnter_") + s).c_str(), enterWeapon, s)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
