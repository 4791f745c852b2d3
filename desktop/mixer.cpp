#include "desktop/mixer.h"

#include <filesystem>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <numbers>
#include <system_error>
#include <utility>

#include "desktop/synth.h"
#include "engine/quote.h"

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

// ---------------------------------------------------------------------------------------------
// Sound files. Everything the header declares is checked against the file's real size and the
// limits before anything is allocated from it.

std::uint32_t le16(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t le32(const unsigned char* p) {
    return le16(p) | le16(p + 2) << 16;
}

/// Rounded up for a file, down for a limit, so that a file just too large never reads as fitting.
std::string megabytes(std::uintmax_t bytes, bool up) {
    return std::to_string((bytes + (up ? 999'999 : 0)) / 1'000'000) + " MB";
}

/// What a format chunk says, once it has passed.
struct WavFormat {
    int channels = 0;
    int rate = 0;
    int bytesPerSample = 0;
    bool isFloat = false;
};

/// Why the format chunk `f` (`size` bytes, at most 40 of them read) is not played, or empty.
std::string readFormat(const unsigned char* f, std::uint32_t size, WavFormat& out) {
    if (size < 16) return "has a format chunk of " + std::to_string(size) + " bytes, too short";
    std::uint32_t tag = le16(f);
    if (tag == 0xFFFE) {
        // The extended form names its encoding in a GUID: the plain tag, then a fixed tail.
        static constexpr unsigned char kTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        if (size < 40 || std::memcmp(f + 26, kTail, sizeof kTail) != 0)
            return "has an extended format chunk that names no known encoding";
        tag = le16(f + 24);
    }
    const std::uint32_t channels = le16(f + 2);
    const std::uint32_t rate = le32(f + 4);
    const std::uint32_t align = le16(f + 12);
    const std::uint32_t bits = le16(f + 14);
    if (tag != 1 && tag != 3)
        return "is encoded as format " + std::to_string(tag) +
               "; only PCM and float samples are read";
    if (channels == 0) return "has no channels";
    if (channels > static_cast<std::uint32_t>(Mixer::kMaxFileChannels))
        return "has " + std::to_string(channels) + " channels; mono and stereo are read";
    if (rate < static_cast<std::uint32_t>(Mixer::kMinFileRate) ||
        rate > static_cast<std::uint32_t>(Mixer::kMaxFileRate))
        return "plays at " + std::to_string(rate) + " Hz; " + std::to_string(Mixer::kMinFileRate) +
               " to " + std::to_string(Mixer::kMaxFileRate) + " Hz are read";
    const bool known = tag == 1 ? bits == 8 || bits == 16 || bits == 24 || bits == 32 : bits == 32;
    if (!known)
        return "has " + std::to_string(bits) + "-bit " + (tag == 1 ? "PCM" : "float") +
               " samples; 8, 16, 24 or 32-bit PCM and 32-bit float are read";
    if (align != channels * bits / 8)
        return "has a block alignment of " + std::to_string(align) + " bytes; " +
               std::to_string(channels) + " channels of " + std::to_string(bits) + " bits take " +
               std::to_string(channels * bits / 8);
    out.channels = static_cast<int>(channels);
    out.rate = static_cast<int>(rate);
    out.bytesPerSample = static_cast<int>(bits / 8);
    out.isFloat = tag == 3;
    return {};
}

float sampleAt(const unsigned char* p, const WavFormat& f) {
    switch (f.bytesPerSample) {
        case 1:
            return (static_cast<float>(p[0]) - 128.0f) / 128.0f;
        case 2:
            return static_cast<float>(static_cast<std::int16_t>(le16(p))) / 32768.0f;
        case 3: {
            // Placed in the top three bytes, so the shift back down brings the sign along.
            const std::uint32_t top = le16(p) << 8 | static_cast<std::uint32_t>(p[2]) << 24;
            return static_cast<float>(static_cast<std::int32_t>(top) >> 8) / 8388608.0f;
        }
        default:
            if (f.isFloat) return std::bit_cast<float>(le32(p));
            return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(le32(p))) /
                                      2147483648.0);
    }
}

// The resampler: a Blackman-windowed sinc, its cutoff lowered to the new rate's half when going
// down so nothing folds back, tabulated once for the decoding thread.
constexpr int kSincZeros = 16;   // the kernel's half width, in zero crossings
constexpr int kSincSteps = 256;  // table entries per zero crossing

const std::vector<float>& sincTable() {
    static const std::vector<float> table = [] {
        std::vector<float> t(kSincZeros * kSincSteps + 2, 0.0f);
        for (int i = 0; i <= kSincZeros * kSincSteps; ++i) {
            const double x = static_cast<double>(i) / kSincSteps;
            const double sinc =
                i == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            const double w = std::numbers::pi * x / kSincZeros;
            t[static_cast<std::size_t>(i)] =
                static_cast<float>(sinc * (0.42 + 0.5 * std::cos(w) + 0.08 * std::cos(2.0 * w)));
        }
        return t;
    }();
    return table;
}

/// `in`, sampled at `from` Hz, at `to` Hz; cut short when `stop` is raised meanwhile.
std::vector<float> resample(const std::vector<float>& in, int from, int to,
                            const std::atomic<bool>& stop) {
    const std::vector<float>& table = sincTable();
    const double ratio = static_cast<double>(from) / to;  // input samples per output sample
    const double cutoff = std::min(1.0, 1.0 / ratio);
    const double reach = kSincZeros / cutoff;  // the kernel's half width in input samples
    const auto n = static_cast<std::int64_t>(in.size());
    const auto frames =
        static_cast<std::size_t>((static_cast<std::int64_t>(in.size()) * to + from / 2) / from);
    std::vector<float> out(frames, 0.0f);
    for (std::size_t i = 0; i < frames; ++i) {
        if (i % 4096 == 0 && stop.load(std::memory_order_relaxed)) return {};
        const double t = static_cast<double>(i) * ratio;
        const auto first =
            std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil(t - reach)));
        const auto last =
            std::min<std::int64_t>(n - 1, static_cast<std::int64_t>(std::floor(t + reach)));
        double sum = 0.0;
        double weights = 0.0;
        for (std::int64_t k = first; k <= last; ++k) {
            const double u = std::fabs(t - static_cast<double>(k)) * cutoff * kSincSteps;
            const auto at = std::min(static_cast<std::size_t>(u), table.size() - 2);
            const double frac = u - static_cast<double>(at);
            const double w = table[at] + frac * (table[at + 1] - table[at]);
            sum += w * in[static_cast<std::size_t>(k)];
            weights += w;
        }
        // Dividing by the weights keeps a steady level exact, and the ends of the file whole.
        out[i] = weights > 0.0 ? static_cast<float>(sum / weights) : 0.0f;
    }
    return out;
}

/// Why the WAV file at `path` is not played, or empty when it is: `samples` then holds it as mono
/// float at `rate`. Raised `stop` ends the reading early (the reason then says so).
std::string readWav(const std::filesystem::path& path, int rate, const std::atomic<bool>& stop,
                    std::vector<float>& samples) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return "cannot be read (" + ec.message() + ")";
    if (size > Mixer::kMaxFileBytes)
        return "is " + megabytes(size, true) + ", more than a sound file may be (" +
               megabytes(Mixer::kMaxFileBytes, false) + ")";
    std::ifstream in(path, std::ios::binary);
    unsigned char head[12];
    if (!in) return "cannot be read";
    if (!in.read(reinterpret_cast<char*>(head), sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "WAVE", 4) != 0)
        return "is not a WAV file";
    const std::uintmax_t end = std::uintmax_t{le32(head + 4)} + 8;
    if (end > size)
        return "is cut short: it declares " + std::to_string(end) + " bytes, the file has " +
               std::to_string(size);

    WavFormat format;
    bool haveFormat = false;
    std::uintmax_t dataAt = 0;
    std::uintmax_t dataBytes = 0;
    bool haveData = false;
    for (std::uintmax_t at = 12; at + 8 <= end && !(haveFormat && haveData);) {
        unsigned char chunk[8];
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(reinterpret_cast<char*>(chunk), sizeof chunk)) return "cannot be read";
        const std::string id(reinterpret_cast<const char*>(chunk), 4);
        const std::uint32_t bytes = le32(chunk + 4);
        const std::uintmax_t body = at + 8;
        if (bytes > end - body)
            return "is cut short: its " + quote(id) + " chunk declares " + std::to_string(bytes) +
                   " bytes, " + std::to_string(end - body) + " are left";
        if (id == "fmt " && !haveFormat) {
            unsigned char f[40] = {};
            if (!in.read(reinterpret_cast<char*>(f), std::min<std::uint32_t>(bytes, sizeof f)))
                return "cannot be read";
            std::string wrong = readFormat(f, bytes, format);
            if (!wrong.empty()) return wrong;
            haveFormat = true;
        } else if (id == "data" && !haveData) {
            dataAt = body;
            dataBytes = bytes;
            haveData = true;
        }
        at = body + bytes + (bytes & 1u);  // chunks are padded to even sizes
    }
    if (!haveFormat) return "has no format chunk";
    const auto frameBytes = static_cast<std::size_t>(format.channels * format.bytesPerSample);
    // A partial frame at the end is dropped.
    const std::uintmax_t frames = haveData ? dataBytes / frameBytes : 0;
    if (frames == 0) return "holds no sound";
    if (frames >
        std::uintmax_t{Mixer::kMaxFileSeconds} * static_cast<std::uintmax_t>(format.rate)) {
        const std::uintmax_t tenths = (frames * 10 + static_cast<std::uintmax_t>(format.rate) - 1) /
                                      static_cast<std::uintmax_t>(format.rate);
        return "is " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
               " s long; at most " + std::to_string(Mixer::kMaxFileSeconds) + " s are played";
    }

    std::vector<float> mono(static_cast<std::size_t>(frames));
    constexpr std::size_t kBlockFrames = 4096;
    std::vector<unsigned char> block(kBlockFrames * frameBytes);
    in.seekg(static_cast<std::streamoff>(dataAt));
    const float share = 1.0f / static_cast<float>(format.channels);
    for (std::size_t done = 0; done < mono.size();) {
        if (stop.load(std::memory_order_relaxed)) return "was still being read when the game ended";
        const std::size_t count = std::min(kBlockFrames, mono.size() - done);
        if (!in.read(reinterpret_cast<char*>(block.data()),
                     static_cast<std::streamsize>(count * frameBytes)))
            return "cannot be read to its end";
        for (std::size_t i = 0; i < count; ++i) {
            float sum = 0.0f;
            for (int c = 0; c < format.channels; ++c)
                sum += sampleAt(block.data() + i * frameBytes +
                                    static_cast<std::size_t>(c * format.bytesPerSample),
                                format);
            // Float files may hold anything: what is not a number is silence, the rest full scale.
            mono[done + i] = std::isfinite(sum) ? std::clamp(sum * share, -1.0f, 1.0f) : 0.0f;
        }
        done += count;
    }
    if (format.rate == rate) {
        samples = std::move(mono);
        return {};
    }
    samples = resample(mono, format.rate, rate, stop);
    if (stop.load(std::memory_order_relaxed)) return "was still being read when the game ended";
    if (samples.empty()) return "holds no sound";  // less than one sample at the mixer's rate
    for (float& x : samples) x = std::clamp(x, -1.0f, 1.0f);  // the kernel rings a little
    return {};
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

Mixer::Mixer(std::filesystem::path soundDir, int sampleRate, std::uint64_t seed, Report report)
    : soundDir_(std::move(soundDir)),
      rate_(sampleRate > 0 ? sampleRate : kDefaultRate),
      report_(std::move(report)),
      takeState_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull),
      fadeStep_(1.0f / static_cast<float>(samplesOf(kFadeSeconds, rate_))) {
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
    if (!soundDir_.empty()) decoder_ = std::thread([this] { decodeFiles(); });
}

Mixer::~Mixer() {
    if (decoder_.joinable()) {
        {
            const std::lock_guard lock(filesMutex_);
            stopping_ = true;
        }
        filesChanged_.notify_all();
        decoder_.join();
    }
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
}

std::shared_ptr<const std::vector<float>> Mixer::fileFor(const AudioClip& clip) {
    if (soundDir_.empty()) return nullptr;
    // A player's own "<clip name>.wav" wins over the clip's file, which wins over its recipe.
    std::string names[2];
    int count = 0;
    for (const std::string& name :
         {clip.name.empty() ? std::string() : clip.name + ".wav", clip.file}) {
        const std::filesystem::path rel = std::filesystem::path(name).lexically_normal();
        // Only files inside the sound folder: a content file must not reach elsewhere.
        if (!name.empty() && rel.is_relative() && *rel.begin() != "..")
            names[count++] = rel.string();
    }
    const std::lock_guard lock(filesMutex_);
    SoundFile* found[2] = {nullptr, nullptr};
    for (int i = 0; i < count; ++i) {
        const auto [it, asked] = files_.try_emplace(names[i]);
        if (asked) {
            wanted_.push_back(names[i]);
            filesChanged_.notify_all();  // the file thread, and anyone finishing loading
        }
        found[i] = &it->second;
    }
    for (int i = 0; i < count; ++i) {
        if (!found[i]->done) return nullptr;  // the recipe until the file that wins is read
        if (found[i]->samples) return found[i]->samples;
    }
    return nullptr;
}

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

std::shared_ptr<const std::vector<float>> Mixer::decodeFile(const std::string& name) {
    const std::filesystem::path path = soundDir_ / name;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;  // none: the recipe, quietly
    std::vector<float> samples;
    const std::string wrong = readWav(path, rate_, stopping_, samples);
    if (wrong.empty()) return std::make_shared<const std::vector<float>>(std::move(samples));
    if (!stopping_)
        report_("sound file " + quote(path.string()) + " " + wrong + "; its recipe plays instead");
    return nullptr;
}

void Mixer::finishLoading() {
    std::unique_lock lock(filesMutex_);
    filesChanged_.wait(lock, [this] { return stopping_ || (wanted_.empty() && !decoding_); });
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
        const std::lock_guard lock(cacheMutex_);
        const auto it = cache_.find(key);
        if (it != cache_.end()) return it->second;
    }
    auto made = std::make_shared<const std::vector<float>>(synthesizeTake(clip, rate_, take));
    const std::lock_guard lock(cacheMutex_);
    return cache_.emplace(key, std::move(made)).first->second;
}

void Mixer::start(const AudioSource& source, const AudioClip& clip, float volume, bool loop,
                  bool oneShot) {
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
    const std::lock_guard lock(mutex_);
    for (Voice& v : voices_)
        if (v.source == &source) fadeOut(v);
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
        float fade = v.fade;
        const float fadeStep = v.fadeStep;
        for (std::size_t i = 0; i < count; ++i) {
            if (v.position >= length) {
                if (!v.loop) break;
                v.position = std::fmod(v.position, length);
            }
            const auto at = static_cast<std::size_t>(v.position);
            const auto frac = static_cast<float>(v.position - static_cast<double>(at));
            const float a = s[at];
            const float b = at + 1 < size ? s[at + 1] : (v.loop ? s[0] : 0.0f);
            const float x = (a + frac * (b - a)) * fade;
            out[2 * i] += left * x;
            out[2 * i + 1] += right * x;
            v.position += v.step;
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
