#include "desktop/mixer.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>

#include "desktop/synth.h"

namespace rd {
namespace {

/// The limiter aims the mix's peaks here; what its attack lets through, the soft knee rounds.
constexpr float kLimiterCeiling = 0.95f;
/// Up to the knee the mix passes untouched; above it, it bends smoothly towards full scale
/// and never reaches it, so a loud burst is rounded rather than held flat at a cap.
constexpr float kKnee = 0.8f;
/// How fast the limiter takes the gain down at a peak, and gives it back after.
constexpr double kLimiterAttackSeconds = 0.0005;
constexpr double kLimiterReleaseSeconds = 0.15;
/// The clips lose their DC through a high pass far below anything heard (about 8 Hz).
constexpr double kDcBlockSeconds = 0.02;

float softKnee(float x) {
    const float a = std::fabs(x);
    if (a <= kKnee) return x;
    const float bent = kKnee + (1.0f - kKnee) * std::tanh((a - kKnee) / (1.0f - kKnee));
    return std::copysign(bent, x);
}

/// Removes a clip's DC offset, so that shots piling up do not push the mix off centre.
void blockDc(std::vector<float>& s, int rate) {
    const double r = std::exp(-1.0 / (kDcBlockSeconds * rate));
    double lastIn = 0.0, lastOut = 0.0;
    for (float& x : s) {
        const double y = x - lastIn + r * lastOut;
        lastIn = x;
        lastOut = y;
        x = static_cast<float>(y);
    }
}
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

}  // namespace

Mixer::Mixer(std::filesystem::path soundDir, int sampleRate)
    : soundDir_(std::move(soundDir)), rate_(sampleRate > 0 ? sampleRate : kDefaultRate) {
    voices_.reserve(kMaxVoices + 1);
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

std::vector<float> Mixer::load(const AudioClip& clip) const {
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
    return synthesize(clip, rate_);
}

std::shared_ptr<const std::vector<float>> Mixer::samplesFor(const AudioClip& clip) {
    const std::string key = cacheKey(clip);
    {
        const std::lock_guard lock(cacheMutex_);
        const auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
    }
    std::vector<float> samples = load(clip);
    blockDc(samples, rate_);
    auto made = std::make_shared<const std::vector<float>>(std::move(samples));
    const std::lock_guard lock(cacheMutex_);
    return cache_.emplace(key, std::move(made)).first->second;
}

void Mixer::start(const AudioSource& source, const AudioClip& clip, float volume, bool loop,
                  bool oneShot) {
    Voice v;
    v.source = &source;
    v.samples = samplesFor(clip);
    v.step = stepFor(source.pitch);
    v.gain = safeVolume(volume);
    const float sourceVolume = safeVolume(source.volume);
    // A silent source hides the one-shot's own scale: it then follows the source at full share.
    v.scale = sourceVolume > 0.0f ? v.gain / sourceVolume : 1.0f;
    v.loop = loop;
    v.oneShot = oneShot;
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
    // Mono first, into the left slots; the limiter then writes both channels.
    for (std::size_t i = 0; i < count; ++i) out[2 * i] = 0.0f;

    const std::lock_guard lock(mutex_);
    for (Voice& v : voices_) {
        const std::vector<float>& s = *v.samples;
        const std::size_t size = s.size();
        const auto length = static_cast<double>(size);
        for (std::size_t i = 0; i < count; ++i) {
            if (v.position >= length) {
                if (!v.loop) break;
                v.position = std::fmod(v.position, length);
            }
            const auto at = static_cast<std::size_t>(v.position);
            const auto frac = static_cast<float>(v.position - static_cast<double>(at));
            const float a = s[at];
            const float b = at + 1 < size ? s[at + 1] : (v.loop ? s[0] : 0.0f);
            out[2 * i] += v.gain * (a + frac * (b - a));
            v.position += v.step;
        }
    }
    std::erase_if(voices_, [](const Voice& v) {
        return !v.loop && v.position >= static_cast<double>(v.samples->size());
    });

    // Fast attack, slow release: a volley of shots gets quieter instead of clipping, and the
    // gain moves smoothly, so it never pins a run of samples to one value.
    const auto attack = static_cast<float>(1.0 - std::exp(-1.0 / (kLimiterAttackSeconds * rate_)));
    const auto release =
        static_cast<float>(1.0 - std::exp(-1.0 / (kLimiterReleaseSeconds * rate_)));
    float gain = limiterGain_;
    for (std::size_t i = 0; i < count; ++i) {
        const float x = std::isfinite(out[2 * i]) ? out[2 * i] : 0.0f;
        const float level = std::fabs(x);
        const float wanted = level * gain > kLimiterCeiling ? kLimiterCeiling / level : 1.0f;
        gain += (wanted - gain) * (wanted < gain ? attack : release);
        const float y = softKnee(x * gain);
        out[2 * i] = y;
        out[2 * i + 1] = y;
    }
    limiterGain_ = gain;
}

}  // namespace rd
