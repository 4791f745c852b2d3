// The audio thread's cost: one device buffer (512 frames) with a busy range's worth of voices; and
// the file thread's: reading the longest sound file taken.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <typeinfo>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/audio/sound_file.h"
#include "engine/core/engine.h"

namespace {

/// acoustic 0: dry mix and limiter only; 1: with the range's acoustic, as the game plays.
/// moving 1: every voice glides to a new place each buffer (all of them in flight at once, which
/// the game never has).
void BM_MixerRender32Voices(benchmark::State& state) {
    rd::Mixer mixer;
    mixer.setAcoustic(static_cast<float>(state.range(0)));
    const bool moving = state.range(1) != 0;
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

    std::vector<rd::AudioSource*> sources;
    for (rd::Component* c : *engine.liveOf(typeid(rd::AudioSource)))
        sources.push_back(static_cast<rd::AudioSource*>(c));
    std::vector<float> out(512 * 2, 0.0f);
    int buffer = 0;
    for (auto _ : state) {
        if (moving) {
            const float pan = 0.5f * std::sin(0.1f * static_cast<float>(++buffer));
            for (const rd::AudioSource* s : sources) mixer.move(*s, {pan, 0.8f});
        }
        mixer.render(out.data(), 512);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 512);
    engine.setAudioOutput(nullptr);
}
BENCHMARK(BM_MixerRender32Voices)
    ->ArgNames({"acoustic", "moving"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1});

/// 30 s of 16-bit stereo at the file's rate (range 0), read, mixed down and resampled to 48 kHz.
void BM_MixerReadsLongestSoundFile(benchmark::State& state) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("rangeday-bench-sounds-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        const std::uint32_t frames = rate * rd::kMaxSoundFileSeconds;
        std::string d;
        auto put = [&](std::uint32_t v, int n) {
            for (int k = 0; k < n; ++k) d += static_cast<char>((v >> (8 * k)) & 0xFF);
        };
        d += "RIFF";
        put(36 + frames * 4, 4);
        d += "WAVEfmt ";
        for (const std::uint32_t v : {16u, 1u | 2u << 16, rate, rate * 4, 4u | 16u << 16})
            put(v, 4);
        d += "data";
        put(frames * 4, 4);
        for (std::uint32_t i = 0; i < frames; ++i) {
            const auto x = static_cast<std::int16_t>(20000.0 * std::sin(0.07 * i));
            put(static_cast<std::uint16_t>(x), 2);
            put(static_cast<std::uint16_t>(x), 2);
        }
        std::ofstream(dir / "shot.wav", std::ios::binary) << d;
    }
    rd::AudioClip clip;
    clip.name = "shot";
    clip.synth = "click";
    clip.length = 0.01f;
    for (auto _ : state) {
        rd::Mixer mixer(dir);
        mixer.samplesFor(clip);
        mixer.finishLoading();
        if (mixer.samplesFor(clip)->size() < 48000u * 29)
            state.SkipWithError("the file was refused");
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_MixerReadsLongestSoundFile)
    ->ArgName("rate")
    ->Arg(44100)
    ->Arg(192000)
    ->UseRealTime()  // the work is on the mixer's file thread
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The bench target links no main of its own.
