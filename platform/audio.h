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
class Engine;

/// Where a voice is heard from: between the speakers, and how much of it the distance leaves.
struct SoundPlace {
    float pan = 0.0f;   // -1 (left) to 1 (right)
    float gain = 1.0f;  // 1 near the listener, less far away
    bool operator==(const SoundPlace&) const = default;
};

/// How a voice starts: where, whether it moves with its source, and how much later than the
/// next frames mixed (a clip key that falls between two frames).
struct VoiceStart {
    SoundPlace place;
    bool followsSource = true;
    double delaySeconds = 0.0;
};

/// What actually makes sound: the mixer (engine/audio/mixer.h); nothing in a headless run
/// without `--audio`.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    virtual void start(const AudioSource& source, const AudioClip& clip, float volume, bool loop,
                       bool oneShot, const VoiceStart& at) = 0;
    virtual void stop(const AudioSource& source) = 0;
    /// The source's pitch or volume changed; applies to what it is playing.
    virtual void update(const AudioSource& source) = 0;
    /// The source moved: the voices that follow it glide to `place`.
    virtual void move(const AudioSource& source, SoundPlace place) = 0;
};

class AudioSystem {
public:
    void attach(Trace* trace, AudioOutput* output) { trace_ = trace; output_ = output; }
    Trace* trace() const { return trace_; }
    AudioOutput* output() const { return output_; }
    /// Stops everything of a source that goes away.
    void forget(const AudioSource& source);

    /// Where a sound at world `position` is heard, from the camera that draws the scene: the
    /// side view's listener sits in front of the screen's middle, as far from it as the view is
    /// high, so a sound pans by where it is drawn and fades once it is well off the screen; a
    /// perspective camera hears from its eye. Without a camera the listener faces the origin.
    SoundPlace placeOf(const Engine& engine, Vec3 position) const;
    /// Once a frame, when the game has moved its objects: every source still sounding moves its
    /// voices to where it is now (a rocket in flight).
    void follow(const Engine& engine);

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
    /// A one-shot heard from `where` (a moving part) rather than from the source, starting
    /// `delaySeconds` of real time after the next frames mixed.
    void playOneShotAt(AudioClip* oneShot, float volumeScale, Vec3 where, double delaySeconds);
    /// Whether the clip started by play() is still sounding (one-shots do not count).
    bool isPlaying() const;

    void setPitch(float p);
    void setVolume(float v);
    void setClip(AudioClip* c) { clip = c; }
    void setLoop(bool on) { loop = on; }

    void onStart() override;
    void onDisable() override;
    void onDestroy() override;

    /// Engine side (AudioSystem::follow): whether anything of this source may still sound, and
    /// the place its voices were last given.
    bool sounding() const;
    SoundPlace& lastPlace() { return lastPlace_; }

private:
    void started(const AudioClip& clip, bool looping);

    std::int64_t playingUntilNs_ = -1;  // real time; INT64_MAX while looping
    std::int64_t soundingUntilNs_ = -1;  // the same for everything it plays, one-shots included
    SoundPlace lastPlace_;
};

}  // namespace rd
