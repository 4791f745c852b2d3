// The pictures of a weapon screen with shells in flight: what the core's walk into a draw list
// costs per object on screen, what the list's flat form costs, and what the off-screen (software)
// front end costs to execute it, to compare with a 60 Hz frame (16.7 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/components.h"
#include "desktop/offscreen.h"
#include "desktop/renderer.h"
#include "engine/draw/draw_list.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/draw/scene_draw.h"

namespace {

/// Glyphs of a fixed width: the walk without a font.
class FixedMeasure : public rd::TextMeasure {
public:
    float width(std::string_view text, int pixelHeight) override {
        return static_cast<float>(text.size()) * static_cast<float>(pixelHeight) * 0.6f;
    }
    float lineHeight(std::string_view, int pixelHeight) override {
        return static_cast<float>(pixelHeight) * 1.2f;
    }
};

/// The AK47 screen with as many shells as the benchmark's argument spread over the view, each
/// turned its own way; empty, the benchmark skipped with the reason, when it cannot be set up.
std::unique_ptr<rd::Engine> weaponScreen(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    rd::EngineOptions o;
    o.contentDir = RANGEDAY_CONTENT_DIR;
    o.seed = 1;
    auto engine = std::make_unique<rd::Engine>(o);
    registerGameComponents(engine->registry());
    std::string err = engine->loadContent();
    if (err.empty()) err = engine->loadNow("AK47");
    rd::Template* shell = err.empty() ? engine->activeScene()->findTemplate("Shell") : nullptr;
    if (!shell) {
        state.SkipWithError(err.empty() ? "no Shell template" : err.c_str());
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(count);
        engine->instantiate(
            *shell,
            {0.0f, 1.0f - 2.0f * f, -0.4f + 1.2f * static_cast<float>((i * 37) % 100) / 100.0f},
            rd::Quat::euler({0.0f, 0.0f, 360.0f * f}));
    }
    engine->runFrame(0);
    return engine;
}

std::size_t objectsOf(rd::Engine& engine) {
    return engine.activeScene()->objects().size() + engine.persistentScene().objects().size();
}

void BM_WalkWeaponScreenWithShells(benchmark::State& state) {
    auto engine = weaponScreen(state);
    if (!engine) return;
    FixedMeasure measure;
    rd::SceneDraw walk(*engine, measure);
    walk.build(450, 800);  // the lists' storage grows once
    for (auto _ : state) benchmark::DoNotOptimize(walk.build(450, 800).commands.data());
    const auto objects = static_cast<double>(objectsOf(*engine));
    state.counters["objects"] = objects;
    state.counters["commands"] = static_cast<double>(walk.list().commands.size());
    state.counters["per_object"] = benchmark::Counter(
        objects, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WalkWeaponScreenWithShells)
    ->Arg(0)
    ->Arg(200)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);

void BM_SerialiseWeaponScreenWithShells(benchmark::State& state) {
    auto engine = weaponScreen(state);
    if (!engine) return;
    FixedMeasure measure;
    rd::SceneDraw walk(*engine, measure);
    const rd::DrawList& list = walk.build(450, 800);
    std::vector<std::uint8_t> bytes;
    rd::serialise(list, bytes);
    for (auto _ : state) {
        rd::serialise(list, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_SerialiseWeaponScreenWithShells)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_DrawWeaponScreenWithShells(benchmark::State& state) {
    auto engine = weaponScreen(state);
    if (!engine) return;
    rd::OffscreenView view(*engine, 450, 800);
    if (!view.ok()) {
        state.SkipWithError("no off-screen renderer");
        return;
    }
    view.draw();  // the artwork is rasterised once, on the first picture
    for (auto _ : state) view.draw();
    state.SetLabel(std::to_string(state.range(0)) +
                   " shells, 450x800, walk and software execution");
}
BENCHMARK(BM_DrawWeaponScreenWithShells)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
