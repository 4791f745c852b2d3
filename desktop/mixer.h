// The desktop's sound: plays what the game's audio sources ask for, mixed on SDL's audio thread.
//
// Each source has at most one main voice (play(), looping or not) plus any number of one-shots.
// Voices are placed left to right by their object's x position; the mix then goes through the
// range's acoustic (early reflections off the ground and a wall downrange, and a decaying tail,
// each side its own), a DC filter and a soft limiter that bends peaks rather than flattening
// them.
// Samples are made once per clip (from its recipe, or its WAV file) and kept for the mixer's
// life, so the audio thread never makes or frees sample buffers.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace rd {

class Mixer final : public AudioOutput {
public:
    static constexpr int kDefaultRate = 48000;
    /// Beyond this many voices the oldest one-shot is dropped for a new one.
    static constexpr std::size_t kMaxVoices = 128;

    /// `soundDir`: where sound files are looked up: "<clip name>.wav" first, then the clip's
    /// `file` (relative to it). Empty: recipes only.
    /// `seed` starts the mixer's own random stream, which picks one of a shot's takes each time
    /// it plays (the game's own draws never see it).
    explicit Mixer(std::filesystem::path soundDir = {}, int sampleRate = kDefaultRate,
                   std::uint64_t seed = 1);
    /// Closes the device. The mixer must outlive the engine it is attached to (or be detached
    /// first): sources stop themselves through it when they go away.
    ~Mixer() override;
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    /// Opens the default output device (float32 stereo at the mixer's rate) and starts calling
    /// render() from SDL's audio thread. Returns false, leaving the mixer usable for render(),
    /// when no device can be opened. True at once if already open.
    bool open();
    /// Stops the audio thread and closes the device; harmless when not open.
    void close();
    bool isOpen() const { return device_ != 0; }
    int sampleRate() const { return rate_; }

    // AudioOutput. Called from the game's thread; `source` is only a key and is never read
    // outside these calls.
    /// A main voice (oneShot false) replaces the source's previous one; a one-shot is added.
    /// `volume` is the final volume; the voice keeps volume / source.volume as its own scale so
    /// later volume changes of the source apply to it.
    void start(const AudioSource& source, const AudioClip& clip, float volume, bool loop,
               bool oneShot) override;
    /// Silences every voice of the source at once.
    void stop(const AudioSource& source) override;
    /// Re-reads the source's pitch and volume for all its voices.
    void update(const AudioSource& source) override;

    /// Mixes `frames` frames into `out` as interleaved stereo float (frames * 2 values),
    /// overwriting it. Voices advance by their pitch; finished ones go away. The limiter keeps
    /// every value within (-1, 1). Works with or without an open device.
    void render(float* out, int frames);

    /// How much of the range's acoustic is heard, 0 to 1 (default 1). At 0 the output is dry:
    /// the voices' mix as it is, only limited (no reflections, tail or DC filter).
    void setAcoustic(float amount);
    float acoustic() const;
    /// Where a voice at world x sits between the speakers, -1 (left) to 1 (right).
    static float panFor(float x);

    /// Voices sounding now (main and one-shots), for tests and diagnostics.
    std::size_t voiceCount() const;
    /// The samples the mixer plays for take `take` of `clip` at its rate (made and cached on
    /// first use). A sound file replacing the clip serves every take.
    std::shared_ptr<const std::vector<float>> samplesFor(const AudioClip& clip, int take = 0);

private:
    struct Voice {
        const AudioSource* source = nullptr;
        std::shared_ptr<const std::vector<float>> samples;
        double position = 0.0;  // in samples of the clip, fractional while pitched
        double step = 1.0;      // samples per output frame: the pitch
        float scale = 1.0f;     // the voice's share of the source volume
        float gain = 1.0f;      // scale * source volume
        float left = 1.0f;      // the voice's place between the speakers
        float right = 1.0f;
        bool loop = false;
        bool oneShot = false;
    };

    static void SDLCALL callback(void* self, Uint8* stream, int len);
    std::vector<float> load(const AudioClip& clip, int take) const;
    int nextTake(int takes);

    std::filesystem::path soundDir_;
    int rate_;
    SDL_AudioDeviceID device_ = 0;
    bool ownsAudioSubsystem_ = false;

    std::mutex cacheMutex_;  // the clip cache; never taken by the audio thread
    std::map<std::string, std::shared_ptr<const std::vector<float>>> cache_;

    mutable std::mutex mutex_;  // voices and limiter state, shared with the audio thread
    std::vector<Voice> voices_;
    float limiterEnvelope_ = 0.0f;

    // The range's acoustic, sized once: the audio thread never allocates.
    struct Delay {
        std::vector<float> line;
        std::size_t at = 0;
        float damped = 0.0f;  // a comb's low-passed feedback
    };
    void applyAcoustic(float* out, std::size_t frames, float amount);
    float acoustic_ = 1.0f;
    Delay history_;            // the dry mix, for the early reflections
    Delay combs_[2][4];        // the tail, per side
    Delay allpasses_[2][2];
    float dcIn_[2] = {0.0f, 0.0f};
    float dcOut_[2] = {0.0f, 0.0f};
    std::uint64_t takeState_;  // only the game's thread draws from it
};

}  // namespace rd
