#include "engine/audio/sound_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <utility>

#include "engine/base/quote.h"

namespace rd {
namespace {

// Everything a header declares is checked against the file's real size and the limits before
// anything is allocated from it.

/// A file read at the offsets asked for; closed when it goes.
class Reader {
public:
    explicit Reader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~Reader() {
        if (fd_ >= 0) ::close(fd_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    /// Whether all `n` bytes at `offset` came into `out`.
    bool readAt(std::uintmax_t offset, void* out, std::size_t n) const {
        auto* p = static_cast<unsigned char*>(out);
        while (n > 0) {
            const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            const auto g = static_cast<std::size_t>(got);
            p += g;
            n -= g;
            offset += g;
        }
        return true;
    }

private:
    int fd_;
};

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
    if (channels > static_cast<std::uint32_t>(kMaxSoundFileChannels))
        return "has " + std::to_string(channels) + " channels; mono and stereo are read";
    if (rate < static_cast<std::uint32_t>(kMinSoundFileRate) ||
        rate > static_cast<std::uint32_t>(kMaxSoundFileRate))
        return "plays at " + std::to_string(rate) + " Hz; " + std::to_string(kMinSoundFileRate) +
               " to " + std::to_string(kMaxSoundFileRate) + " Hz are read";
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

}  // namespace

std::string readSoundFile(const std::string& path, int rate, const std::atomic<bool>& stop,
                          std::vector<float>& samples) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return "cannot be read (" + std::string(std::strerror(errno)) + ")";
    const auto size = static_cast<std::uintmax_t>(st.st_size);
    if (size > kMaxSoundFileBytes)
        return "is " + megabytes(size, true) + ", more than a sound file may be (" +
               megabytes(kMaxSoundFileBytes, false) + ")";
    const Reader in(path);
    unsigned char head[12];
    if (!in.isOpen()) return "cannot be read";
    if (!in.readAt(0, head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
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
        if (!in.readAt(at, chunk, sizeof chunk)) return "cannot be read";
        const std::string id(reinterpret_cast<const char*>(chunk), 4);
        const std::uint32_t bytes = le32(chunk + 4);
        const std::uintmax_t body = at + 8;
        if (bytes > end - body)
            return "is cut short: its " + quote(id) + " chunk declares " + std::to_string(bytes) +
                   " bytes, " + std::to_string(end - body) + " are left";
        if (id == "fmt " && !haveFormat) {
            unsigned char f[40] = {};
            if (!in.readAt(body, f, std::min<std::uint32_t>(bytes, sizeof f)))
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
    if (frames > std::uintmax_t{kMaxSoundFileSeconds} * static_cast<std::uintmax_t>(format.rate)) {
        const std::uintmax_t tenths = (frames * 10 + static_cast<std::uintmax_t>(format.rate) - 1) /
                                      static_cast<std::uintmax_t>(format.rate);
        return "is " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
               " s long; at most " + std::to_string(kMaxSoundFileSeconds) + " s are played";
    }

    std::vector<float> mono(static_cast<std::size_t>(frames));
    constexpr std::size_t kBlockFrames = 4096;
    std::vector<unsigned char> block(kBlockFrames * frameBytes);
    const float share = 1.0f / static_cast<float>(format.channels);
    for (std::size_t done = 0; done < mono.size();) {
        if (stop.load(std::memory_order_relaxed)) return "was still being read when the game ended";
        const std::size_t count = std::min(kBlockFrames, mono.size() - done);
        if (!in.readAt(dataAt + done * frameBytes, block.data(), count * frameBytes))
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

}  // namespace rd
