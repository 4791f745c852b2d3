// The mixer on a sound device: SDL's dummy driver pulls it from its audio thread, and without a
// driver nothing opens and the mixer still renders.
#include "desktop/sdl_audio.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/core/engine.h"

namespace {

/// Picks the audio driver for this test whatever the environment says; undone afterwards.
class MixerDevice : public ::testing::Test {
protected:
    void useDriver(const char* name) {
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, name, SDL_HINT_OVERRIDE);
    }
    void TearDown() override { SDL_ResetHint(SDL_HINT_AUDIODRIVER); }
};

TEST_F(MixerDevice, OpensOnTheDummyDriverAndFailsQuietlyWithoutOne) {
    useDriver("dummy");
    {
        rd::Mixer mixer;
        rd::SdlAudio speakers(mixer);
        ASSERT_TRUE(speakers.open());
        EXPECT_TRUE(speakers.open()) << "already open";
        rd::AudioClip clip;
        clip.name = "shot";
        clip.synth = "gunshot";
        clip.length = 0.2f;
        rd::Engine engine;
        engine.setBuildList({"T"});
        ASSERT_EQ(engine.loadFromText("T", R"({"objects":[]})", "T.json"), "");
        engine.setAudioOutput(&mixer);
        rd::AudioSource* src = engine.createObject("S")->addComponent<rd::AudioSource>();
        src->playOneShot(&clip);  // while the audio thread mixes
        src->stop();
        engine.setAudioOutput(nullptr);
        speakers.close();
        EXPECT_FALSE(speakers.isOpen());
        EXPECT_TRUE(speakers.open()) << "opens again after close";
    }  // and the destructor closes it

    useDriver("no-such-driver");
    rd::Mixer mixer;
    rd::SdlAudio speakers(mixer);
    EXPECT_FALSE(speakers.open());
    EXPECT_FALSE(speakers.isOpen());
    std::vector<float> out(64, 1.0f);
    mixer.render(out.data(), 32);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return x == 0.0f; }))
        << "still renders, silence";
}

}  // namespace
