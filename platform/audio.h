// Audio: sound clips (assets) and audio sources (components).
//
// A source plays one clip at a time with play() and any number of one-shots on top; stop()
// silences both. Pitch and volume apply to everything the source is playing. Sources play in
// real time: the time scale does not slow them (the game lowers pitch itself for slow motion).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/framework.h"

namespace rd {

class Trace;

/// A sound asset: its length and how the mixer makes it (a synthesis recipe or a file).
struct AudioClip {
    std::string name;
    float length = 0.5f;                  // seconds at pitch 1
    std::string synth;                    // recipe kind: "gunshot", "click", "reload", ...
    std::map<std::string, float> params;  // recipe parameters
    std::string file;                     // a WAV file that replaces the recipe, if present
};

class AudioSource;

/// What actually makes sound: the mixer (engine/audio/mixer.h); nothing in a headless run
/// without `--audio`.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void start(const AudioSource& source, const AudioClip& clip, float volume, bool loop,
                       bool oneShot) = 0;
    virtual void stop(const AudioSource& source) = 0;
    /// The source's pitch or volume changed; applies to what it is playing.
    virtual void update(const AudioSource& source) = 0;
};

class AudioSystem {
public:
    void attach(Trace* trace, AudioOutput* output) { trace_ = trace; output_ = output; }
    Trace* trace() const { return trace_; }
    AudioOutput* output() const { return output_; }
    /// Stops everything of a source that goes away.
    void forget(const AudioSource& source);

private:
    Trace* trace_ = nullptr;
    AudioOutput* output_ = nullptr;
};

class AudioSource : public Component {
public:
    static constexpr std::string_view kClassName = "AudioSource";
    static void describe(ClassBuilder<AudioSource>& c);

    AudioClip* clip = nullptr;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    bool playOnStart = false;

    void play();
    void stop();
    void playOneShot(AudioClip* oneShot, float volumeScale = 1.0f);
    /// Whether the clip started by play() is still sounding (one-shots do not count).
    bool isPlaying() const;

    void setPitch(float p);
    void setVolume(float v);
    void setClip(AudioClip* c) { clip = c; }
    void setLoop(bool on) { loop = on; }

    void onStart() override;
    void onDisable() override;
    void onDestroy() override;

private:
    std::int64_t playingUntilNs_ = -1;  // real time; INT64_MAX while looping
};

}  // namespace rd
