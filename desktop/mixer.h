// The desktop's sound: plays what the game's audio sources ask for, mixed on SDL's audio thread.
//
// Each source has at most one main voice (play(), looping or not) plus any number of one-shots.
// Samples are made once per clip (from its recipe, or its WAV file) and kept for the mixer's
// life, so the audio thread never makes or frees sample buffers.
#pragma once

#include <SDL.h>

#include <cstddef>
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
    explicit Mixer(std::filesystem::path soundDir = {}, int sampleRate = kDefaultRate);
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

    /// Mixes `frames` frames into `out` as interleaved stereo float (frames * 2 values, both
    /// channels equal), overwriting it. Voices advance by their pitch; finished ones go away.
    /// A limiter with a soft knee keeps every value inside (-1, 1) without holding any flat.
    /// Works with or without an open device.
    void render(float* out, int frames);

    /// Voices sounding now (main and one-shots), for tests and diagnostics.
    std::size_t voiceCount() const;
    /// The samples the mixer plays for `clip` at its rate (made and cached on first use), with
    /// their DC offset taken out.
    std::shared_ptr<const std::vector<float>> samplesFor(const AudioClip& clip);

private:
    struct Voice {
        const AudioSource* source = nullptr;
        std::shared_ptr<const std::vector<float>> samples;
        double position = 0.0;  // in samples of the clip, fractional while pitched
        double step = 1.0;      // samples per output frame: the pitch
        float scale = 1.0f;     // the voice's share of the source volume
        float gain = 1.0f;      // scale * source volume
        bool loop = false;
        bool oneShot = false;
    };

    static void SDLCALL callback(void* self, Uint8* stream, int len);
    std::vector<float> load(const AudioClip& clip) const;

    std::filesystem::path soundDir_;
    int rate_;
    SDL_AudioDeviceID device_ = 0;
    bool ownsAudioSubsystem_ = false;

    std::mutex cacheMutex_;  // the clip cache; never taken by the audio thread
    std::map<std::string, std::shared_ptr<const std::vector<float>>> cache_;

    mutable std::mutex mutex_;  // voices and limiter state, shared with the audio thread
    std::vector<Voice> voices_;
    float limiterGain_ = 1.0f;
};

}  // namespace rd
