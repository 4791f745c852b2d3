// The game's sound: plays what the audio sources ask for, mixed into whatever pulls the frames
// (SDL's audio thread in the window, the headless capture, the browser's audio worklet).
//
// Each source has at most one main voice (play(), looping or not) plus any number of one-shots.
// Voices are placed where the game says they are heard from (platform/audio.h: SoundPlace) and
// glide when their source moves; the mix then goes through the range's acoustic (early
// reflections off the ground and a wall downrange, and a decaying tail, each side its own), a DC
// filter and a soft limiter that bends peaks rather than flattening them.
// Samples are made once per clip (from its recipe, or its WAV file) and kept for the mixer's
// life, so render() never makes or frees sample buffers.
// Sound files are read on a thread of their own, never during a frame: a clip whose file is not
// decoded yet plays its recipe meanwhile, and a file that breaks a limit of sound_file.h is
// refused with one line and the recipe plays for good. Built without threads
// (RANGEDAY_NO_THREADS) a file is read on the calling thread when its clip is first asked for,
// so it plays from the first time.
//
// render() may run on a thread of its own (a device's) while the game's thread starts and stops
// voices: what they share is under a lock that render() and the calls below each hold only for
// their own short work. On a platform without threads (WebAssembly) render() is called on the
// game's thread and the lock is nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#if defined(__STDCPP_THREADS__)
#include <mutex>
#endif
#if !RANGEDAY_NO_THREADS
#include <condition_variable>
#include <deque>
#include <thread>
#endif

#include "platform/audio.h"

namespace rd {

class Mixer final : public AudioOutput {
public:
    static constexpr int kDefaultRate = 48000;
    /// Beyond this many voices the oldest one-shot is dropped for a new one.
    static constexpr std::size_t kMaxVoices = 128;
    /// How long a stopped voice takes to fall silent and a loop to come in: short enough to
    /// sound at once, long enough not to click.
    static constexpr double kFadeSeconds = 0.005;
    /// Whether sound files are read on a thread of the mixer's own (else when first asked for).
#if RANGEDAY_NO_THREADS
    static constexpr bool kReadsFilesAside = false;
#else
    static constexpr bool kReadsFilesAside = true;
#endif

    /// Where a refused sound file is told: one line, without the program's name. Called on the
    /// thread that reads the files (the caller's without threads).
    using Report = std::function<void(const std::string& line)>;

    /// `soundDir`: where sound files are looked up: "<clip name>.wav" first, then the clip's
    /// `file` (relative to it). Empty: recipes only, and no thread for files.
    /// `sampleRate`: the rate render() makes, set once (the browser's is 44100 or 48000 Hz);
    /// recipes, files, fades and the range's acoustic all follow it.
    /// `seed` starts the mixer's own random stream, which picks one of a shot's takes each time
    /// it plays, never the take the clip played last (the game's own draws never see it).
    /// `report`: where refused files are told; empty: standard error, after "rangeday: ".
    explicit Mixer(std::string soundDir = {}, int sampleRate = kDefaultRate, std::uint64_t seed = 1,
                   Report report = {});
    /// Stops reading files (a file half read is dropped). The mixer must outlive the engine it
    /// is attached to (or be detached first): sources stop themselves through it when they go
    /// away; and whatever pulls its frames must have stopped.
    ~Mixer() override;
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    int sampleRate() const { return rate_; }

    // AudioOutput. Called from the game's thread; `source` is only a key and is never read
    // outside these calls.
    /// A main voice (oneShot false) replaces the source's previous one, which fades out; a
    /// one-shot is added. A looping voice fades in over kFadeSeconds (a one-shot starts at its
    /// own attack). `volume` is the final volume; the voice keeps volume / source.volume as its
    /// own scale so later volume changes of the source apply to it. `at` places the voice, and
    /// may hold it back a little (whole frames at the mixer's rate, from the next render()).
    void start(const AudioSource& source, const AudioClip& clip, float volume, bool loop,
               bool oneShot, const VoiceStart& at) override;
    /// Fades every voice of the source out over kFadeSeconds; they are gone after that.
    void stop(const AudioSource& source) override;
    /// Re-reads the source's pitch and volume for all its voices.
    void update(const AudioSource& source) override;
    /// The voices that follow the source glide to `place` over kGlideSeconds.
    void move(const AudioSource& source, SoundPlace place) override;
    /// How long a moving voice takes to reach its new place: under a frame, so it keeps up, and
    /// long enough that the step of a frame's move is not heard.
    static constexpr double kGlideSeconds = 0.01;

    /// The pull call: mixes the next `frames` frames at sampleRate() into `out` as interleaved
    /// stereo float (frames * 2 values, left first), overwriting it. Voices advance by their
    /// pitch; finished ones go away. The limiter keeps every value within (-1, 1). Allocates
    /// nothing; blocks of any size give the same samples.
    void render(float* out, int frames);

    /// How much of the range's acoustic is heard, 0 to 1 (default 1). At 0 the output is dry:
    /// the voices' mix as it is, only limited (no reflections, tail or DC filter).
    void setAcoustic(float amount);
    float acoustic() const;
    /// Each speaker's gain for `pan`: constant power, 1 on both sides in the middle.
    static void gainsFor(float pan, float& left, float& right);

    /// Voices sounding now (main and one-shots), for tests and diagnostics.
    std::size_t voiceCount() const;
    /// The samples the mixer plays for take `take` of `clip` at its rate (made and cached on
    /// first use). A sound file replacing the clip serves every take once it is decoded; the
    /// first call asks for it, and until then the recipe's take is given (without threads the
    /// first call reads it).
    std::shared_ptr<const std::vector<float>> samplesFor(const AudioClip& clip, int take = 0);
    /// Waits until every sound file asked for so far is decoded or refused. For tests and
    /// tools: the game never waits for a file. Without threads they are already.
    void finishLoading();

private:
#if defined(__STDCPP_THREADS__)
    using Lock = std::mutex;
#else
    struct Lock {
        void lock() {}
        void unlock() {}
    };
#endif
    /// Holds a lock for its scope (std::lock_guard is missing where there are no threads).
    class Hold {
    public:
        explicit Hold(Lock& lock) : lock_(lock) { lock_.lock(); }
        ~Hold() { lock_.unlock(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        Lock& lock_;
    };

    struct Voice {
        const AudioSource* source = nullptr;
        std::shared_ptr<const std::vector<float>> samples;
        double position = 0.0;  // in samples of the clip, fractional while pitched
        double step = 1.0;      // samples per output frame: the pitch
        float scale = 1.0f;     // the voice's share of the source volume
        float gain = 1.0f;      // scale * source volume
        float left = 1.0f;      // the voice's place between the speakers, its distance included
        float right = 1.0f;
        float leftStep = 0.0f;  // per frame while it glides to a new place
        float rightStep = 0.0f;
        float toLeft = 1.0f;  // the new place
        float toRight = 1.0f;
        int glide = 0;           // frames of gliding left
        std::int64_t delay = 0;  // frames of silence before it begins
        bool follows = true;     // moves with its source
        bool loop = false;
        bool oneShot = false;
        float fade = 1.0f;      // the fade's gain now
        float fadeStep = 0.0f;  // per frame: up while coming in, down while going (then removed)
    };

    /// The clip's decoded file, if one replaces it and is ready; asks for it on first sight.
    std::shared_ptr<const std::vector<float>> fileFor(const AudioClip& clip);
#if !RANGEDAY_NO_THREADS
    void decodeFiles();  // the file thread
#endif
    std::shared_ptr<const std::vector<float>> decodeFile(const std::string& name);
    int nextTake(int takes, int last);
    std::shared_ptr<const std::vector<float>> takeSamples(const AudioClip& clip, std::string key,
                                                          int take);
    void fadeOut(Voice& v) const;

    std::string soundDir_;
    int rate_;
    Report report_;

    Lock cacheMutex_;  // the clip cache; never taken by render()
    std::map<std::string, std::shared_ptr<const std::vector<float>>> cache_;

    mutable Lock mutex_;  // voices and limiter state, shared with render()
    std::vector<Voice> voices_;
    float limiterEnvelope_ = 0.0f;

    // The range's acoustic, sized once: render() never allocates.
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
    std::map<std::string, int> lastTakes_;  // by clip (cache key); the game's thread only
    float fadeStep_;           // 1 / the fade's length in frames
    int glideFrames_;

    // Sound files, by their name in the folder: asked for by the game's thread, read by the file
    // thread. A file with no entry has not been asked for; one not done is queued or being read.
    struct SoundFile {
        bool done = false;
        std::shared_ptr<const std::vector<float>> samples;  // null: none, or refused
    };
    std::map<std::string, SoundFile> files_;
    std::atomic<bool> stopping_{false};  // also read while a file is decoded, outside the lock
#if !RANGEDAY_NO_THREADS
    std::mutex filesMutex_;  // files_ and the queue, shared with the file thread
    std::condition_variable filesChanged_;
    std::deque<std::string> wanted_;
    bool decoding_ = false;
    std::thread decoder_;
#endif
};

}  // namespace rd
