// The audio thread's cost: one device buffer (512 frames) with a busy range's worth of voices.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "desktop/mixer.h"
#include "engine/engine.h"

namespace {

/// Range 0: dry mix and limiter only; range 1: with the range's acoustic, as the game plays.
void BM_MixerRender32Voices(benchmark::State& state) {
    rd::Mixer mixer;
    mixer.setAcoustic(static_cast<float>(state.range(0)));
    rd::Engine engine;
    engine.setBuildList({"T"});
    if (!engine.loadFromText("T", R"({"objects":[]})", "T.json").empty()) {
        state.SkipWithError("scene did not load");
        return;
    }
    engine.setAudioOutput(&mixer);

    rd::AudioClip shot;
    shot.name = "shot";
    shot.synth = "gunshot";
    shot.length = 0.45f;
    // Looping, and at assorted pitches, so every voice interpolates and none runs out mid-run.
    for (int i = 0; i < 32; ++i) {
        auto* src = engine.createObject("Gun" + std::to_string(i))->addComponent<rd::AudioSource>();
        src->clip = &shot;
        src->loop = true;
        src->volume = 0.3f;
        src->pitch = 0.8f + 0.013f * static_cast<float>(i);
        src->play();
    }

    std::vector<float> out(512 * 2, 0.0f);
    for (auto _ : state) {
        mixer.render(out.data(), 512);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 512);
    engine.setAudioOutput(nullptr);
}
BENCHMARK(BM_MixerRender32Voices)->ArgName("acoustic")->Arg(0)->Arg(1);

}  // namespace

// The bench target links no main of its own.
