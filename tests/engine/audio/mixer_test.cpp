// The game's sound without a device: the recipes, and the mixer driven by audio sources in a
// small scene, pulled straight into buffers.
#include "engine/audio/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/audio/sound_file.h"
#include "engine/audio/synth.h"
#include "engine/core/engine.h"
#include "engine/base/quote.h"
#include "support/alloc_watch.h"
#include "wav_fixture.h"

#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace {

// framesOf(), kFade and most expected lengths are counted at this rate, so a mixer they are
// compared with has to run at it too. The tests that loop over rates work out their lengths from
// their own rate instead.
constexpr int kRate = rd::Mixer::kDefaultRate;

// Leaves `file` as AudioClip sets it; a test that wants a sound file either sets `file` afterwards
// or names the clip after the file.
rd::AudioClip makeClip(std::string name, std::string synth, float length,
                       std::map<std::string, float> params = {}) {
    rd::AudioClip c;
    c.name = std::move(name);
    c.synth = std::move(synth);
    c.length = length;
    c.params = std::move(params);
    return c;
}

// Rounds to the nearest frame, so a float length a hair under a whole count does not lose a frame.
// At 48000 Hz, 0.06 s gives 2880.
int framesOf(float seconds) {
    return static_cast<int>(std::lround(seconds * kRate));
}

/// Every shot recipe of the content: the shared sounds and each scene's, by name.
std::vector<rd::AudioClip> contentShots() {
    const fs::path content = RANGEDAY_CONTENT_DIR;
    // The shared sounds go first in the list because the first clip of a name is the one kept
    // below.
    std::vector<fs::path> files{content / "sounds.json"};
    for (const auto& e : fs::directory_iterator(content / "scenes"))
        if (e.path().extension() == ".json") files.push_back(e.path());
    std::map<std::string, rd::AudioClip> shots;
    for (const fs::path& file : files) {
        std::ifstream in(file);
        const nlohmann::json doc = nlohmann::json::parse(in);
        // sounds.json is itself the map of sounds, while a scene holds its map under "sounds". A
        // scene without that key yields an empty object and adds nothing.
        const nlohmann::json sounds =
            file.filename() == "sounds.json" ? doc : doc.value("sounds", nlohmann::json::object());
        for (const auto& sound : sounds.items()) {
            const nlohmann::json& c = sound.value();
            if (c.value("synth", "") != "gunshot") continue;
            rd::AudioClip clip = makeClip(sound.key(), "gunshot", c.value("length", 0.0f));
            // Kept in a named variable because items() refers to the object it is called on and
            // does not keep a copy of it.
            const nlohmann::json params = c.value("params", nlohmann::json::object());
            for (const auto& param : params.items())
                clip.params[param.key()] = param.value().get<float>();
            // emplace() does nothing when the name is already there, so a shared shot wins over a
            // scene's shot of the same name and a name is tested once.
            shots.emplace(sound.key(), std::move(clip));
        }
    }
    std::vector<rd::AudioClip> out;
    // The map hands the clips over sorted by name, so the result does not follow the order in
    // which the directory is listed.
    for (auto& [name, clip] : shots) out.push_back(std::move(clip));
    return out;
}

/// Frames a stopped voice takes to go.
const int kFade = static_cast<int>(std::lround(rd::Mixer::kFadeSeconds * kRate));

double rms(const std::vector<float>& s, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    to = std::min(to, s.size());
    if (from >= to) return 0.0;
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// The largest absolute value, 0 for an empty buffer. A NaN sample leaves the result as it was,
// because a comparison with NaN is false; a caller that cares must test for finite values
// separately.
float peak(const std::vector<float>& s) {
    float p = 0.0f;
    for (const float x : s) p = std::max(p, std::fabs(x));
    return p;
}

// Counts sign changes among the first `to` samples, with 0 counted as positive. A sine changes
// sign twice a cycle, so 0.25 s of 500 Hz, which is 125 cycles, gives about 250 at whatever sample
// rate.
int zeroCrossings(const std::vector<float>& s, std::size_t to) {
    int n = 0;
    for (std::size_t i = 1; i < std::min(to, s.size()); ++i)
        if ((s[i - 1] < 0.0f) != (s[i] < 0.0f)) ++n;
    return n;
}

/// One past the last sample louder than a whisper; 0 for silence.
std::size_t audibleEnd(const std::vector<float>& s) {
    // `i` stands one past the sample looked at, so the unsigned counter stops at 0 and does not
    // wrap round.
    for (std::size_t i = s.size(); i > 0; --i)
        if (std::fabs(s[i - 1]) > 1e-4f) return i;
    return 0;
}

/// The largest step between neighbours inside the clip, and the step across its loop point.
struct Steps {
    float inside = 0.0f;
    float wrap = 0.0f;
};
// Needs at least one sample, since front() and back() are read without a check.
Steps steps(const std::vector<float>& s) {
    Steps st;
    for (std::size_t i = 1; i < s.size(); ++i)
        st.inside = std::max(st.inside, std::fabs(s[i] - s[i - 1]));
    // A looping voice goes from the last sample straight to the first, so this is the step heard
    // at the loop point.
    st.wrap = std::fabs(s.front() - s.back());
    return st;
}

// A mixer wired to an engine with an empty scene. Tests add sources with source(), start sounds on
// them and pull the result with render(), which moves the voices on by the frames it returns.
// expected() moves nothing, so a test that has already rendered some frames must pass their number
// as `from`.
class MixerTest : public ::testing::Test {
protected:
    MixerTest() {
        engine.setBuildList({"T"});
        // loadFromText() returns its error text, empty when the scene loaded. It is an EXPECT
        // because the ASSERT macros return from the function and cannot be used in a constructor.
        EXPECT_EQ(engine.loadFromText("T", R"({"objects":[]})", "T.json"), "");
        engine.setAudioOutput(&mixer);
        mixer.setAcoustic(0.0f);  // dry: these tests check the mixing itself, sample for sample
    }

    // The engine's object owns the component, so the pointer is good until that object is
    // destroyed. The volume is set in the field before anything plays; later changes go through
    // setVolume().
    rd::AudioSource* source(const std::string& name, float volume = 1.0f) {
        rd::AudioSource* s = engine.createObject(name)->addComponent<rd::AudioSource>();
        s->volume = volume;
        return s;
    }

    /// Renders `frames` frames in blocks the size a device asks for; returns the left channel,
    /// after checking the right one matches it.
    std::vector<float> render(int frames) {
        std::vector<float> stereo(static_cast<std::size_t>(frames) * 2,
                                  7.0f);  // must be overwritten
        // `at` counts frames while the buffer holds two floats a frame, hence the 2 * at. 1000
        // frames are pulled as 512 and then 488.
        for (int at = 0; at < frames; at += 512)
            mixer.render(stereo.data() + 2 * at, std::min(512, frames - at));
        std::vector<float> mono(static_cast<std::size_t>(frames));
        for (std::size_t i = 0; i < mono.size(); ++i) {
            mono[i] = stereo[2 * i];
            // An EXPECT, since an ASSERT needs a function that returns void.
            EXPECT_EQ(stereo[2 * i + 1], mono[i]) << "frame " << i;
        }
        return mono;
    }

    /// `gain` times the clip's own samples, from sample `from` on, for `frames` frames.
    std::vector<float> expected(const rd::AudioClip& clip, float gain, std::size_t from,
                                int frames) {
        // Describes a voice at pitch 1 that does not loop and stays below the limiter. The looping
        // test works out its own samples with i % n.
        const std::vector<float>& s = *mixer.samplesFor(clip);
        // Frames beyond the clip's end stay 0, so a comparison may run on past it and checks the
        // silence there as well.
        std::vector<float> out(static_cast<std::size_t>(frames), 0.0f);
        for (std::size_t i = 0; i < out.size() && from + i < s.size(); ++i)
            out[i] = gain * s[from + i];
        return out;
    }

    // The mixer outlives the engine: sources stop themselves through it while the scene goes.
    rd::Mixer mixer;
    rd::Engine engine;
    rd::AudioClip shot =
        makeClip("ak47_shot", "gunshot", 0.45f,
                 {{"body", 0.8f}, {"crack", 0.9f}, {"tail", 0.35f}, {"takes", 1.0f}});  // one known buffer
    rd::AudioClip tone = makeClip("tone", "sweep", 0.4f, {{"from", 300.0f}, {"to", 600.0f}});
    // Short, so that 3.5 lengths, 16800 frames at 48000 Hz, take a looping voice past its loop
    // point three times.
    rd::AudioClip hum = makeClip("hum", "servo", 0.1f, {{"freq", 180.0f}});
};

TEST_F(MixerTest, ScriptedShotIsHeardAndFollowsVolume) {
    rd::AudioSource* gun = source("Gun", 0.2f);
    // The 1000 frames beyond the clip let the voice reach its end inside this render, which the
    // voice count below relies on.
    const int frames = framesOf(shot.length) + 1000;

    gun->playOneShot(&shot);
    const std::vector<float> quiet = render(frames);
    EXPECT_GT(rms(quiet), 1e-3);
    EXPECT_EQ(mixer.voiceCount(), 0u) << "a finished one-shot goes away";
    // Below the limiter the mix is the clip itself, scaled.
    const std::vector<float> want = expected(shot, 0.2f, 0, frames);
    for (int i = 0; i < frames; ++i) ASSERT_NEAR(quiet[i], want[i], 1e-6f) << "frame " << i;

    // The first shot has ended by now, so this sets the level the next one starts with. 0.4
    // against 0.2 is the factor of two expected between the rms values.
    gun->setVolume(0.4f);
    gun->playOneShot(&shot);
    const std::vector<float> loud = render(frames);
    EXPECT_NEAR(rms(loud) / rms(quiet), 2.0, 0.02);

    gun->playOneShot(&shot, 0.5f);  // the one-shot's own scale multiplies the source volume
    const std::vector<float> half = render(frames);
    // 0.4 times 0.5 gives the 0.2 of the first shot, so the samples must match it one by one.
    for (int i = 0; i < frames; ++i) ASSERT_NEAR(half[i], quiet[i], 1e-6f) << "frame " << i;
}

TEST_F(MixerTest, VolumeChangesWhilePlayingReachMainVoiceAndOneShots) {
    rd::AudioSource* gun = source("Gun", 0.2f);
    rd::AudioSource* motor = source("Motor", 0.1f);
    motor->clip = &tone;
    motor->play();
    gun->playOneShot(&shot, 0.5f);  // plays at 0.1, then at half of whatever the source gets
    const int first = 4000;
    // 4000 and 6000 frames together stay inside both clips, 21600 and 19200 frames long, so both
    // voices still sound at the last frame compared.
    const int second = 6000;
    const std::vector<float> before = render(first);
    gun->setVolume(0.4f);
    motor->setVolume(0.3f);
    const std::vector<float> after = render(second);

    const std::vector<float> shotBefore = expected(shot, 0.1f, 0, first);
    const std::vector<float> toneBefore = expected(tone, 0.1f, 0, first);
    for (int i = 0; i < first; ++i)
        ASSERT_NEAR(before[i], shotBefore[i] + toneBefore[i], 1e-6f) << "frame " << i;
    // The clips are picked up 4000 samples in: a volume change must not restart a voice. The shot
    // goes to 0.4 times 0.5, the tone to 0.3, and both must be at the new level from the first
    // frame rendered after the change.
    const std::vector<float> shotAfter = expected(shot, 0.2f, first, second);
    const std::vector<float> toneAfter = expected(tone, 0.3f, first, second);
    for (int i = 0; i < second; ++i)
        ASSERT_NEAR(after[i], shotAfter[i] + toneAfter[i], 1e-6f) << "frame " << first + i;
}

TEST_F(MixerTest, PitchChangesSpeedAndHeight) {
    rd::AudioSource* src = source("Src", 0.3f);
    src->clip = &tone;
    const int n = framesOf(tone.length);
    const int frames = n + 2000;

    src->play();
    const std::vector<float> normal = render(frames);
    const std::size_t normalEnd = audibleEnd(normal);
    // The limit is 1 percent, 192 of 19200 frames, because audibleEnd() stops at the last sample
    // above its threshold, which may lie a little before the clip's real end.
    EXPECT_NEAR(static_cast<double>(normalEnd), n, 0.01 * n);

    src->setPitch(2.0f);
    src->play();
    const std::vector<float> fast = render(frames);
    const std::size_t fastEnd = audibleEnd(fast);
    EXPECT_NEAR(static_cast<double>(fastEnd), n / 2.0, 0.01 * n);
    // Crossings per frame, not their total: at double speed the same number of crossings falls in
    // half as many frames, so the total would hardly change while the rate doubles.
    const double normalRate = zeroCrossings(normal, normalEnd) / static_cast<double>(normalEnd);
    const double fastRate = zeroCrossings(fast, fastEnd) / static_cast<double>(fastEnd);
    EXPECT_NEAR(fastRate / normalRate, 2.0, 0.1);

    // Raised halfway through: the rest plays at double speed.
    src->setPitch(1.0f);
    src->play();
    // A quarter of the clip, 4800 of its 19200 frames, plays at normal speed. The 14400 samples
    // left then take 7200 frames at pitch 2, counted from the start of `rest`.
    const int head = n / 4;
    render(head);
    src->setPitch(2.0f);
    const std::vector<float> rest = render(frames);
    EXPECT_NEAR(static_cast<double>(audibleEnd(rest)), (n - head) / 2.0, 0.01 * n);

    // Zero and backwards pitch crawl forwards instead of sticking or reading before the start.
    for (const float p : {0.0f, -1.0f}) {
        src->setPitch(p);
        src->play();
        // These 21200 frames are more than the clip lasts at pitch 1, so a voice still there has
        // advanced slower than that. They also give the voice stopped in the pass before time to
        // fade out, which keeps the count at one.
        render(frames);
        EXPECT_EQ(mixer.voiceCount(), 1u) << "pitch " << p;
        src->stop();
    }
}

TEST_F(MixerTest, StopSilencesEverythingOfOneSource) {
    rd::AudioSource* a = source("A", 0.2f);
    rd::AudioSource* b = source("B", 0.2f);
    a->clip = &hum;
    a->loop = true;
    a->play();
    a->playOneShot(&shot);
    a->playOneShot(&tone);
    b->playOneShot(&shot);
    // The looping hum and two one-shots of A, and one shot of B.
    EXPECT_EQ(mixer.voiceCount(), 4u);
    render(1000);

    a->stop();
    render(kFade);  // A fades out
    EXPECT_EQ(mixer.voiceCount(), 1u);
    const std::vector<float> onlyB = render(2000);
    // B went on playing through A's fade, so its samples are compared from 1000 + kFade on.
    const std::vector<float> want = expected(shot, 0.2f, 1000 + kFade, 2000);
    for (int i = 0; i < 2000; ++i) ASSERT_NEAR(onlyB[i], want[i], 1e-6f) << "frame " << i;

    // A source that goes away stops too, so no voice outlives its source.
    a->play();
    // Two ways for a source to go: B's object is switched off while its shot still has samples
    // left, and A's is destroyed while its loop plays. A frame is run before the mix is checked,
    // and from the destroy on `a` must not be used.
    b->gameObject().setActive(false);
    engine.destroy(&a->gameObject());
    engine.runFrame(0);
    render(kFade);
    EXPECT_EQ(mixer.voiceCount(), 0u);
    EXPECT_EQ(peak(render(1000)), 0.0f);
}

TEST_F(MixerTest, LoopingPlayRepeatsUntilStoppedAndPlayReplacesIt) {
    rd::AudioSource* src = source("Motor", 0.25f);
    src->clip = &hum;
    src->loop = true;
    src->play();
    const std::size_t n = mixer.samplesFor(hum)->size();
    const int frames = static_cast<int>(3.5 * static_cast<double>(n));
    // 3.5 lengths of the loop, so the comparison crosses the loop point three times and ends in
    // the middle of a pass.
    const std::vector<float> out = render(frames);
    const std::vector<float>& s = *mixer.samplesFor(hum);
    for (std::size_t i = 0; i < out.size(); ++i) {
        // During the fade-in the sample is checked against its full level as an upper bound,
        // leaving the shape of the fade open. s[i] is read without a modulo here, so the hum must
        // be at least kFade samples long.
        if (i < static_cast<std::size_t>(kFade))
            ASSERT_LE(std::fabs(out[i]), 0.25f * std::fabs(s[i]) + 1e-6f) << "fading in: " << i;
        else
            ASSERT_NEAR(out[i], 0.25f * s[i % n], 1e-6f) << i;
    }
    // Checks the last half pass by itself: a loop that had died away would fail here even with
    // loud passes before it.
    EXPECT_GT(rms(out, 3 * n), 0.05);

    // A new play() takes over the one main voice; one-shots come on top.
    src->clip = &tone;
    src->play();
    src->playOneShot(&shot);
    src->playOneShot(&shot);
    // The fading hum, the tone that took its place and the two shots.
    EXPECT_EQ(mixer.voiceCount(), 4u) << "the hum it replaced fades out";
    // Long enough for the 21600 frames of the shots to end and for the 19200 of the tone to wrap,
    // since `loop` is still set on the source.
    render(framesOf(shot.length) + 100);
    EXPECT_EQ(mixer.voiceCount(), 1u) << "the looping tone stays, the shots end";

    src->stop();
    render(kFade);
    EXPECT_EQ(mixer.voiceCount(), 0u);
    EXPECT_EQ(peak(render(2000)), 0.0f);

    // Between samples across the loop point, the last sample blends into the first.
    rd::AudioClip roar = makeClip("roar", "flame", 0.05f);
    const std::vector<float>& r = *mixer.samplesFor(roar);
    src->clip = &roar;
    src->setPitch(0.5f);
    src->play();
    // At pitch 0.5 a voice moves half a sample a frame. With the 2400 samples of 0.05 s, frame
    // 4799 falls at position 2399.5, midway between the last sample and the first, and frame 4800
    // falls exactly on the first. The fade-in has to be over by then, as full volume is expected.
    const std::vector<float> slow = render(static_cast<int>(2 * r.size() + 2));
    EXPECT_NEAR(slow[2 * r.size() - 1], 0.25f * 0.5f * (r.back() + r.front()), 1e-6f);
    EXPECT_NEAR(slow[2 * r.size()], 0.25f * r.front(), 1e-6f);
}

TEST_F(MixerTest, RapidShotsAreRoundedOffNeverHeldFlatAndStayCentred) {
    // Pistol shots tapped as fast as a finger can, each at full volume, overlapping.
    rd::AudioClip pistol =
        makeClip("9mm_shot", "gunshot", 0.35f, {{"body", 0.55f}, {"crack", 1.0f}, {"tail", 0.25f}});
    rd::AudioSource* gun = source("Pistol");
    rd::AudioSource* room = source("Room");
    std::vector<float> out;
    for (int shotNo = 0; shotNo < 30; ++shotNo) {
        gun->playOneShot(&pistol, 1.0f);
        room->playOneShot(&pistol, 0.8f);  // loud enough together to reach the limiter
        // A new pair of shots starts every 2880 frames while a clip lasts 16800, so about six
        // plays of each source overlap once the burst is under way.
        const std::vector<float> part = render(framesOf(0.06f));
        out.insert(out.end(), part.begin(), part.end());
    }
    // Half a second outlasts the 0.35 s clip, so the last shots are heard to their end and count
    // in the mean.
    const std::vector<float> tail = render(framesOf(0.5f));
    out.insert(out.end(), tail.begin(), tail.end());
    EXPECT_LT(peak(out), 1.0f);
    EXPECT_GT(peak(out), 0.5f);
    // No run of (nearly) equal loud samples: the limiter bends the peaks, it does not cap them.
    int run = 1, longest = 1;
    for (std::size_t i = 1; i < out.size(); ++i) {
        // `run` counts the sample itself, so it starts again at 1, and a longest run of 2 means
        // one pair of nearly equal neighbours. Such a pair is natural at the rounded top of a
        // wave; three in a row would be a flat stretch.
        run = std::fabs(out[i]) > 0.5f && std::fabs(out[i] - out[i - 1]) < 1e-4f ? run + 1 : 1;
        longest = std::max(longest, run);
    }
    EXPECT_LE(longest, 2);
    const float top = peak(out);
    // The highest sample counts itself, so at most two others may lie within 1e-4 of it. This
    // finds peaks that reach one level at separate moments, which the run count above does not
    // see.
    const auto atTop = std::count_if(out.begin(), out.end(), [&](float x) { return std::fabs(x) > top - 1e-4f; });
    EXPECT_LE(atTop, 3) << "peaks pile up against a cap";
    double sum = 0.0;
    for (const float x : out) sum += x;
    // Dry, the takes keep their own small offsets (the range's DC filter takes them out), and
    // which takes play moves the mean a little.
    EXPECT_NEAR(sum / static_cast<double>(out.size()), 0.0, 0.005) << "the mix sits off centre";
}

TEST_F(MixerTest, VolleysStayWithinFullScale) {
    std::vector<rd::AudioSource*> guns;
    for (int i = 0; i < 40; ++i) guns.push_back(source("Gun" + std::to_string(i)));
    for (rd::AudioSource* g : guns) g->playOneShot(&shot);
    // With the 40 shots above this asks for 340 voices. The check is that their number is held to
    // kMaxVoices; it does not say which shots give way.
    for (int i = 0; i < 300; ++i) guns[0]->playOneShot(&shot);  // a runaway burst
    EXPECT_LE(mixer.voiceCount(), rd::Mixer::kMaxVoices);
    const std::vector<float> out = render(framesOf(shot.length));
    EXPECT_LE(peak(out), 1.0f);
    EXPECT_GT(rms(out), 0.05);
}

// ---------------------------------------------------------------------------------------------
// Sound files

TEST_F(MixerTest, NoShotOfTheContentPlaysOneTakeTwiceInARow) {
    std::vector<rd::AudioClip> shots = contentShots();
    ASSERT_FALSE(shots.empty());
    rd::AudioSource* gun = source("Gun", 0.5f);
    constexpr int kHead = 32;  // enough of a play to tell its take
    for (rd::AudioClip& clip : shots) {
        SCOPED_TRACE(clip.name);
        // A content shot needs at least two takes to pass: with one, all the plays after the first
        // would count as repeats.
        const int takes = rd::takesOf(clip);
        // -1 equals no take number, so the first play is not a repeat.
        int last = -1;
        int repeats = 0;
        for (int play = 0; play < 200; ++play) {
            // The head is compared with the take at full volume from its first sample, so a
            // one-shot must start without the fade-in a loop gets.
            gun->playOneShot(&clip);
            const std::vector<float> head = render(kHead);
            gun->stop();
            // The stopped voice must be gone before the next play, or its fading samples would be
            // added to the next head and no take would match.
            render(kFade + 1);
            int heard = -1;
            for (int take = 0; take < takes && heard < 0; ++take) {
                // Matches the head against the takes in turn at the source's volume of 0.5; the
                // first take that agrees in all 32 samples is the one heard.
                const std::vector<float>& s = *mixer.samplesFor(clip, take);
                bool same = true;
                for (int i = 0; i < kHead && same; ++i)
                    same = std::fabs(head[static_cast<std::size_t>(i)] - 0.5f * s[static_cast<std::size_t>(i)]) < 1e-6f;
                if (same) heard = take;
            }
            // Stops at a play that matches no take, because `last` would then hold -1 and the
            // count of repeats would mean nothing.
            ASSERT_GE(heard, 0) << "play " << play << " is one of the " << takes << " takes";
            repeats += heard == last;
            last = heard;
        }
        EXPECT_EQ(repeats, 0) << "of " << takes << " takes";
    }
}

TEST_F(MixerTest, ALoopComesInAndAStopGoesOutWithoutAStep) {
    // The flamethrower's roar starts wherever its noise is and may be stopped at its loudest:
    // switched on or off, either is a click. Faded, no step is larger than the roar's own
    // largest step plus one fade step of its peak.
    rd::AudioClip roar = makeClip("flame_roar", "flame", 2.0f);
    const std::vector<float>& s = *mixer.samplesFor(roar);
    constexpr float kVolume = 0.5f;
    float own = 0.0f;
    for (std::size_t i = 1; i < s.size(); ++i) own = std::max(own, std::fabs(s[i] - s[i - 1]));
    // A faded sample is the clip's sample times a gain. From one frame to the next the product
    // changes by at most the clip's own step plus the change of gain, 1 / kFade, times the peak;
    // all of it is scaled by the volume.
    const float bound = kVolume * (own + peak(s) / static_cast<float>(kFade)) + 1e-6f;
    // The search starts after kFade samples so that the loop has reached full level when it is
    // stopped, and ends halfway through the clip, before the loop point.
    std::size_t loudest = static_cast<std::size_t>(kFade);
    for (std::size_t i = loudest; i < s.size() / 2; ++i)
        if (std::fabs(s[i]) > std::fabs(s[loudest])) loudest = i;

    rd::AudioSource* flamer = source("Flamer", kVolume);
    flamer->clip = &roar;
    flamer->loop = true;
    flamer->play();
    // With this one silent sample in front, the jump into the first frame counts as a step. It
    // also shifts the indices: out[i] is frame i - 1.
    std::vector<float> out{0.0f};  // silence before
    // Renders the frames before `loudest`, so the first frame after stop() is the loudest sample
    // itself.
    const std::vector<float> start = render(static_cast<int>(loudest));
    out.insert(out.end(), start.begin(), start.end());
    flamer->stop();
    // Twice the fade, so that the second half must be silent.
    const std::vector<float> end = render(2 * kFade);
    out.insert(out.end(), end.begin(), end.end());
    auto largestStep = [&](std::size_t from, std::size_t to) {
        float most = 0.0f;
        for (std::size_t i = from + 1; i < to; ++i) most = std::max(most, std::fabs(out[i] - out[i - 1]));
        return most;
    };
    // Two fades' length takes in the fade-in and the passage from it to full level.
    EXPECT_LE(largestStep(0, 2 * static_cast<std::size_t>(kFade)), bound) << "coming in";
    // Begins ten samples before the stop, so the step from the playing loop into its fade is
    // included.
    EXPECT_LE(largestStep(start.size() - 10, out.size()), bound) << "stopped at its loudest";
    // Out of silence it rises no faster than the fade: switched on, the first sample alone
    // would be a step of its full size.
    for (std::size_t i = 1; i < static_cast<std::size_t>(kFade); ++i)
        ASSERT_LE(std::fabs(out[i]), kVolume * peak(s) * static_cast<float>(i) / static_cast<float>(kFade) + 1e-6f)
            << "coming in, frame " << i - 1;
    EXPECT_EQ(out.back(), 0.0f) << "gone once faded";
    EXPECT_EQ(mixer.voiceCount(), 0u);
}

TEST(MixerFiles, WavFileReplacesTheRecipeAndBadOnesFallBack) {
    const rd::test::SoundFolder folder;
    folder.write(folder.sounds() / "tone.wav", rd::test::Wav{}.bytes());
    // A readable sound one level above the sounds folder, there for the names with ".." in them to
    // point at.
    folder.write(folder.base() / "outside.wav", rd::test::Wav{}.bytes());

    // Declared before the mixer that reports to it, so it outlives the mixer.
    rd::test::Lines lines;
    rd::Mixer mixer(folder.sounds(), kRate, 1, lines.sink());
    rd::AudioClip clip = makeClip("bolt", "click", 0.05f, {{"freq", 600.0f}});
    // The recipe as a mixer without sound files plays it.
    const std::vector<float> recipe = *rd::Mixer().samplesFor(clip);

    clip.file = "tone.wav";
    // Both builds end with the same samples; they differ in what the first request returns. Where
    // files are read aside it returns the recipe and sets the read going, and elsewhere it returns
    // the file.
    if (rd::Mixer::kReadsFilesAside) {
        EXPECT_EQ(*mixer.samplesFor(clip), recipe)
            << "the file is read on its own thread, not on the way to a voice";
    } else {
        EXPECT_NE(*mixer.samplesFor(clip), recipe)
            << "without threads it is read when first asked for";
    }
    // Waits for the file. The order used in these tests is to ask, so that the read begins, then
    // finish loading, then ask again for the result.
    mixer.finishLoading();
    const std::vector<float> wav = *mixer.samplesFor(clip);
    EXPECT_NEAR(static_cast<double>(wav.size()), 0.25 * kRate, 0.01 * kRate)
        << "resampled to 48 kHz";
    EXPECT_NEAR(peak(wav), 0.5f, 0.03f) << "the two channels averaged";
    EXPECT_NEAR(zeroCrossings(wav, wav.size()), 250, 3) << "still 500 Hz";

    // The clip keeps its name and changes its file, so these requests also check that the samples
    // of tone.wav do not stick to the name "bolt".
    for (const char* bad : {"missing.wav", "../outside.wav", "", "/etc/hostname"}) {
        clip.file = bad;
        mixer.samplesFor(clip);
        mixer.finishLoading();
        EXPECT_EQ(*mixer.samplesFor(clip), recipe) << bad;
    }
    EXPECT_TRUE(lines.seen.empty()) << "no file there, nothing to say: " << lines.seen.front();

    // A file named after the clip replaces it whatever the clip says.
    folder.write(folder.sounds() / "bolt.wav", rd::test::Wav{.seconds = 0.5}.bytes());
    // A new mixer, so that nothing the first one has already loaded for this clip can answer.
    rd::Mixer fresh(folder.sounds(), kRate, 1, lines.sink());
    clip.file = "tone.wav";
    fresh.samplesFor(clip);
    fresh.finishLoading();
    EXPECT_NEAR(static_cast<double>(fresh.samplesFor(clip)->size()), 0.5 * kRate, 0.01 * kRate);
    clip.name = "../outside";
    fresh.samplesFor(clip);
    fresh.finishLoading();
    EXPECT_EQ(fresh.samplesFor(clip)->size(), wav.size())
        << "a clip name does not leave the folder";
}

TEST(MixerFiles, EachKindOfSampleIsReadAtItsRate) {
    struct Good {
        const char* name;
        rd::test::Wav wav;
    };
    // Fields not named keep their defaults, so all six hold the same 0.25 s of 500 Hz and differ
    // in rate, width, channels and header. That is why one set of expectations serves them all.
    const Good goods[] = {
        {"pcm16_24k_stereo", {}},
        {"pcm8_8k_mono", {.channels = 1, .rate = 8000, .bits = 8}},
        {"pcm24_192k_extended", {.tag = 0xFFFE, .rate = 192000, .bits = 24}},
        {"pcm32_96k_mono", {.channels = 1, .rate = 96000, .bits = 32}},
        {"float_44k_with_list", {.tag = 3, .rate = 44100, .bits = 32, .listChunk = true}},
        {"float_48k_extended", {.tag = 0xFFFE, .rate = 48000, .bits = 32, .floats = true}},
    };
    const rd::test::SoundFolder folder;
    rd::test::Lines lines;
    // The mixer is made before the files are written, so it has to look for a file when the clip
    // is asked for and not list the folder at the start.
    rd::Mixer mixer(folder.sounds(), kRate, 1, lines.sink());
    for (const Good& g : goods) {
        folder.write(folder.sounds() / (std::string(g.name) + ".wav"), g.wav.bytes());
        // The recipe is 0.05 s long, 2400 frames at 48000 Hz, so a fall back to it cannot pass for
        // the 12000 frames of the file.
        const rd::AudioClip clip = makeClip(g.name, "click", 0.05f);
        mixer.samplesFor(clip);
        mixer.finishLoading();
        const std::vector<float> wav = *mixer.samplesFor(clip);
        // Whatever the source rate, the result is 12000 frames: 2000 read at 8 kHz are stretched
        // to that and 48000 read at 192 kHz are thinned to it. Two frames are allowed for
        // rounding.
        EXPECT_NEAR(static_cast<double>(wav.size()), 0.25 * kRate, 2.0) << g.name;
        EXPECT_NEAR(peak(wav), 0.5f, 0.03f) << g.name;
        EXPECT_NEAR(zeroCrossings(wav, wav.size()), 250, 3) << g.name;
    }
    // The message is evaluated when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(lines.seen.empty()) << lines.seen.front();
}

TEST(MixerFiles, DamagedOrOutsizedFilesAreRefusedWithALineBeforeTheyAreRead) {
    rd::test::Wav good;
    std::string cut = good.bytes();
    // The header still declares the whole length, while half of the bytes are there.
    cut.resize(cut.size() / 2);
    struct Bad {
        const char* name;
        std::string bytes;
        const char* says;
    };
    // A file's bytes go with a part of the sentence that must name its trouble. For huge_riff the
    // size stated is 8 more than the field, 4294967280 + 8, because a RIFF size leaves out its own
    // eight-byte header.
    const Bad bads[] = {
        {"header_only", rd::test::Wav{.seconds = 0}.bytes(), "holds no sound"},
        {"no_data_chunk", rd::test::Wav{.dataChunk = false}.bytes(), "holds no sound"},
        {"huge_data", rd::test::Wav{.dataBytes = 0xFFFFFFF0}.bytes(),
         "\"data\" chunk declares 4294967280 bytes"},
        {"huge_riff", rd::test::Wav{.riffBytes = 0xFFFFFFF0}.bytes(), "declares 4294967288 bytes"},
        {"truncated", cut, "is cut short"},
        {"one_hertz", rd::test::Wav{.rate = 1, .seconds = 8000}.bytes(),
         "plays at 1 Hz; 8000 to 192000 Hz"},
        {"no_channels", rd::test::Wav{.channels = 0}.bytes(), "has no channels"},
        {"nine_channels", rd::test::Wav{.channels = 9}.bytes(), "has 9 channels"},
        {"odd_alignment", rd::test::Wav{.align = 3}.bytes(), "block alignment of 3 bytes"},
        {"twelve_bits", rd::test::Wav{.bits = 12}.bytes(), "12-bit PCM"},
        {"compressed", rd::test::Wav{.tag = 2}.bytes(), "format 2"},
        {"too_long", rd::test::Wav{.channels = 1, .rate = 8000, .bits = 8, .seconds = 31}.bytes(),
         "is 31.0 s long; at most 30 s"},
        {"not_a_wav", "RIFF not really a wave", "is not a WAV file"},
        {"too_big", rd::test::Wav{}.bytes(), "more than a sound file may be (47 MB)"},
    };
    const rd::test::SoundFolder folder;
    for (const Bad& b : bads) {
        const fs::path path =
            folder.write(folder.sounds() / (std::string(b.name) + ".wav"), b.bytes);
        // The content is a well-formed sound, so the size on disk, one byte over the limit, is the
        // reason left to refuse it.
        if (std::string_view(b.name) == "too_big")
            fs::resize_file(path, rd::kMaxSoundFileBytes + 1);  // sparse
        const rd::AudioClip clip = makeClip(b.name, "click", 0.05f);
        // Made before the watch begins, so that this mixer's own allocations are not counted.
        const std::vector<float> recipe = *rd::Mixer().samplesFor(clip);

        // A new list and a new mixer for each file, so the single line expected below is about
        // this file.
        rd::test::Lines lines;
        rd::Mixer mixer(folder.sounds(), kRate, 1, lines.sink());
        rd::testing::startWatchingAllocations();
        mixer.samplesFor(clip);
        // The watch stays open across this call because the read may take place on the file
        // thread; stopping sooner could miss its allocations.
        mixer.finishLoading();
        const rd::testing::AllocationsSeen seen = rd::testing::stopWatchingAllocations();
        EXPECT_EQ(*mixer.samplesFor(clip), recipe) << b.name << ": the recipe plays";
        ASSERT_EQ(lines.seen.size(), 1u) << b.name;
        // rfind() with position 0 can match at the start and nowhere else, which makes this a test
        // of the line's prefix.
        EXPECT_EQ(lines.seen[0].rfind("sound file " + rd::quote(path.string()) + " ", 0), 0u)
            << lines.seen[0];
        EXPECT_NE(lines.seen[0].find(b.says), std::string::npos) << lines.seen[0];
        EXPECT_NE(lines.seen[0].find("; its recipe plays instead"), std::string::npos)
            << lines.seen[0];
        EXPECT_EQ(lines.seen[0].find('\n'), std::string::npos) << lines.seen[0];
        if (rd::testing::kAllocationsWatched) {
            // One MiB leaves ample room for the recipe, 2400 floats or 9600 bytes, but not for a
            // buffer sized from the 4 GB that two of the headers declare.
            EXPECT_LT(seen.largest, 1u << 20)
                << b.name << ": allocated from what it declares";
        }
    }
}

TEST(MixerFiles, TheMixerPlaysWhatTheReaderGivesWhicheverThreadReadsIt) {
    // With threads the file thread reads it, without them the first call; the samples are the
    // reader's either way, at either of the browser's rates.
    const rd::test::SoundFolder folder;
    const struct {
        const char* name;
        rd::test::Wav wav;
    } files[] = {
        {"pcm16_24k_stereo", {}},
        {"float_44k_mono", {.tag = 3, .channels = 1, .rate = 44100, .bits = 32}},
        {"float_48k_stereo", {.tag = 3, .rate = 48000, .bits = 32}},
    };
    for (const int rate : {44100, 48000}) {
        // One mixer for each rate: samples are converted to the rate it was made with, so both
        // rates need their own direct read to compare with.
        rd::Mixer mixer(folder.sounds(), rate);
        for (const auto& f : files) {
            SCOPED_TRACE(std::string(f.name) + " at " + std::to_string(rate));
            const fs::path path =
                folder.write(folder.sounds() / (std::string(f.name) + ".wav"), f.wav.bytes());
            std::vector<float> direct;
            const std::atomic<bool> go{false};
            // Reads the file without a mixer, as the reference. An empty string means that it was
            // read.
            ASSERT_EQ(rd::readSoundFile(path.string(), rate, go, direct), "");
            const rd::AudioClip clip = makeClip(f.name, "click", 0.05f);
            const std::vector<float> first = *mixer.samplesFor(clip);
            if (!rd::Mixer::kReadsFilesAside) {
                EXPECT_EQ(first, direct) << "read when first asked for";
            }
            mixer.finishLoading();
            // Exact equality, with no tolerance: the mixer must hand on the reader's samples
            // untouched.
            EXPECT_EQ(*mixer.samplesFor(clip), direct);
            // 11025 frames at 44100 Hz and 12000 at 48000 Hz.
            EXPECT_NEAR(static_cast<double>(direct.size()), 0.25 * rate, 1.0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The pull call at the browser's rates

TEST(MixerRates, AFileAndARecipeKeepTheirLengthAndPitchAtEitherRate) {
    const rd::test::SoundFolder folder;
    folder.write(folder.sounds() / "tone.wav", rd::test::Wav{}.bytes());  // 0.25 s of 500 Hz
    for (const int rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        rd::Mixer mixer(folder.sounds(), rate);
        // With the range's acoustic on, the sound would ring on past its clip and audibleEnd()
        // would not give the clip's length.
        mixer.setAcoustic(0.0f);
        rd::Engine engine;
        engine.setBuildList({"T"});
        ASSERT_EQ(engine.loadFromText("T", R"({"objects":[]})", "T.json"), "");
        engine.setAudioOutput(&mixer);
        rd::AudioSource* src = engine.createObject("S")->addComponent<rd::AudioSource>();
        src->volume = 0.5f;
        // Pulled in the worklet's blocks of 128 frames; the left side.
        auto pull = [&](int frames) {
            std::vector<float> stereo(static_cast<std::size_t>(frames) * 2);
            // Neither length need be a multiple of 128: 22050 frames are 172 full blocks and one
            // of 34.
            for (int at = 0; at < frames; at += 128)
                mixer.render(stereo.data() + 2 * at, std::min(128, frames - at));
            std::vector<float> left(static_cast<std::size_t>(frames));
            for (std::size_t i = 0; i < left.size(); ++i) left[i] = stereo[2 * i];
            return left;
        };
        // Found by its name, tone.wav. Its recipe would last 0.05 s, so the length below also
        // shows that the file was played.
        rd::AudioClip file = makeClip("tone", "click", 0.05f);
        mixer.samplesFor(file);
        // The file has to be in before the shot starts; where files are read aside, the voice
        // could otherwise begin with the recipe.
        mixer.finishLoading();
        src->playOneShot(&file);
        // Half a second for a file of 0.25 s, so that voice is over before the recipe below is
        // played.
        const std::vector<float> fromFile = pull(rate / 2);
        const std::size_t fileEnd = audibleEnd(fromFile);
        EXPECT_NEAR(static_cast<double>(fileEnd), 0.25 * rate, 0.005 * rate);
        EXPECT_NEAR(zeroCrossings(fromFile, fileEnd), 250, 3) << "500 Hz";

        // With equal ends the sweep holds one pitch: 0.5 s of 400 Hz is 200 cycles, or 400
        // crossings, at either rate.
        rd::AudioClip tone = makeClip("steady", "sweep", 0.5f, {{"from", 400.0f}, {"to", 400.0f}});
        src->playOneShot(&tone);
        const std::vector<float> fromRecipe = pull(rate);
        const std::size_t recipeEnd = audibleEnd(fromRecipe);
        EXPECT_NEAR(static_cast<double>(recipeEnd), 0.5 * rate, 0.005 * rate);
        EXPECT_NEAR(zeroCrossings(fromRecipe, recipeEnd), 400, 3) << "400 Hz";
        engine.setAudioOutput(nullptr);
    }
}

TEST(MixerRates, BlocksOfAnySizeGiveTheSameMix) {
    // The worklet pulls 128 frames at a time, SDL 512 and the capture 4096: the range's delays,
    // the fades and the limiter carry over from one block to the next.
    rd::Engine engine;
    engine.setBuildList({"T"});
    ASSERT_EQ(engine.loadFromText("T", R"({"objects":[]})", "T.json"), "");
    // The engine gets no audio output here. The source just tells the mixer whose voices these
    // are, in the direct calls to start() and stop().
    const rd::AudioSource& src = *engine.createObject("S")->addComponent<rd::AudioSource>();
    const rd::AudioClip shot = makeClip("9mm_shot", "gunshot", 0.35f);
    const rd::AudioClip roar = makeClip("flame_roar", "flame", 0.5f);
    // Hides the file's kRate inside this test, so lengths here are counted at 44100 Hz.
    constexpr int kRate = 44100;
    // Plays the same second of sound on a new mixer, pulled in blocks of the given size. The
    // mixers are made with the same arguments, so a difference in the output can come from the
    // block size alone.
    auto mix = [&](int block) {
        rd::Mixer mixer({}, kRate, 3);
        std::vector<float> out(2 * kRate);
        int at = 0;
        auto pull = [&](int frames) {
            // `at` carries on from one pull to the next, but the blocks start afresh with each:
            // 3000 frames in blocks of 333 are nine blocks and one of 3. Sounds therefore start at
            // multiples of 3000 frames whatever the block size; otherwise the mixes could not be
            // compared.
            for (const int end = at + frames; at < end; at += std::min(block, end - at))
                mixer.render(out.data() + 2 * at, std::min(block, end - at));
        };
        mixer.start(src, roar, 0.4f, true, false, {});
        for (int k = 0; k < 6; ++k) {
            for (int volley = 0; volley < 4; ++volley)  // loud enough for the limiter
                mixer.start(src, shot, 1.0f, false, true, {});
            pull(3000);
        }
        mixer.stop(src);
        // Six pulls of 3000 make 18000 frames, so the remaining 26100 fill the second and hold the
        // roar's fade.
        pull(kRate - at);
        return out;
    };
    const std::vector<float> worklet = mix(128);
    // Equal to the last bit, with no tolerance. Blocks of 1 and 333 frames put block edges where
    // the other sizes have none.
    for (const int block : {1, 333, 512, 4096}) EXPECT_TRUE(mix(block) == worklet) << block;
}

// ---------------------------------------------------------------------------------------------
// Recipes

struct Recipe {
    // The name matters beyond the messages: it becomes the clip's name, which the noise is made
    // from.
    const char* name;
    const char* synth;
    float length;
    std::map<std::string, float> params;
};

const std::vector<Recipe>& recipes() {
    // Among the ordinary sounds are awkward ones: a length that is not a whole number of frames,
    // levels of 0, negative or huge, a pitch far above half the sample rate, and synth names
    // without a recipe. The test below asks the same of all of them, a bounded and audible sound
    // included.
    static const std::vector<Recipe> all = {
        {"ak47_shot", "gunshot", 0.45f, {{"body", 0.8f}, {"crack", 0.9f}, {"tail", 0.35f}}},
        {"plain_shot", "gunshot", 0.3337f, {}},
        {"quiet_shot", "gunshot", 0.3f, {{"body", 0.0f}, {"crack", 0.0f}, {"tail", 0.0f}}},
        {"wild_shot", "gunshot", 0.3f, {{"body", 7.0f}, {"crack", -3.0f}, {"tail", 1e9f}}},
        {"click", "click", 0.05f, {{"freq", 2200.0f}}},
        {"ak47_bolt", "click", 0.4f, {{"freq", 600.0f}}},
        {"ultrasonic", "click", 0.05f, {{"freq", 90000.0f}}},
        {"ak47_reload", "reload", 1.9f, {{"clicks", 3.0f}}},
        {"one_click", "reload", 0.3f, {{"clicks", 1.0f}}},
        {"speed_down", "sweep", 0.6f, {{"from", 900.0f}, {"to", 120.0f}}},
        {"shell_drop_1", "shell", 0.25f, {{"freq", 4200.0f}}},
        {"servo", "servo", 1.0f, {{"freq", 180.0f}}},
        {"short_servo", "servo", 0.0371f, {}},
        {"flame", "flame", 2.0f, {}},
        {"explosion", "explosion", 3.0f, {}},
        {"whoosh", "whoosh", 0.8f, {}},
        {"laser", "no-such-recipe", 0.5f, {}},
        {"unnamed", "", 0.05f, {}},
    };
    return all;
}

TEST(Synth, EveryRecipeHasExactLengthBoundedPeakAndRepeats) {
    for (const Recipe& r : recipes()) {
        for (const int rate : {48000, 44100, 22050}) {
            const rd::AudioClip clip = makeClip(r.name, r.synth, r.length, r.params);
            SCOPED_TRACE(std::string(r.name) + " at " + std::to_string(rate));
            const std::vector<float> s = rd::synthesize(clip, rate);
            // The length is rounded in double, as it is expected of synthesize(): 0.3337 s at
            // 48000 Hz is 16017.6, so 16018 samples.
            ASSERT_EQ(s.size(),
                      static_cast<std::size_t>(std::llround(static_cast<double>(r.length) * rate)));
            // Has to be checked on its own, because peak() passes over NaN samples and would still
            // report a value within bounds.
            EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](float x) { return std::isfinite(x); }));
            EXPECT_LE(peak(s), 0.9f);
            EXPECT_GT(rms(s), 0.005) << "not silent";
            // A second call in the same process must give the same samples, so a recipe may not
            // draw on random state left over from an earlier one.
            EXPECT_EQ(rd::synthesize(clip, rate), s) << "the same every time";
        }
    }
}

TEST(Synth, NoiseComesFromTheClipName) {
    const rd::AudioClip a = makeClip("shot_a", "gunshot", 0.2f);
    rd::AudioClip b = a;
    // The name is the one difference between the two clips, so it alone must change the noise.
    b.name = "shot_b";
    EXPECT_NE(rd::synthesize(a, kRate), rd::synthesize(b, kRate));
}

TEST(Synth, LoopingRecipesJoinWithoutAClick) {
    for (const char* kind : {"servo", "flame"}) {
        for (const float length : {0.5f, 1.3f}) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(length));
            const std::vector<float> s = rd::synthesize(makeClip(kind, kind, length), kRate);
            const Steps st = steps(s);
            // The step across the loop point may be no larger than the largest inside the clip, so
            // the join does not stand out.
            EXPECT_LE(st.wrap, st.inside);
        }
    }
    // 0.5 s of 180 Hz is 90 whole cycles, so the end of the buffer meets its start at the same
    // point of the wave.
    const std::vector<float> servo =
        rd::synthesize(makeClip("m", "servo", 0.5f, {{"freq", 180.0f}}), kRate);
    EXPECT_EQ(servo.front(), 0.0f);
    EXPECT_LE(servo.back(), 0.0f) << "rising through zero as it wraps";
    EXPECT_GT(servo[1], 0.0f);
}

TEST(Synth, NoLengthNoSamples) {
    // A comparison with NaN is false, so a plain test for lengths of zero or less would let the
    // third case through; it too must give no samples.
    for (const float length : {0.0f, -1.0f, std::nanf("")})
        EXPECT_TRUE(rd::synthesize(makeClip("x", "gunshot", length), kRate).empty()) << length;
    EXPECT_TRUE(rd::synthesize(makeClip("x", "gunshot", 1.0f), 0).empty());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The range's acoustic and the limiter, judged from the stereo output

class MixerRoomTest : public ::testing::Test {
protected:
    // Unlike MixerTest, this leaves the mixer's acoustic as it comes, and a test that wants the
    // dry mix turns it off itself. The sources can stand off centre, so the two sides are looked
    // at separately.
    MixerRoomTest() {
        engine.setBuildList({"T"});
        EXPECT_EQ(engine.loadFromText("T", R"({"objects":[]})", "T.json"), "");
        engine.setAudioOutput(&mixer);
    }
    // Takes the mixer away from the engine before the members, and the scene with them, are
    // destroyed.
    ~MixerRoomTest() override { engine.setAudioOutput(nullptr); }

    /// `across`: where the side view draws the source, left (negative) to right.
    rd::AudioSource* source(const std::string& name, float across, float volume) {
        rd::GameObject* o = engine.createObject(name);
        // `across` is the z of the object. It is set before the source plays, as a voice is placed
        // by where its object stands.
        o->transform().setPosition({0.0f, 0.0f, across});
        rd::AudioSource* s = o->addComponent<rd::AudioSource>();
        s->volume = volume;
        return s;
    }
    // Returns both sides interleaved, left then right, and does not require them to be equal as
    // MixerTest::render() does.
    std::vector<float> renderStereo(int frames) {
        std::vector<float> out(static_cast<std::size_t>(frames) * 2);
        for (int at = 0; at < frames; at += 512)
            mixer.render(out.data() + 2 * at, std::min(512, frames - at));
        return out;
    }
    // `side` is 0 for left and 1 for right. `from` must be below `to` and `to` within the buffer:
    // unlike rms(), it neither cuts the range nor guards the division.
    static double sideRms(const std::vector<float>& s, int side, std::size_t from, std::size_t to) {
        double sum = 0.0;
        for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(s[2 * i + side]) * s[2 * i + side];
        return std::sqrt(sum / static_cast<double>(to - from));
    }

    rd::Mixer mixer;
    rd::Engine engine;
    rd::AudioClip shot = makeClip("room_shot", "gunshot", 0.3f, {{"calibre", 9.0f}, {"barrel", 0.1f}});
};

TEST_F(MixerRoomTest, AShotRingsOnInTheRangeAndDiesAway) {
    source("Gun", 0.0f, 0.5f)->playOneShot(&shot);
    const std::vector<float> out = renderStereo(framesOf(2.0f));
    const auto at = [](float seconds) { return static_cast<std::size_t>(seconds * kRate); };
    // The clip itself is over at 0.3 s; what follows is the range.
    const double tail1 = sideRms(out, 0, at(0.32f), at(0.5f));
    const double tail2 = sideRms(out, 0, at(0.6f), at(0.8f));
    const double tail3 = sideRms(out, 0, at(1.6f), at(2.0f));
    EXPECT_GT(tail1, 0.03 * sideRms(out, 0, 0, at(0.3f)))
        << "the shot is heard after its clip ends";
    EXPECT_LT(tail2, 0.7 * tail1) << "and decays";
    EXPECT_LT(tail3, 0.05 * tail1) << "to almost nothing within two seconds";

    double difference = 0.0;
    // The source stands in the centre, so its direct sound is the same on both sides and any
    // difference between them comes from the range.
    for (std::size_t i = 0; i < out.size() / 2; ++i) difference += std::fabs(out[2 * i] - out[2 * i + 1]);
    EXPECT_GT(difference / static_cast<double>(out.size() / 2), 1e-4)
        << "the two sides hear the range differently";

    mixer.setAcoustic(0.0f);
    // The first shot's voice ended long ago, so from here the new shot is the one voice playing.
    source("Dry", 0.0f, 0.5f)->playOneShot(&shot);
    const std::vector<float> dry = renderStereo(framesOf(0.6f));
    EXPECT_LT(sideRms(dry, 0, at(0.35f), at(0.6f)), 1e-6) << "without the acoustic the shot ends with its clip";
}

TEST_F(MixerRoomTest, VoicesArePlacedWhereTheirObjectsAre) {
    mixer.setAcoustic(0.0f);
    source("Shell", 1.5f, 0.5f)->playOneShot(&shot);
    const std::vector<float> out = renderStereo(framesOf(0.3f));
    const std::size_t n = out.size() / 2;
    // Measured with the acoustic off, so the difference between the sides comes from the placing
    // alone.
    EXPECT_GT(sideRms(out, 1, 0, n), 2.0 * sideRms(out, 0, 0, n)) << "a shell to the right";
    // Without a camera the listener faces the origin from a view's height (1) away.
    const auto place = [&](rd::Vec3 at) { return engine.audio().placeOf(engine, at); };
    EXPECT_EQ(place({5.0f, 3.0f, 0.0f}).pan, 0.0f) << "depth and height do not pan";
    // A position that is not a number gives the default place, so no NaN reaches the gains and
    // through them the mix.
    EXPECT_EQ(place({0.0f, 0.0f, std::nanf("")}), rd::SoundPlace{});
    EXPECT_LE(place({0.0f, 0.0f, 1e9f}).pan, 0.8f) << "never wholly in one speaker";
    EXPECT_LT(place({0.0f, 0.0f, -1.0f}).pan, 0.0f);
    EXPECT_EQ(place({0.0f, 0.5f, 1.0f}).gain, 1.0f)
        << "what is on the screen is heard at full level";
    // For z = 20 the listener is hypot(20, 1), about 20.02, away, which gives a gain of about 0.1.
    EXPECT_NEAR(place({0.0f, 0.0f, 20.0f}).gain, 2.0f / std::hypot(20.0f, 1.0f), 1e-5f)
        << "far off it falls with the distance";
    // Constant power: a voice keeps its loudness wherever it is.
    for (const float pan : {-0.8f, -0.3f, 0.0f, 0.5f, 0.8f}) {
        float left = 0.0f, right = 0.0f;
        rd::Mixer::gainsFor(pan, left, right);
        // The squares add up to 2, not 1, so that a centred voice has a gain of 1 on both sides.
        // The sample comparisons in MixerTest depend on that.
        EXPECT_NEAR(left * left + right * right, 2.0f, 1e-5f) << "pan " << pan;
        // At pan 0 both sides of this comparison are false, so the centre must not favour the
        // left.
        EXPECT_EQ(left > right, pan < 0.0f) << "pan " << pan;
    }
}

TEST_F(MixerRoomTest, RapidFireNeitherSitsOnTheLimitNorDrifts) {
    // Taps every 80 ms at full volume, several sources: far more than full scale.
    std::vector<rd::AudioSource*> guns;
    for (int g = 0; g < 4; ++g) guns.push_back(source("Gun" + std::to_string(g), 0.0f, 1.0f));
    std::vector<float> out;
    for (int tap = 0; tap < 25; ++tap) {
        for (rd::AudioSource* g : guns) g->playOneShot(&shot);
        // A shot lasts 0.3 s and a tap comes every 0.08 s, so up to four shots of each gun
        // overlap, sixteen voices in all. The 25 taps make two seconds.
        const std::vector<float> block = renderStereo(framesOf(0.08f));
        out.insert(out.end(), block.begin(), block.end());
    }
    int longestRun = 0;
    int run = 0;
    double sum = 0.0;
    float top = 0.0f;
    for (std::size_t i = 0; i < out.size() / 2; ++i) {
        const float x = out[2 * i];
        sum += x;
        top = std::max(top, std::fabs(x));
        // Counts pairs of exactly equal neighbours above 0.9 and goes back to 0 when a pair
        // differs, so a longest run of 1 allows two equal samples but not three. The test for i >
        // 0 comes first because out[2 * i - 2] does not exist for the first frame.
        run = i > 0 && std::fabs(x) > 0.9f && out[2 * i] == out[2 * i - 2] ? run + 1 : 0;
        longestRun = std::max(longestRun, run);
    }
    EXPECT_LT(top, 1.0f);
    EXPECT_GT(top, 0.7f) << "loud, all the same";
    EXPECT_LE(longestRun, 1) << "no stretch of equal samples at the limit";
    // Tighter than the 0.005 allowed in the dry mix, because here the range's filter is at work
    // and takes out the offsets of the takes.
    EXPECT_LT(std::fabs(sum / static_cast<double>(out.size() / 2)), 0.002) << "no DC offset";
}
