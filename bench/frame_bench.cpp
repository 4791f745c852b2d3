// The game's own cost per frame on the weapon screens, each under its fire pattern: held fire
// for the automatic weapons, the flamethrower's burn and the rocket launcher, taps for the
// pistols. Reported per frame after a warm-up long enough for the pools to fill and a reload
// or two to pass: heap allocations (allocs_per_frame, bytes_per_frame), with the trace off as
// in play and with the trace written to a file as the headless runner does. Also one
// simulated hour of the Minigun under held fire, and a scene load.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "alloc_counter.h"
#include "app/components.h"
#include "engine/core/engine.h"

namespace {

constexpr std::int64_t kFrameNs = 1000000000 / 60;
constexpr int kWarmUpFrames = 60 * 30;
constexpr int kMeasuredFrames = 60 * 60;
constexpr int kTapEveryFrames = 15;
constexpr int kFireFinger = 0;

enum class Pattern { Held, Taps };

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

/// Feeds the fire pattern as the headless script would, then runs the frame.
class Shooter {
public:
    Shooter(rd::Engine& engine, Pattern pattern) : engine_(engine), pattern_(pattern) {
        if (pattern_ == Pattern::Held) {
            rd::Input& in = engine_.input();
            in.setButton("Fire1", true);
            in.touchDown(kFireFinger, -1.0f, -1.0f);  // off screen: away from every control
            in.setPointerDown();
        }
        // A pistol that empties with no shake to reload it is reloaded as its button would.
        reloader_ = engine_.findComponent("PistolScript");
    }

    void frame() {
        if (pattern_ == Pattern::Taps) {
            rd::Input& in = engine_.input();
            if (frame_ % kTapEveryFrames == 1) {
                in.touchUp(kFireFinger);
                in.setPointerUp();
            } else if (frame_ % kTapEveryFrames == 0) {
                in.touchDown(kFireFinger, -1.0f, -1.0f);
                in.setPointerDown();
            }
            if (reloader_ && frame_ % (kTapEveryFrames * 24) == kTapEveryFrames * 23) reloader_->call("DoReload");
        }
        engine_.runFrame(frame_ == 0 ? 0 : kFrameNs);
        ++frame_;
    }

private:
    rd::Engine& engine_;
    Pattern pattern_;
    rd::Component* reloader_ = nullptr;
    std::int64_t frame_ = 0;
};

void allocsPerFrame(benchmark::State& state, const char* scene, Pattern pattern, bool traced) {
    rd::Engine engine(options());
    const auto file = std::filesystem::temp_directory_path() / "rangeday-bench-trace.jsonl";
    std::ofstream out;
    if (traced) {
        out.open(file, std::ios::binary | std::ios::trunc);
        engine.trace().setSink(&out);
    }
    if (!start(engine, scene, state)) return;
    Shooter shooter(engine, pattern);
    for (int i = 0; i < kWarmUpFrames; ++i) shooter.frame();
    bench::startCounting();
    for (auto _ : state) shooter.frame();
    const bench::AllocCount n = bench::stopCounting();
    const double frames = static_cast<double>(state.iterations());
    state.counters["allocs_per_frame"] = static_cast<double>(n.allocations) / frames;
    state.counters["bytes_per_frame"] = static_cast<double>(n.bytes) / frames;
    engine.trace().setSink(nullptr);
    out.close();
    std::error_code ec;
    std::filesystem::remove(file, ec);
}

#define WEAPON_SCENE(name, scene, pattern)                                                       \
    BENCHMARK_CAPTURE(allocsPerFrame, name##_trace_off, scene, pattern, false)                   \
        ->Iterations(kMeasuredFrames)                                                            \
        ->Unit(benchmark::kMicrosecond);                                                         \
    BENCHMARK_CAPTURE(allocsPerFrame, name##_trace_file, scene, pattern, true)                   \
        ->Iterations(kMeasuredFrames)                                                            \
        ->Unit(benchmark::kMicrosecond)

// Every weapon screen in the build list, pistols tapped, the rest held.
WEAPON_SCENE(9MMwArms_taps, "9MMwArms", Pattern::Taps);
WEAPON_SCENE(CQ16_held, "CQ16", Pattern::Held);
WEAPON_SCENE(ShotGun_held, "ShotGun", Pattern::Held);
WEAPON_SCENE(SMG_held, "SMG", Pattern::Held);
WEAPON_SCENE(HMG_held, "HMG", Pattern::Held);
WEAPON_SCENE(Minigun_held, "Minigun", Pattern::Held);
WEAPON_SCENE(M64C_held, "M64C", Pattern::Held);
WEAPON_SCENE(Sniper_held, "Sniper", Pattern::Held);
WEAPON_SCENE(Revolver_taps, "Revolver", Pattern::Taps);
WEAPON_SCENE(AK47_held, "AK47", Pattern::Held);
WEAPON_SCENE(PDR_held, "PDR", Pattern::Held);
WEAPON_SCENE(40Cal_taps, "40Cal", Pattern::Taps);
WEAPON_SCENE(pistolMark23_taps, "pistolMark23", Pattern::Taps);
WEAPON_SCENE(SCRifle_held, "SCRifle", Pattern::Held);
WEAPON_SCENE(Carbine_held, "Carbine", Pattern::Held);
WEAPON_SCENE(Commando_held, "Commando", Pattern::Held);
WEAPON_SCENE(Thumper_held, "Thumper", Pattern::Held);
WEAPON_SCENE(12GaugeSG_held, "12GaugeSG", Pattern::Held);
WEAPON_SCENE(Flamethrower_burn, "Flamethrower", Pattern::Held);
WEAPON_SCENE(ClassicPistol_taps, "ClassicPistol", Pattern::Taps);

void BM_MinigunHourHeadless(benchmark::State& state) {
    for (auto _ : state) {
        rd::Engine engine(options());
        if (!start(engine, "Minigun", state)) return;
        Shooter shooter(engine, Pattern::Held);
        for (int i = 0; i < 60 * 60 * 60; ++i) shooter.frame();
    }
}
BENCHMARK(BM_MinigunHourHeadless)->Iterations(1)->Unit(benchmark::kMillisecond);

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
