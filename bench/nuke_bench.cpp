// A frame of the nuke screen in the middle of a blast with as much debris as the destruction
// manager keeps (100 pieces, pushed by the wind and colliding), the walls out, the camera
// shaking, with tracing off as in play. Well under 16.7 ms is the goal. And one simulated hour
// of the screen with the button pressed every 31 s (a blast as soon as the last one lets it),
// with the heap allocations per frame of its second half (every target model blown up before).
#include <benchmark/benchmark.h>

#include <string>

#include "alloc_counter.h"
#include "app/components.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "nuke/myNukeScript.h"
#include "platform/destruction.h"

namespace {

constexpr std::int64_t kFrameNs = 1000000000 / 60;

/// The nuke screen loaded and its component; none, the benchmark skipped with the reason, when
/// it cannot be opened.
rd::myNukeScript* openNukeScreen(rd::Engine& engine, benchmark::State& state) {
    registerGameComponents(engine.registry());
    std::string err = engine.loadContent();
    if (err.empty()) err = engine.loadNow("Nuke");
    auto* screen = err.empty() ? engine.findComponent<rd::myNukeScript>() : nullptr;
    if (!screen) state.SkipWithError(err.empty() ? "no nuke screen" : err.c_str());
    return screen;
}

rd::EngineOptions nukeOptions() {
    rd::EngineOptions o;
    o.contentDir = RANGEDAY_CONTENT_DIR;
    o.seed = 1;
    return o;
}

void BM_NukeBlastFrameWithMostDebris(benchmark::State& state) {
    rd::Engine engine(nukeOptions());
    auto* screen = openNukeScreen(engine, state);
    if (!screen) return;
    engine.runFrame(0);
    screen->NukeButtonPressed();
    // Up to where the shock wall has broken the house and the wind blows.
    while (engine.time().gameSeconds() < 16.6) engine.runFrame(kFrameNs);
    rd::DestructionManager* manager = rd::DestructionManager::instance;
    rd::Template* house = engine.activeScene()->findTemplate("House");
    for (int i = 0; manager && house && manager->debrisCount() < 100 && i < 10; ++i) {
        rd::GameObject* copy = engine.instantiate(*house, {static_cast<float>(i * 10 - 40), 0.0f, 60.0f}, rd::Quat::identity());
        if (auto* d = copy->getComponent<rd::Destructible>()) d->breakApart({0.0f, 800.0f, -1500.0f});
    }
    if (!manager || manager->debrisCount() < 100) {
        state.SkipWithError("the blast made less debris than the limit");
        return;
    }
    for (auto _ : state) engine.runFrame(kFrameNs);
    state.counters["debris"] = static_cast<double>(manager->debrisCount());
    state.counters["resting"] = static_cast<double>(manager->restingCount());
}
// Ten seconds of the blast: long enough to measure, short of its end (which clears the debris).
BENCHMARK(BM_NukeBlastFrameWithMostDebris)->Iterations(600)->Unit(benchmark::kMicrosecond);

void BM_NukeHourHeadless(benchmark::State& state) {
    constexpr int kFrames = 60 * 60 * 60;
    constexpr int kPressEvery = 31 * 60;
    bench::AllocCount second;
    for (auto _ : state) {
        rd::Engine engine(nukeOptions());
        auto* screen = openNukeScreen(engine, state);
        if (!screen) return;
        engine.runFrame(0);
        for (int f = 1; f < kFrames; ++f) {
            if (f == kFrames / 2) bench::startCounting();
            if (f % kPressEvery == 30) screen->NukeButtonPressed();
            engine.runFrame(kFrameNs);
        }
        second = bench::stopCounting();
    }
    state.counters["allocs_per_frame"] = static_cast<double>(second.allocations) / static_cast<double>(kFrames / 2);
}
BENCHMARK(BM_NukeHourHeadless)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
