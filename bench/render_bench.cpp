// The off-screen (software) picture of a weapon screen with shells in flight: what drawing
// costs the front end, to compare with a 60 Hz frame (16.7 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "app/components.h"
#include "desktop/offscreen.h"
#include "engine/engine.h"
#include "engine/scene.h"

namespace {

void BM_DrawWeaponScreenWithShells(benchmark::State& state) {
    rd::EngineOptions o;
    o.contentDir = RANGEDAY_CONTENT_DIR;
    o.seed = 1;
    rd::Engine engine(o);
    registerGameComponents(engine.registry());
    std::string err = engine.loadContent();
    if (err.empty()) err = engine.loadNow("AK47");
    rd::Template* shell = err.empty() ? engine.activeScene()->findTemplate("Shell") : nullptr;
    if (!shell) {
        state.SkipWithError(err.empty() ? "no Shell template" : err.c_str());
        return;
    }
    // Shells spread over the view, each turned its own way.
    const auto count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        const float f = static_cast<float>(i) / static_cast<float>(count);
        engine.instantiate(*shell, {0.0f, 1.0f - 2.0f * f, -0.4f + 1.2f * static_cast<float>((i * 37) % 100) / 100.0f},
                           rd::Quat::euler({0.0f, 0.0f, 360.0f * f}));
    }
    engine.runFrame(0);
    rd::OffscreenView view(engine, 450, 800);
    if (!view.ok()) {
        state.SkipWithError("no off-screen renderer");
        return;
    }
    view.draw();  // the artwork is rasterised once, on the first picture
    for (auto _ : state) view.draw();
    state.SetLabel(std::to_string(count) + " shells, 450x800");
}
BENCHMARK(BM_DrawWeaponScreenWithShells)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
