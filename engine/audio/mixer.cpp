#include "engine/audio/mixer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <numbers>
#include <string_view>
#include <utility>

#include "engine/audio/sound_file.h"
#include "engine/audio/synth.h"
#include "engine/base/files.h"
#include "engine/base/quote.h"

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

/// `name` as a path inside the sound folder, its "." and ".." parts resolved; empty for one that
/// is absolute, reaches out of the folder or names a folder: a content file must not reach
/// elsewhere.
std::string insideFolder(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.back() == '/') return {};
    std::string out;
    for (std::size_t at = 0; at <= name.size();) {
        std::size_t end = name.find('/', at);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (out.empty()) return {};
            const std::size_t slash = out.rfind('/');
            out.erase(slash == std::string::npos ? 0 : slash);
            continue;
        }
        if (!out.empty()) out += '/';
        out += part;
    }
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

void Mixer::gainsFor(float pan, float& left, float& right) {
    // Constant power, scaled so that the middle plays at the voice's own level on each side.
    const float angle =
        (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * static_cast<float>(std::numbers::pi / 4.0);
    left = std::numbers::sqrt2_v<float> * std::cos(angle);
    right = std::numbers::sqrt2_v<float> * std::sin(angle);
    if (pan == 0.0f)
        left = right = 1.0f;  // exactly, not the rounding of cos and sin of a quarter turn
}

void Mixer::setAcoustic(float amount) {
    const Hold lock(mutex_);
    acoustic_ = std::isfinite(amount) ? std::clamp(amount, 0.0f, 1.0f) : acoustic_;
}

float Mixer::acoustic() const {
    const Hold lock(mutex_);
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

Mixer::Mixer(std::string soundDir, int sampleRate, std::uint64_t seed, Report report)
    : soundDir_(std::move(soundDir)),
      rate_(sampleRate > 0 ? sampleRate : kDefaultRate),
      report_(std::move(report)),
      takeState_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull),
      fadeStep_(1.0f / static_cast<float>(samplesOf(kFadeSeconds, rate_))),
      glideFrames_(static_cast<int>(samplesOf(kGlideSeconds, rate_))) {
    voices_.reserve(kMaxVoices + 1);
    history_.line.assign(samplesOf(0.1, rate_), 0.0f);
    const std::size_t spread = samplesOf(kSpreadSeconds, rate_);
    for (std::size_t side = 0; side < 2; ++side) {
        for (std::size_t k = 0; k < 4; ++k)
            combs_[side][k].line.assign(samplesOf(kCombSeconds[k], rate_) + side * spread, 0.0f);
        for (std::size_t k = 0; k < 2; ++k)
            allpasses_[side][k].line.assign(samplesOf(kAllpassSeconds[k], rate_) + side * spread, 0.0f);
    }
    if (!report_)
        report_ = [](const std::string& line) { std::cerr << "rangeday: " + line + "\n"; };
#if !RANGEDAY_NO_THREADS
    if (!soundDir_.empty()) decoder_ = std::thread([this] { decodeFiles(); });
#endif
}

Mixer::~Mixer() {
#if !RANGEDAY_NO_THREADS
    if (decoder_.joinable()) {
        {
            const std::lock_guard lock(filesMutex_);
            stopping_ = true;
        }
        filesChanged_.notify_all();
        decoder_.join();
    }
#endif
}

int Mixer::nextTake(int takes, int last) {
    // splitmix64: the mixer's own stream, so picking takes never moves the game's draws.
    std::uint64_t z = (takeState_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // One of the other takes: the same take twice in a row is heard as one sound repeated.
    if (last < 0 || last >= takes) return static_cast<int>(z % static_cast<std::uint64_t>(takes));
    const auto other = static_cast<int>(z % static_cast<std::uint64_t>(takes - 1));
    return other >= last ? other + 1 : other;
}

void Mixer::fadeOut(Voice& v) const {
    // No longer the source's: a new main voice or a new source at the same address is not it.
    v.source = nullptr;
    v.fadeStep = -fadeStep_;
    if (v.delay > 0) v.fade = 0.0f;  // stopped before it was heard: gone at once
}

std::shared_ptr<const std::vector<float>> Mixer::fileFor(const AudioClip& clip) {
    if (soundDir_.empty()) return nullptr;
    // A player's own "<clip name>.wav" wins over the clip's file, which wins over its recipe.
    std::string names[2];
    int count = 0;
    for (const std::string& name :
         {clip.name.empty() ? std::string() : clip.name + ".wav", clip.file}) {
        std::string inside = insideFolder(name);
        if (!inside.empty()) names[count++] = std::move(inside);
    }
#if !RANGEDAY_NO_THREADS
    const std::lock_guard lock(filesMutex_);
#endif
    SoundFile* found[2] = {nullptr, nullptr};
    for (int i = 0; i < count; ++i) {
        const auto [it, asked] = files_.try_emplace(names[i]);
        if (asked) {
#if RANGEDAY_NO_THREADS
            // Nothing reads beside the game: the file is read now, before its clip first sounds.
            it->second.samples = decodeFile(names[i]);
            it->second.done = true;
#else
            wanted_.push_back(names[i]);
            filesChanged_.notify_all();  // the file thread, and anyone finishing loading
#endif
        }
        found[i] = &it->second;
    }
    for (int i = 0; i < count; ++i) {
        if (!found[i]->done) return nullptr;  // the recipe until the file that wins is read
        if (found[i]->samples) return found[i]->samples;
    }
    return nullptr;
}

#if !RANGEDAY_NO_THREADS
void Mixer::decodeFiles() {
    std::unique_lock lock(filesMutex_);
    for (;;) {
        filesChanged_.wait(lock, [this] { return stopping_ || !wanted_.empty(); });
        if (stopping_) return;
        const std::string name = std::move(wanted_.front());
        wanted_.pop_front();
        decoding_ = true;
        lock.unlock();
        auto samples = decodeFile(name);
        lock.lock();
        SoundFile& file = files_[name];
        file.samples = std::move(samples);
        file.done = true;
        decoding_ = false;
        filesChanged_.notify_all();
    }
}
#endif

std::shared_ptr<const std::vector<float>> Mixer::decodeFile(const std::string& name) {
    const std::string path = joinPath(soundDir_, name);
    if (fileKind(path) != FileKind::File) return nullptr;  // none: the recipe, quietly
    std::vector<float> samples;
    const std::string wrong = readSoundFile(path, rate_, stopping_, samples);
    if (wrong.empty()) return std::make_shared<const std::vector<float>>(std::move(samples));
    if (!stopping_)
        report_("sound file " + quote(path) + " " + wrong + "; its recipe plays instead");
    return nullptr;
}

void Mixer::finishLoading() {
#if !RANGEDAY_NO_THREADS
    std::unique_lock lock(filesMutex_);
    filesChanged_.wait(lock, [this] { return stopping_ || (wanted_.empty() && !decoding_); });
#endif
}

std::shared_ptr<const std::vector<float>> Mixer::samplesFor(const AudioClip& clip, int take) {
    return takeSamples(clip, cacheKey(clip), take);
}

std::shared_ptr<const std::vector<float>> Mixer::takeSamples(const AudioClip& clip, std::string key,
                                                             int take) {
    if (auto file = fileFor(clip)) return file;
    take = std::clamp(take, 0, takesOf(clip) - 1);
    key += "\x1f#";
    key += std::to_string(take);
    {
        const Hold lock(cacheMutex_);
        const auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
    }
    auto made = std::make_shared<const std::vector<float>>(synthesizeTake(clip, rate_, take));
    const Hold lock(cacheMutex_);
    return cache_.emplace(key, std::move(made)).first->second;
}

void Mixer::start(const AudioSource& source, const AudioClip& clip, float volume, bool loop,
                  bool oneShot, const VoiceStart& at) {
    Voice v;
    v.source = &source;
    const int takes = takesOf(clip);
    std::string key = cacheKey(clip);
    int take = 0;
    if (takes > 1) {
        int& last = lastTakes_.try_emplace(key, -1).first->second;
        take = last = nextTake(takes, last);
    }
    v.samples = takeSamples(clip, std::move(key), take);
    v.step = stepFor(source.pitch);
    v.gain = safeVolume(volume);
    const float sourceVolume = safeVolume(source.volume);
    // A silent source hides the one-shot's own scale: it then follows the source at full share.
    v.scale = sourceVolume > 0.0f ? v.gain / sourceVolume : 1.0f;
    v.loop = loop;
    v.oneShot = oneShot;
    if (loop) {
        // A loop starts anywhere in its waveform: brought in, not switched on.
        v.fade = 0.0f;
        v.fadeStep = fadeStep_;
    }
    gainsFor(at.place.pan, v.left, v.right);
    const float distance = safeVolume(at.place.gain);
    v.left *= distance;
    v.right *= distance;
    v.follows = at.followsSource;
    if (at.delaySeconds > 0.0 && std::isfinite(at.delaySeconds))
        v.delay = std::llround(std::min(at.delaySeconds, 1.0) * rate_);
    const bool audible = !v.samples->empty();

    const Hold lock(mutex_);
    if (!oneShot) {
        const auto main = std::find_if(voices_.begin(), voices_.end(), [&](const Voice& x) {
            return x.source == &source && !x.oneShot;
        });
        if (main != voices_.end()) fadeOut(*main);
    }
    if (!audible) return;
    if (voices_.size() >= kMaxVoices) {
        const auto oldest = std::find_if(voices_.begin(), voices_.end(), [](const Voice& x) {
            return x.oneShot || x.source == nullptr;
        });
        voices_.erase(oldest != voices_.end() ? oldest : voices_.begin());
    }
    voices_.push_back(std::move(v));
}

void Mixer::stop(const AudioSource& source) {
    const Hold lock(mutex_);
    for (Voice& v : voices_)
        if (v.source == &source) fadeOut(v);
}

void Mixer::update(const AudioSource& source) {
    const double step = stepFor(source.pitch);
    const float volume = safeVolume(source.volume);
    const Hold lock(mutex_);
    for (Voice& v : voices_) {
        if (v.source != &source) continue;
        v.step = step;
        v.gain = v.scale * volume;
    }
}

void Mixer::move(const AudioSource& source, SoundPlace place) {
    float left = 1.0f, right = 1.0f;
    gainsFor(place.pan, left, right);
    const float distance = safeVolume(place.gain);
    left *= distance;
    right *= distance;
    const float frames = static_cast<float>(glideFrames_);
    const Hold lock(mutex_);
    for (Voice& v : voices_) {
        if (v.source != &source || !v.follows) continue;
        if (v.delay > 0) {
            // Not heard yet: it begins where its source is by then.
            v.left = left;
            v.right = right;
            v.glide = 0;
            continue;
        }
        v.toLeft = left;
        v.toRight = right;
        v.leftStep = (left - v.left) / frames;
        v.rightStep = (right - v.right) / frames;
        v.glide = glideFrames_;
    }
}

std::size_t Mixer::voiceCount() const {
    const Hold lock(mutex_);
    return voices_.size();
}

void Mixer::render(float* out, int frames) {
    if (out == nullptr || frames <= 0) return;
    const auto count = static_cast<std::size_t>(frames);
    std::fill(out, out + 2 * count, 0.0f);

    const Hold lock(mutex_);
    for (Voice& v : voices_) {
        const std::vector<float>& s = *v.samples;
        const std::size_t size = s.size();
        const auto length = static_cast<double>(size);
        std::size_t i = 0;
        if (v.delay > 0) {
            const auto wait = static_cast<std::size_t>(std::min<std::int64_t>(v.delay, frames));
            v.delay -= static_cast<std::int64_t>(wait);
            i = wait;
        }
        // Kept in registers for the loop: most voices never glide, and those test one integer.
        float placeLeft = v.left;
        float placeRight = v.right;
        int glide = v.glide;
        float left = v.gain * placeLeft;
        float right = v.gain * placeRight;
        double position = v.position;
        float fade = v.fade;
        const float fadeStep = v.fadeStep;
        for (; i < count; ++i) {
            if (glide > 0) {
                // Exactly at the new place when the glide ends, whatever the float steps add to.
                placeLeft += v.leftStep;
                placeRight += v.rightStep;
                if (--glide == 0) {
                    placeLeft = v.toLeft;
                    placeRight = v.toRight;
                }
                left = v.gain * placeLeft;
                right = v.gain * placeRight;
            }
            if (position >= length) {
                if (!v.loop) break;
                position = std::fmod(position, length);
            }
            const auto at = static_cast<std::size_t>(position);
            const auto frac = static_cast<float>(position - static_cast<double>(at));
            const float a = s[at];
            const float b = at + 1 < size ? s[at + 1] : (v.loop ? s[0] : 0.0f);
            const float x = (a + frac * (b - a)) * fade;
            out[2 * i] += left * x;
            out[2 * i + 1] += right * x;
            position += v.step;
            if (fadeStep != 0.0f) {
                // Snapped at the ends, so float steps that do not add up exactly still finish.
                fade += fadeStep;
                if (fade < 0.5f * fadeStep_) {
                    fade = 0.0f;
                    break;
                }
                if (fade > 1.0f - 0.5f * fadeStep_) fade = 1.0f;
            }
        }
        v.left = placeLeft;
        v.right = placeRight;
        v.glide = glide;
        v.position = position;
        v.fade = fade;
        if (fade == 1.0f && v.fadeStep > 0.0f) v.fadeStep = 0.0f;
    }
    std::erase_if(voices_, [](const Voice& v) {
        return (v.fadeStep < 0.0f && v.fade == 0.0f) ||
               (!v.loop && v.position >= static_cast<double>(v.samples->size()));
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
