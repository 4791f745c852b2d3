// The real binary, headless, with --audio: the window's mix of a short burst of AK47 fire lands
// in a WAV file whose header is right, whose length is the run's real time to the sample, that
// is loud while firing, and whose bytes a seed reproduces; a file that cannot be written stops
// the run before it starts.
#include "app/audio_capture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/headless.h"
#include "engine/audio/wav_fixture.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, not an error, so callers have to rule out
// emptiness where it matters.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Inside single quotes the shell treats every character literally except the quote itself. That
// one closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Little-endian, built from the highest byte down: bytes 80 BB 00 00 give 0xBB80, or 48000. The
// cast to unsigned char stops bytes above 0x7F from being sign-extended. The caller makes sure
// that the bytes exist.
std::uint32_t u32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}
std::uint16_t u16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

/// A WAV file as the capture writes it: its format, and its samples read back.
struct Rendered {
    // Zero defaults make a missing "fmt " or "fact" chunk fail the value checks of a test instead
    // of leaving garbage.
    std::uint16_t tag = 0, channels = 0, bits = 0, align = 0;
    std::uint32_t rate = 0, byteRate = 0, factFrames = 0;
    std::vector<float> samples;  // interleaved
    // Empty when the file was parsed to the end; otherwise the reason it was refused.
    std::string problem;
};

// Checks the RIFF header, then walks the chunks by their sizes, skipping unknown ones. The samples
// must be the last thing in the file.
Rendered parse(const std::string& b) {
    Rendered w;
    auto failed = [&w](std::string why) {
        w.problem = std::move(why);
        return w;
    };
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
        return failed("no RIFF WAVE");
    // The RIFF size leaves out the 8 bytes of the tag and of the size field itself.
    if (u32(b, 4) != b.size() - 8) return failed("RIFF size " + std::to_string(u32(b, 4)));
    bool data = false;
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const std::uint32_t size = u32(b, at + 4);
        // Checked before the body is touched, so the copy of the samples below stays inside the
        // string.
        if (at + 8 + size > b.size()) return failed(id + " chunk runs past the end");
        const std::size_t body = at + 8;
        if (id == "fmt ") {
            w.tag = u16(b, body);
            w.channels = u16(b, body + 2);
            w.rate = u32(b, body + 4);
            w.byteRate = u32(b, body + 8);
            w.align = u16(b, body + 12);
            w.bits = u16(b, body + 14);
        } else if (id == "fact") {
            w.factFrames = u32(b, body);
        } else if (id == "data") {
            // Four bytes to a sample, for 32-bit floats. They are copied with memcpy because the
            // string's bytes need not be aligned for float.
            w.samples.resize(size / 4);
            std::memcpy(w.samples.data(), b.data() + body, w.samples.size() * 4);
            // True only if this chunk ends exactly where the file does, so trailing bytes are
            // reported as a problem.
            data = at + 8 + size == b.size();
        }
        // RIFF pads chunks to an even length without counting the pad byte: a chunk of size 5
        // takes up 6.
        at = body + size + (size & 1);
    }
    if (!data) w.problem = "no data chunk at the end";
    return w;
}

// Gives each test a scratch folder holding the fire script and runs the binary through the shell,
// keeping its exit status and error text. The last test calls the headless run in this process
// instead.
class AudioCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder.
        dir_ = fs::temp_directory_path() / ("rangeday-audio-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // Fire from 0.1 s to 1.4 s; the run ends at --seconds.
        std::ofstream(script()) << "at 0.1 fire down\nat 1.4 fire up\n";
    }
    void TearDown() override {
        // With an error code remove_all does not throw, so a failed cleanup cannot fail the test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path script() const { return dir_ / "burst.txt"; }

    struct Result {
        int status = -1;
        std::string err;
    };
    Result run(const std::vector<std::string>& args) {
        const fs::path err = dir_ / "run.err";
        std::string cmd = shellQuote(RANGEDAY_BINARY);
        for (const std::string& a : args) cmd += " " + shellQuote(a);
        // Only the error stream is kept, in a file that the next run overwrites; the empty input
        // keeps the program from waiting on a terminal.
        cmd += " >/dev/null 2>" + shellQuote(err.string()) + " </dev/null";
        const int raw = std::system(cmd.c_str());
        // system returns a wait status, not an exit code. If the call fails or the shell does not
        // exit normally, the status is -1, which no expected value matches.
        return {raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFile(err)};
    }
    /// The burst, headless, its sound in `file`; sound files from "sounds" beside `settings`.
    Result burst(const fs::path& file, const std::string& seed, const std::string& fps = "60",
                 const fs::path& settings = {}) {
        // The trace goes to the scratch folder too, and without a given path so do the settings,
        // which keeps the user's own settings and sounds out of the result.
        return run({"--headless", "--scene", "AK47", "--script", script().string(), "--seconds",
                    "1.5", "--fps", fps, "--seed", seed, "--settings",
                    (settings.empty() ? dir_ / "settings.json" : settings).string(), "--events",
                    (dir_ / "trace.jsonl").string(), "--audio", file.string()});
    }

    fs::path dir_;
};

TEST_F(AudioCaptureTest, TheBurstIsHeardInAWavFileAsLongAsTheRunToTheSample) {
    // The last frame runs at floor(1.5 * fps) / fps seconds: the sound ends there, rounded down.
    const struct {
        // At 60 fps the last frame is at 1.5 s, and 1.5 * 48000 is 72000. At 7 fps, floor(10.5) is
        // 10, and 10 / 7 * 48000 is 68571.4, cut to 68571.
        const char* fps;
        std::size_t frames;
    } cases[] = {{"60", 72000}, {"7", 68571}};  // 7 fps: frame 10 at 10/7 s
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        const fs::path file = dir_ / "burst.wav";
        const Result r = burst(file, "1", c.fps);
        ASSERT_EQ(r.status, 0) << r.err;
        const Rendered w = parse(readFile(file));
        ASSERT_EQ(w.problem, "");
        EXPECT_EQ(w.tag, 3);  // IEEE float
        EXPECT_EQ(w.channels, 2);
        EXPECT_EQ(w.rate, 48000u);
        EXPECT_EQ(w.bits, 32);
        EXPECT_EQ(w.align, 8);
        EXPECT_EQ(w.byteRate, 48000u * 8);
        EXPECT_EQ(w.factFrames, c.frames);
        // Two floats, left and right, for each frame.
        ASSERT_EQ(w.samples.size(), c.frames * 2);
        // Loud while firing (0.2 s to 1.3 s), and never beyond the limiter's bounds.
        float firing = 0.0f;
        // Frames 9600 and 62400 are 0.2 s and 1.3 s at 48000 Hz, doubled for two channels. The
        // window stays 0.1 s inside the firing at both ends.
        for (std::size_t i = 2 * 9600; i < 2 * 62400; ++i)
            firing = std::max(firing, std::fabs(w.samples[i]));
        EXPECT_GT(firing, 0.1f);
        EXPECT_TRUE(std::all_of(w.samples.begin(), w.samples.end(),
                                [](float v) { return std::fabs(v) < 1.0f; }));
        EXPECT_FALSE(fs::exists(dir_ / ("burst.wav.tmp-" + std::to_string(::getpid()))));
    }
}

TEST_F(AudioCaptureTest, ASeedGivesTheSameBytesAndAnotherSeedOthers) {
    ASSERT_EQ(burst(dir_ / "a.wav", "5").status, 0);
    ASSERT_EQ(burst(dir_ / "b.wav", "5").status, 0);
    ASSERT_EQ(burst(dir_ / "c.wav", "6").status, 0);
    const std::string a = readFile(dir_ / "a.wav");
    // Two missing files would both read as empty and compare equal, so the first must have
    // content.
    EXPECT_FALSE(a.empty());
    // Compared inside EXPECT_TRUE so that a failure does not print whole WAV files.
    EXPECT_TRUE(a == readFile(dir_ / "b.wav"));
    EXPECT_FALSE(a == readFile(dir_ / "c.wav"));
}

TEST_F(AudioCaptureTest, ASoundPackIsHeardAndReadBeforeItsClipSoundsSoEveryRenderIsTheSame) {
    const rd::test::SoundFolder pack;
    pack.write(pack.sounds() / "ak47_shot.wav", rd::test::Wav{}.bytes());
    // The sound folder is looked up beside the settings file, so pointing the settings here is
    // what selects the pack.
    const fs::path settings = pack.base() / "settings.json";
    ASSERT_EQ(burst(dir_ / "plain.wav", "1").status, 0);
    for (const char* name : {"a.wav", "b.wav", "c.wav"})
        ASSERT_EQ(burst(dir_ / name, "1", "60", settings).status, 0);
    const std::string a = readFile(dir_ / "a.wav");
    // The pack's shot already at the first shot (0.1 s; the next comes at 0.2 s), where the
    // window would still play the recipe.
    const Rendered withPack = parse(a), plain = parse(readFile(dir_ / "plain.wav"));
    // Equal lengths mean that the same index is the same moment in both renders.
    ASSERT_EQ(withPack.samples.size(), plain.samples.size());
    // 2 * 48000 * 17 / 100 is 16320 samples, or 0.17 s: past the first shot and short of the
    // second, so a difference must come from the first. Multiplying before dividing keeps the
    // value exact.
    const auto firstShot = static_cast<std::ptrdiff_t>(2 * 48000 * 17 / 100);
    EXPECT_FALSE(std::equal(plain.samples.begin(), plain.samples.begin() + firstShot,
                            withPack.samples.begin()));
    EXPECT_TRUE(a == readFile(dir_ / "b.wav"));
    EXPECT_TRUE(a == readFile(dir_ / "c.wav"));
}

TEST_F(AudioCaptureTest, AFileThatCannotBeWrittenOrAWindowRunIsOneLineAndStatusTwo) {
    const fs::path settings = dir_ / "settings.json";
    // The last case asks for 20000 s. At 48000 frames of 8 bytes a second that is 7.68 billion
    // bytes, more than the 32-bit sizes of a WAV file can state.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--headless", "--frames", "2", "--audio", (dir_ / "no-such-folder" / "x.wav").string()},
         "--audio"},
        {{"--headless", "--frames", "2", "--audio", dir_.string()},
         "--audio"},  // a folder in its place
        {{"--frames", "2", "--audio", (dir_ / "x.wav").string()},
         "--audio renders the sound of a headless run"},
        {{"--headless", "--seconds", "20000", "--audio", (dir_ / "x.wav").string()},
         "longer than a WAV file holds"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(),
                    {"--settings", settings.string(), "--events", (dir_ / "t.jsonl").string()});
        const Result r = run(args);
        SCOPED_TRACE(r.err);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
        // rfind with position 0 can match only at the start, so this tests the prefix.
        EXPECT_EQ(r.err.rfind("rangeday: ", 0), 0u);
        EXPECT_NE(r.err.find(c.says), std::string::npos);
    }
    // Neither the window run nor the overlong one may leave a file behind.
    EXPECT_FALSE(fs::exists(dir_ / "x.wav"));
}

TEST_F(AudioCaptureTest,
       TheFileIsNeverWrittenThroughALinkAtItsTemporaryAndARunThatFailsKeepsTheOldOne) {
    const fs::path file = dir_ / "run.wav";
    const fs::path victim = dir_ / "victim";
    std::ofstream(victim) << "precious";
    std::ofstream(file) << "old";
    // This test runs the capture in its own process, so its own process id gives the temporary's
    // exact name and a link can be planted there beforehand.
    fs::path tmp = file;
    tmp += ".tmp-" + std::to_string(::getpid());
    // Opening the temporary through this link would truncate the victim, so its text shows whether
    // that happened.
    fs::create_symlink(victim, tmp);
    rd::RunOptions o;
    o.headless = true;
    o.content = RANGEDAY_CONTENT_DIR;
    o.settings = dir_ / "settings.json";
    o.events = (dir_ / "trace.jsonl").string();
    o.audio = file;
    // An unknown scene makes the run fail after it was handed a capture; the old file must survive
    // that.
    o.scene = "NoSuchScene";
    std::ostringstream err;
    {
        // The inner scope destroys the capture before the files are examined, so whatever its
        // destructor does is part of what is checked.
        rd::MixerCapture capture;
        EXPECT_EQ(rd::runHeadless(o, err, {}, &capture), 2);
    }
    EXPECT_EQ(readFile(file), "old");
    EXPECT_EQ(readFile(victim), "precious");
    // symlink_status looks at the link itself. Following it would find the victim, which does
    // exist.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));

    // Creating a link throws if the name is taken, so this relies on the failed run having removed
    // the first one.
    fs::create_symlink(victim, tmp);
    o.scene = "AK47";
    // Frame 0 is at time zero, so the 31st frame is at 30 / 60 s. That gives 24000 sample frames,
    // or 48000 floats for two channels.
    o.frames = 31;  // half a second at 60 fps
    {
        rd::MixerCapture capture;
        EXPECT_EQ(rd::runHeadless(o, err, {}, &capture), 0) << err.str();
    }
    EXPECT_EQ(readFile(victim), "precious");
    // Again without following links: the result must be a file of its own, not the planted link
    // moved into place.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(parse(readFile(file)).samples.size(), 2u * 24000);
}

}  // namespace
