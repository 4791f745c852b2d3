// The game's own cost per frame: a weapon screen under held fire (shots, shells in the pool,
// physics, routines, the read-out), with tracing off as in play, and a scene load.
#include <benchmark/benchmark.h>

#include <string>

#include "app/components.h"
#include "engine/engine.h"

namespace {

constexpr std::int64_t kFrameNs = 1000000000 / 60;

bool start(rd::Engine& engine, const std::string& scene, benchmark::State& state) {
    registerGameComponents(engine.registry());
    std::string err = engine.loadContent();
    if (err.empty()) err = engine.loadNow(scene);
    if (!err.empty()) state.SkipWithError(err.c_str());
    return err.empty();
}

rd::EngineOptions options() {
    rd::EngineOptions o;
    o.contentDir = RANGEDAY_CONTENT_DIR;
    o.seed = 1;
    return o;
}

void BM_FrameUnderHeldFire(benchmark::State& state) {
    const std::string scene = state.range(0) == 0 ? "AK47" : "Minigun";
    rd::Engine engine(options());
    if (!start(engine, scene, state)) return;
    engine.input().setButton("Fire1", true);
    for (auto _ : state) engine.runFrame(kFrameNs);
    state.SetLabel(scene);
}
BENCHMARK(BM_FrameUnderHeldFire)->Arg(0)->Arg(1);

void BM_LoadWeaponScene(benchmark::State& state) {
    rd::Engine engine(options());
    if (!start(engine, "AK47", state)) return;
    for (auto _ : state) {
        const std::string err = engine.loadNow("AK47");
        if (!err.empty()) state.SkipWithError(err.c_str());
    }
}
BENCHMARK(BM_LoadWeaponScene)->Unit(benchmark::kMicrosecond);

}  // namespace
