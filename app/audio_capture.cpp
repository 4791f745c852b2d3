/*
 * Writes a run's mixed sound to a WAV file. begin() opens the file with a placeholder header and
 * builds the mixer, attach() makes the mixer the engine's output, render() appends samples block
 * by block, and finish() rewrites the header with the final length and commits the file. Failures
 * come back as text, and an empty string means success.
 */
#include "app/audio_capture.h"

#include <algorithm>
#include <cstring>

#include "engine/audio/mixer.h"
#include "engine/core/engine.h"
#include "engine/base/files.h"
#include "engine/base/quote.h"
#include "platform/settings.h"

namespace rd {

namespace {

constexpr int kChannels = 2;
constexpr int kBytesPerValue = 4;
// The most frames mixed in one pass; it fixes the size of both reused buffers.
constexpr std::int64_t kBlockFrames = 4096;

// The bytes are written low first by shifting, so the file is the same whatever the host's byte
// order.
void putU16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}
void putU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

}  // namespace

/// The mixer as the engine's output, reading a clip's sound file (when the folder has one)
/// before the clip starts: which sound plays never depends on the file thread's pace.
class MixerCapture::Output final : public AudioOutput {
public:
    explicit Output(Mixer& mixer) : mixer_(mixer) {}
    void start(const AudioSource& source, const AudioClip& clip, float volume, bool loop,
               bool oneShot, const VoiceStart& at) override {
        mixer_.samplesFor(clip);
        mixer_.finishLoading();
        mixer_.start(source, clip, volume, loop, oneShot, at);
    }
    void stop(const AudioSource& source) override { mixer_.stop(source); }
    void update(const AudioSource& source) override { mixer_.update(source); }
    void move(const AudioSource& source, SoundPlace place) override { mixer_.move(source, place); }

private:
    Mixer& mixer_;
};

MixerCapture::MixerCapture(float acoustic) : acoustic_(acoustic) {}

// Defined here because the header only declares Mixer and Output, and unique_ptr needs the
// complete types to delete them.
MixerCapture::~MixerCapture() = default;

std::string MixerCapture::header(std::int64_t frames) {
    const auto data = static_cast<std::uint32_t>(frames * kChannels * kBytesPerValue);
    std::string h;
    h += "RIFF";
    // The RIFF size counts everything after itself: 4 + 26 + 12 + 8 = 50 bytes plus the samples.
    // One frame has 8 bytes of samples, so the field holds 58 and the file is 66 bytes long.
    putU32(h, 4 + (8 + 18) + (8 + 4) + 8 + data);
    h += "WAVE";
    // A format other than PCM: the fmt chunk carries its (empty) extension and a fact chunk
    // the length in frames.
    h += "fmt ";
    putU32(h, 18);
    putU16(h, 3);  // IEEE float
    putU16(h, kChannels);
    putU32(h, kRate);
    putU32(h, kRate * kChannels * kBytesPerValue);
    putU16(h, kChannels * kBytesPerValue);
    putU16(h, 8 * kBytesPerValue);
    putU16(h, 0);
    h += "fact";
    putU32(h, 4);
    putU32(h, static_cast<std::uint32_t>(frames));
    h += "data";
    putU32(h, data);
    return h;
}

std::string MixerCapture::begin(const RunOptions& options) {
    const std::string audio = options.audio;
    if (fileKind(audio) == FileKind::Folder) return quote(audio) + " is a folder";
    // Nothing is made above the file: a mistyped folder is told, not created.
    const std::string folder = folderOf(audio);
    if (fileKind(folder) != FileKind::Folder) return "folder " + quote(folder) + " does not exist";
    if (std::string e = file_.open(audio); !e.empty()) return e;
    // The header has the same length for any frame count, so finish() can overwrite this one
    // without touching the samples.
    if (std::string e = file_.write(header(0)); !e.empty()) return e;
    const std::string settings = options.settings.empty() ? std::string(Settings::defaultFile())
                                                          : std::string(options.settings);
    // Made only once the file is ready, so a null mixer_ tells render() that begin() did not
    // succeed.
    mixer_ =
        std::make_unique<Mixer>(joinPath(parentPath(settings), "sounds"), kRate, runSeed(options));
    mixer_->setAcoustic(acoustic_);
    output_ = std::make_unique<Output>(*mixer_);
    block_.assign(static_cast<std::size_t>(kBlockFrames * kChannels), 0.0f);
    bytes_.reserve(block_.size() * kBytesPerValue);
    return {};
}

void MixerCapture::attach(Engine& engine) {
    if (output_) engine.setAudioOutput(output_.get());
}

std::string MixerCapture::render(std::int64_t frames) {
    if (!mixer_) return "was not started";
    while (frames > 0) {
        // A request for 10000 frames is rendered as 4096, 4096 and 1808.
        const std::int64_t n = std::min(frames, kBlockFrames);
        mixer_->render(block_.data(), static_cast<int>(n));
        bytes_.clear();
        for (std::int64_t i = 0; i < n * kChannels; ++i) {
            std::uint32_t bits = 0;
            // Copies the float's bit pattern: 1.0f is 0x3f800000 and goes out as 00 00 80 3f.
            std::memcpy(&bits, &block_[static_cast<std::size_t>(i)], sizeof bits);
            for (int b = 0; b < 4; ++b) bytes_ += static_cast<char>((bits >> (8 * b)) & 0xff);
        }
        if (std::string e = file_.write(bytes_); !e.empty()) return e;
        // Counted after the write succeeds, because finish() puts this total in the header.
        frames_ += n;
        frames -= n;
    }
    return {};
}

std::string MixerCapture::finish(Engine& engine) {
    // Comes before any return, because the engine was given a raw pointer to output_, which dies
    // with this object.
    engine.setAudioOutput(nullptr);
    if (!file_.isOpen()) return "was not started";
    if (std::string e = file_.writeAt(0, header(frames_)); !e.empty()) return e;
    return file_.commit();
}

}  // namespace rd
