#include "desktop/mixer.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <system_error>
#include <utility>

#include "desktop/synth.h"

namespace rd {
namespace {

/// Louder than this the limiter turns the mix down; what still passes is bent by a soft knee
/// towards full scale, never flattened onto a ceiling.
constexpr float kLimiterCeiling = 0.8f;
/// How fast the limiter gives the gain back after a peak: slow enough not to pump on a burst.
constexpr double kLimiterReleaseSeconds = 0.15;
constexpr double kLimiterAttackSeconds = 0.001;
constexpr double kMinPitch = 0.01;
constexpr double kMaxPitch = 64.0;

double stepFor(float pitch) {
    if (!(pitch > 0.0f)) return kMinPitch;  // also NaN
    return std::clamp(static_cast<double>(pitch), kMinPitch, kMaxPitch);
}

float safeVolume(float v) {
    return v > 0.0f && std::isfinite(v) ? v : 0.0f;
}

/// Everything that decides a clip's samples: clips live in scenes, so the same address may later
/// hold another clip, and two scenes may define the same name differently.
std::string cacheKey(const AudioClip& clip) {
    std::string key = clip.name;
    key += '\x1f';
    key += clip.synth;
    key += '\x1f';
    key += std::to_string(std::bit_cast<std::uint32_t>(clip.length));
    key += '\x1f';
    key += clip.file;
    for (const auto& [k, v] : clip.params) {
        key += '\x1f';
        key += k;
        key += '=';
        key += std::to_string(std::bit_cast<std::uint32_t>(v));
    }
    return key;
}

/// A WAV file as mono float at `rate`; empty when it cannot be read or converted.
std::vector<float> loadWav(const std::filesystem::path& path, int rate) {
    SDL_AudioSpec format{};
    Uint8* data = nullptr;
    Uint32 bytes = 0;
    if (SDL_LoadWAV(path.c_str(), &format, &data, &bytes) == nullptr) return {};
    SDL_AudioCVT cvt{};
    const int built =
        SDL_BuildAudioCVT(&cvt, format.format, format.channels, format.freq, AUDIO_F32SYS, 1, rate);
    const int mult = std::max(1, cvt.len_mult);
    if (built < 0 || bytes > static_cast<Uint32>(INT_MAX / mult)) {
        SDL_FreeWAV(data);
        return {};
    }
    std::vector<Uint8> work(static_cast<std::size_t>(bytes) * static_cast<std::size_t>(mult));
    std::memcpy(work.data(), data, bytes);
    SDL_FreeWAV(data);
    std::size_t converted = bytes;
    if (built == 1) {
        cvt.buf = work.data();
        cvt.len = static_cast<int>(bytes);
        if (SDL_ConvertAudio(&cvt) != 0) return {};
        converted = static_cast<std::size_t>(cvt.len_cvt);
    }
    std::vector<float> out(converted / sizeof(float), 0.0f);
    std::memcpy(out.data(), work.data(), out.size() * sizeof(float));
    for (float& x : out) x = std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f;
    return out;
}

/// Above the knee the curve bends smoothly towards 1 with the slope it had below, rising all the
/// way (a hyperbola, not a tanh, which reaches 1.0 in float and would flatten a peak).
float softKnee(float x) {
    constexpr float knee = 0.8f;
    constexpr float room = 1.0f - knee;
    const float a = std::fabs(x);
    if (std::isnan(x)) return 0.0f;
    if (!(a > knee)) return x;
    if (std::isinf(a)) return std::copysign(1.0f - 1e-6f, x);
    const float d = a - knee;
    return std::copysign(knee + room * d / (d + room), x);
}

// The range: a ground bounce a few milliseconds after the sound, the wall downrange some 12 m
// away (its echo about 70 ms later), and a tail of comb and all-pass filters. Left and right
// take slightly different paths, which is what makes the sound wide.
constexpr double kEarlyTaps[2][3][2] = {
    {{0.0027, 0.45}, {0.071, 0.30}, {0.083, 0.16}},
    {{0.0033, 0.45}, {0.076, 0.28}, {0.090, 0.15}},
};
constexpr double kCombSeconds[4] = {0.0253, 0.0290, 0.0322, 0.0353};
constexpr double kAllpassSeconds[2] = {0.0126, 0.0100};
constexpr double kSpreadSeconds = 0.00052;
constexpr float kCombFeedback = 0.8f;
constexpr float kCombDamping = 0.35f;
constexpr float kEarlyLevel = 0.55f;
constexpr float kTailLevel = 0.05f;
/// The DC filter's corner: far below anything a weapon makes.
constexpr double kDcHz = 12.0;

std::size_t samplesOf(double seconds, int rate) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(seconds * rate)));
}

}  // namespace

float Mixer::panFor(float x) {
    if (!std::isfinite(x)) return 0.0f;
    // The weapon sits in the middle; its shells land a little to the side, where they fall.
    return std::clamp(0.4f * x, -0.8f, 0.8f);
}

void Mixer::setAcoustic(float amount) {
    const std::lock_guard lock(mutex_);
    acoustic_ = std::isfinite(amount) ? std::clamp(amount, 0.0f, 1.0f) : acoustic_;
}

float Mixer::acoustic() const {
    const std::lock_guard lock(mutex_);
    return acoustic_;
}

void Mixer::applyAcoustic(float* out, std::size_t frames, float amount) {
    const std::size_t historySize = history_.line.size();
    const auto dcR = static_cast<float>(1.0 - 2.0 * std::numbers::pi * kDcHz / rate_);
    for (std::size_t i = 0; i < frames; ++i) {
        const float dry[2] = {out[2 * i], out[2 * i + 1]};
        const float mono = 0.5f * (dry[0] + dry[1]);
        history_.line[history_.at] = mono;
        for (int side = 0; side < 2; ++side) {
            float early = 0.0f;
            for (const auto& tap : kEarlyTaps[side]) {
                const std::size_t back = samplesOf(tap[0], rate_);
                early += static_cast<float>(tap[1]) *
                         history_.line[(history_.at + historySize - back) % historySize];
            }
            float tail = 0.0f;
            for (Delay& comb : combs_[side]) {
                const float y = comb.line[comb.at];
                comb.damped = y * (1.0f - kCombDamping) + comb.damped * kCombDamping;
                comb.line[comb.at] = mono + comb.damped * kCombFeedback;
                comb.at = (comb.at + 1) % comb.line.size();
                tail += y;
            }
            for (Delay& ap : allpasses_[side]) {
                const float delayed = ap.line[ap.at];
                ap.line[ap.at] = tail + 0.5f * delayed;
                ap.at = (ap.at + 1) % ap.line.size();
                tail = delayed - 0.5f * tail;
            }
            const float wet = dry[side] + amount * (kEarlyLevel * early + kTailLevel * tail);
            // DC filter: the shots' recipes are not symmetric, and a speaker should not be
            // pushed out for the length of a burst.
            const float y = wet - dcIn_[side] + dcR * dcOut_[side];
            dcIn_[side] = wet;
            dcOut_[side] = y;
            out[2 * i + static_cast<std::size_t>(side)] = y;
        }
        history_.at = (history_.at + 1) % historySize;
    }
}

Mixer::Mixer(std::filesystem::path soundDir, int sampleRate, std::uint64_t seed)
    : soundDir_(std::move(soundDir)),
      rate_(sampleRate > 0 ? sampleRate : kDefaultRate),
      takeState_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {
    voices_.reserve(kMaxVoices + 1);
    history_.line.assign(samplesOf(0.1, rate_), 0.0f);
    const std::size_t spread = samplesOf(kSpreadSeconds, rate_);
    for (std::size_t side = 0; side < 2; ++side) {
        for (std::size_t k = 0; k < 4; ++k)
            combs_[side][k].line.assign(samplesOf(kCombSeconds[k], rate_) + side * spread, 0.0f);
        for (std::size_t k = 0; k < 2; ++k)
            allpasses_[side][k].line.assign(samplesOf(kAllpassSeconds[k], rate_) + side * spread, 0.0f);
    }
}

Mixer::~Mixer() {
    close();
}

bool Mixer::open() {
    if (device_ != 0) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = rate_;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = &Mixer::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to whatever the device wants, render() stays simple.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    ownsAudioSubsystem_ = true;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void Mixer::close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // waits for a callback in progress
        device_ = 0;
    }
    if (ownsAudioSubsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ownsAudioSubsystem_ = false;
    }
}

void SDLCALL Mixer::callback(void* self, Uint8* stream, int len) {
    static_cast<Mixer*>(self)->render(reinterpret_cast<float*>(stream),
                                      len / static_cast<int>(2 * sizeof(float)));
}

int Mixer::nextTake(int takes) {
    // splitmix64: the mixer's own stream, so picking takes never moves the game's draws.
    std::uint64_t z = (takeState_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<int>(z % static_cast<std::uint64_t>(takes));
}

std::vector<float> Mixer::load(const AudioClip& clip, int take) const {
    if (!soundDir_.empty()) {
        // A player's own "<clip name>.wav" wins over the clip's file, which wins over its recipe.
        for (const std::string& name : {clip.name.empty() ? std::string() : clip.name + ".wav", clip.file}) {
            const std::filesystem::path rel = std::filesystem::path(name).lexically_normal();
            // Only files inside the sound folder: a content file must not reach elsewhere.
            const bool inside = !name.empty() && rel.is_relative() && *rel.begin() != "..";
            if (!inside) continue;
            std::error_code ec;
            const std::filesystem::path path = soundDir_ / rel;
            if (!std::filesystem::is_regular_file(path, ec)) continue;
            std::vector<float> samples = loadWav(path, rate_);
            if (!samples.empty()) return samples;
        }
    }
    return synthesizeTake(clip, rate_, take);
}

std::shared_ptr<const std::vector<float>> Mixer::samplesFor(const AudioClip& clip, int take) {
    take = std::clamp(take, 0, takesOf(clip) - 1);
    std::string key = cacheKey(clip);
    key += "\x1f#";
    key += std::to_string(take);
    {
        const std::lock_guard lock(cacheMutex_);
        const auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
    }
    auto made = std::make_shared<const std::vector<float>>(load(clip, take));
    const std::lock_guard lock(cacheMutex_);
    return cache_.emplace(key, std::move(made)).first->second;
}

void Mixer::start(const AudioSource& source, const AudioClip& clip, float volume, bool loop,
                  bool oneShot) {
    Voice v;
    v.source = &source;
    const int takes = takesOf(clip);
    v.samples = samplesFor(clip, takes > 1 ? nextTake(takes) : 0);
    v.step = stepFor(source.pitch);
    v.gain = safeVolume(volume);
    const float sourceVolume = safeVolume(source.volume);
    // A silent source hides the one-shot's own scale: it then follows the source at full share.
    v.scale = sourceVolume > 0.0f ? v.gain / sourceVolume : 1.0f;
    v.loop = loop;
    v.oneShot = oneShot;
    // Balance rather than constant power: a voice in the middle plays at its own level on
    // both sides, as it always has.
    const float pan = panFor(source.transform().position().x);
    v.left = std::min(1.0f, 1.0f - pan);
    v.right = std::min(1.0f, 1.0f + pan);
    const bool audible = !v.samples->empty();

    const std::lock_guard lock(mutex_);
    if (!oneShot) {
        const auto main = std::find_if(voices_.begin(), voices_.end(), [&](const Voice& x) {
            return x.source == &source && !x.oneShot;
        });
        if (main != voices_.end()) {
            if (audible)
                *main = std::move(v);
            else
                voices_.erase(main);
            return;
        }
    }
    if (!audible) return;
    if (voices_.size() >= kMaxVoices) {
        const auto oldest =
            std::find_if(voices_.begin(), voices_.end(), [](const Voice& x) { return x.oneShot; });
        voices_.erase(oldest != voices_.end() ? oldest : voices_.begin());
    }
    voices_.push_back(std::move(v));
}

void Mixer::stop(const AudioSource& source) {
    const std::lock_guard lock(mutex_);
    std::erase_if(voices_, [&](const Voice& x) { return x.source == &source; });
}

void Mixer::update(const AudioSource& source) {
    const double step = stepFor(source.pitch);
    const float volume = safeVolume(source.volume);
    const std::lock_guard lock(mutex_);
    for (Voice& v : voices_) {
        if (v.source != &source) continue;
        v.step = step;
        v.gain = v.scale * volume;
    }
}

std::size_t Mixer::voiceCount() const {
    const std::lock_guard lock(mutex_);
    return voices_.size();
}

void Mixer::render(float* out, int frames) {
    if (out == nullptr || frames <= 0) return;
    const auto count = static_cast<std::size_t>(frames);
    std::fill(out, out + 2 * count, 0.0f);

    const std::lock_guard lock(mutex_);
    for (Voice& v : voices_) {
        const std::vector<float>& s = *v.samples;
        const std::size_t size = s.size();
        const auto length = static_cast<double>(size);
        const float left = v.gain * v.left;
        const float right = v.gain * v.right;
        for (std::size_t i = 0; i < count; ++i) {
            if (v.position >= length) {
                if (!v.loop) break;
                v.position = std::fmod(v.position, length);
            }
            const auto at = static_cast<std::size_t>(v.position);
            const auto frac = static_cast<float>(v.position - static_cast<double>(at));
            const float a = s[at];
            const float b = at + 1 < size ? s[at + 1] : (v.loop ? s[0] : 0.0f);
            const float x = a + frac * (b - a);
            out[2 * i] += left * x;
            out[2 * i + 1] += right * x;
            v.position += v.step;
        }
    }
    std::erase_if(voices_, [](const Voice& v) {
        return !v.loop && v.position >= static_cast<double>(v.samples->size());
    });

    if (acoustic_ > 0.0f) applyAcoustic(out, count, acoustic_);

    // The louder side's level, followed quickly up and slowly down: a volley of shots gets
    // quieter instead of clipping, and the millisecond the follower lags behind a peak is
    // rounded off by the knee rather than cut flat.
    const auto attack = static_cast<float>(1.0 - std::exp(-1.0 / (kLimiterAttackSeconds * rate_)));
    const auto release =
        static_cast<float>(1.0 - std::exp(-1.0 / (kLimiterReleaseSeconds * rate_)));
    float envelope = limiterEnvelope_;
    for (std::size_t i = 0; i < count; ++i) {
        const float level = std::max(std::fabs(out[2 * i]), std::fabs(out[2 * i + 1]));
        envelope += (level - envelope) * (level > envelope ? attack : release);
        const float gain = envelope > kLimiterCeiling ? kLimiterCeiling / envelope : 1.0f;
        out[2 * i] = softKnee(out[2 * i] * gain);
        out[2 * i + 1] = softKnee(out[2 * i + 1] * gain);
    }
    limiterEnvelope_ = envelope;
}

}  // namespace rd
