// The mixer shared between the game's thread and SDL's audio thread, on the dummy driver: the game
// keeps starting, changing and stopping voices while the audio thread mixes and retires them, and
// while the file thread reads the sound folder.
// Run under ThreadSanitizer (`make tsan`), an access to the voices or the files outside the lock
// is a finding.
#include <SDL.h>
#include <gtest/gtest.h>

#include <thread>

#include "desktop/sdl_audio.h"
#include "engine/audio/mixer.h"
#include "engine/audio/wav_fixture.h"
#include "engine/core/engine.h"

namespace {

class MixerThreads : public ::testing::Test {
protected:
    void SetUp() override { SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE); }
    void TearDown() override { SDL_ResetHint(SDL_HINT_AUDIODRIVER); }
};

TEST_F(MixerThreads, GameThreadChangesVoicesWhileTheAudioThreadMixes) {
    rd::Mixer mixer;
    rd::SdlAudio speakers(mixer);
    ASSERT_TRUE(speakers.open());
    rd::AudioClip blip;
    blip.name = "blip";
    blip.synth = "click";
    blip.length = 0.002f;  // a hundred samples: gone after the audio thread's next block
    rd::AudioClip hum;
    hum.name = "hum";
    hum.synth = "servo";
    hum.length = 0.1f;
    {
        rd::Engine engine;
        engine.setBuildList({"T"});
        ASSERT_EQ(engine.loadFromText("T", R"({"objects":[]})", "T.json"), "");
        engine.setAudioOutput(&mixer);
        rd::AudioSource* loop = engine.createObject("Loop")->addComponent<rd::AudioSource>();
        loop->clip = &hum;
        loop->loop = true;
        loop->play();
        rd::AudioSource* shots = engine.createObject("Shots")->addComponent<rd::AudioSource>();

        // Each round waits for the audio thread to retire the one-shot, so every round overlaps
        // at least one mixed block; the game thread keeps changing the loop meanwhile.
        constexpr int kRounds = 12;
        constexpr long kMaxSpins = 200'000'000;  // only against a dead audio thread
        for (int round = 0; round < kRounds; ++round) {
            shots->playOneShot(&blip);
            long spins = 0;
            while (mixer.voiceCount() > 1 && spins < kMaxSpins) {
                loop->pitch = 0.5f + static_cast<float>(spins % 100) / 100.0f;
                loop->setVolume(static_cast<float>(spins % 10) / 10.0f);
                ++spins;
                std::this_thread::yield();
            }
            ASSERT_LT(spins, kMaxSpins) << "round " << round << ": the audio thread never mixed the one-shot";
        }
        loop->stop();  // fades out on the audio thread, then goes
        long spins = 0;
        while (mixer.voiceCount() > 0 && spins < kMaxSpins) {
            ++spins;
            std::this_thread::yield();
        }
        EXPECT_EQ(mixer.voiceCount(), 0u);
        engine.setAudioOutput(nullptr);
    }
    speakers.close();
}

TEST_F(MixerThreads, SoundFilesAreReadWhileTheGameFiresAndTheAudioThreadMixes) {
    const rd::test::SoundFolder folder;
    folder.write(folder.sounds() / "shot.wav", rd::test::Wav{}.bytes());
    folder.write(folder.sounds() / "dud.wav", rd::test::Wav{.channels = 9}.bytes());
    folder.write(folder.sounds() / "long.wav", rd::test::Wav{.rate = 96000, .seconds = 5}.bytes());
    rd::AudioClip shot;
    shot.name = "shot";
    shot.synth = "click";
    shot.length = 0.002f;
    rd::AudioClip dud = shot;
    dud.name = "dud";
    const std::size_t fileSamples = rd::Mixer::kDefaultRate / 4;

    rd::test::Lines lines;
    rd::Mixer mixer(folder.sounds(), rd::Mixer::kDefaultRate, 1, lines.sink());
    rd::SdlAudio speakers(mixer);
    ASSERT_TRUE(speakers.open());
    {
        rd::Engine engine;
        engine.setBuildList({"T"});
        ASSERT_EQ(engine.loadFromText("T", R"({"objects":[]})", "T.json"), "");
        engine.setAudioOutput(&mixer);
        rd::AudioSource* gun = engine.createObject("Gun")->addComponent<rd::AudioSource>();
        // The game fires the recipe until the file's take is ready, and never waits for it
        // (without threads the first shot reads both files).
        constexpr long kMaxShots = 200'000'000;  // only against a dead file thread
        long shots = 0;
        do {
            gun->playOneShot(&shot);
            gun->playOneShot(&dud);
            ++shots;
            std::this_thread::yield();
        } while (mixer.samplesFor(shot)->size() != fileSamples && shots < kMaxShots);
        ASSERT_LT(shots, kMaxShots) << "the file was never read";
        gun->playOneShot(&shot);
        gun->stop();
        engine.setAudioOutput(nullptr);
    }
    mixer.finishLoading();
    ASSERT_EQ(lines.seen.size(), 1u);
    EXPECT_NE(lines.seen[0].find("dud.wav"), std::string::npos) << lines.seen[0];
    speakers.close();

    // Going away while a file is still being read stops the reading, and reports nothing.
    rd::test::Lines none;
    {
        rd::Mixer leaving(folder.sounds(), rd::Mixer::kDefaultRate, 1, none.sink());
        rd::AudioClip big = shot;
        big.name = "long";
        leaving.samplesFor(big);
    }
    EXPECT_TRUE(none.seen.empty());
}

}  // namespace
