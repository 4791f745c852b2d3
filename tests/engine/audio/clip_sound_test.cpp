// A clip's sounds, heard: a small rig whose clip names a sound at one of its moments, played from
// inside a frame as the weapons play theirs, rendered as `--audio` renders; and a source that
// moves while it sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/animation.h"
#include "platform/audio.h"
#include "support/sound_fixture.h"

namespace {

/// Plays the rig's clip in the update of frame `atFrame`, as a weapon plays its fire clip.
class ClipStarter : public rd::Component {
public:
    static constexpr std::string_view kClassName = "ClipStarter";
    static void describe(rd::ClassBuilder<ClipStarter>& c) {
        c.field("atFrame", &ClipStarter::atFrame).field("speed", &ClipStarter::speed);
    }
    int atFrame = 3;
    float speed = 1.0f;
    void onUpdate() override {
        if (frames_++ != atFrame) return;
        auto* a = getComponent<rd::Animation>();
        a->setSpeed("Rack", speed);
        a->play("Rack");
    }

private:
    int frames_ = 0;
};

/// Flies its object along +z at `speed` m/s (a rocket leaving the launcher).
class Flier : public rd::Component {
public:
    static constexpr std::string_view kClassName = "Flier";
    static void describe(rd::ClassBuilder<Flier>& c) { c.field("speed", &Flier::speed); }
    float speed = 9.0f;
    void onUpdate() override {
        transform().setPosition(transform().position() +
                                rd::Vec3{0.0f, 0.0f, speed * time().deltaTime()});
    }
};

class ClipSoundTest : public rd::testing::SoundFixture {
protected:
    ClipSoundTest() {
        engine().registry().add<ClipStarter>();
        engine().registry().add<Flier>();
    }

    /// A rig whose 0.6 s clip sounds "tick" at each of `times`, heard from the part "Slide"
    /// at `across` (world z; the listener faces the origin).
    void loadRig(const std::string& times, float across = 0.0f, float speed = 1.0f,
                 float tick = 0.04f) {
        std::string events;
        for (std::size_t at = 0; at < times.size();) {
            std::size_t end = times.find(',', at);
            if (end == std::string::npos) end = times.size();
            if (!events.empty()) events += ",";
            events += R"({"time": )" + times.substr(at, end - at) +
                      R"(, "sound": "tick", "at": "Slide"})";
            at = end + 1;
        }
        loadText("Rig", R"({"sounds": {"tick": {"length": )" + std::to_string(tick) +
                            R"(, "synth": "clack", "params": {"freq": 2500}}},
            "clips": {"Rack": {"length": 0.6, "events": [)" +
                            events + R"(]}},
            "objects": [{"name": "Rig", "components": [{"type": "Animation", "clips": ["Rack"]},
                                                        {"type": "ClipStarter", "speed": )" +
                            std::to_string(speed) + R"(}],
                         "children": [{"name": "Slide", "position": [0, 0, )" +
                            std::to_string(across) + R"(]},
                                      {"name": "Voice", "components": [{"type": "AudioSource"}]}]}]})");
    }
    /// The sample at which the clip last started.
    std::size_t clipStart() const {
        const auto plays = events("anim", {{"op", "play"}, {"clip", "Rack"}});
        EXPECT_FALSE(plays.empty());
        return plays.empty() ? 0 : sampleOfFrame(plays.back()["f"].get<std::int64_t>());
    }
};

TEST_F(ClipSoundTest, EachKeyIsHeardAtItsMomentInEveryTimeScale) {
    // Keys on a frame, between frames, at the start and at the very end; at full speed and in
    // slow motion (which stretches the clip, and its sounds with it). Heard within 1 ms.
    struct Case {
        float key;
        float timeScale;
    };
    for (const Case c : {Case{0.0f, 1.0f}, Case{0.1f, 1.0f}, Case{0.237f, 1.0f}, Case{0.6f, 1.0f},
                         Case{0.237f, 0.25f}, Case{0.5f, 0.4f}}) {
        SCOPED_TRACE("key " + std::to_string(c.key) + " at time scale " +
                     std::to_string(c.timeScale));
        clearTrace();
        loadRig(std::to_string(c.key));
        engine().time().setTimeScale(c.timeScale);
        soundFrames(static_cast<int>(std::ceil((0.1 + c.key / c.timeScale) * kFps)) + 8);
        EXPECT_EQ(count("sound", {{"clip", "tick"}}), 1u) << "once in the pass";
        const std::size_t expected = clipStart() + sampleAt(c.key / c.timeScale);
        const std::size_t heard = onset(clipStart());
        EXPECT_NEAR(static_cast<double>(heard), static_cast<double>(expected), 0.001 * kRate);
    }
}

TEST_F(ClipSoundTest, MovingTheKeyMovesTheSound) {
    std::size_t heard[2] = {0, 0};
    const float keys[2] = {0.2f, 0.35f};
    for (int k = 0; k < 2; ++k) {
        clearTrace();
        loadRig(std::to_string(keys[k]));
        soundFrames(40);
        heard[k] = onset(clipStart()) - clipStart();
    }
    EXPECT_NEAR(static_cast<double>(heard[1] - heard[0]), 0.15 * kRate, 0.001 * kRate);
}

TEST_F(ClipSoundTest, AFrameThatPassesSeveralKeysSoundsEachOnceAndAReplaySoundsThemAgain) {
    // At twenty times speed one frame passes a third of a second of clip: all three keys, each
    // heard once (a blip of 4 ms), each at its own moment within the frame, 5 ms apart.
    loadRig("0.1,0.2,0.3", 0.0f, 20.0f, 0.004f);
    soundFrames(12);
    EXPECT_EQ(count("sound", {{"clip", "tick"}}), 3u);
    const std::size_t start = clipStart();
    std::size_t from = start;
    for (const double key : {0.1, 0.2, 0.3}) {
        const std::size_t at = start + sampleAt(key / 20.0);
        EXPECT_NEAR(static_cast<double>(onset(from)), static_cast<double>(at), 0.0005 * kRate)
            << "key " << key;
        from = at + sampleAt(0.0045);
    }
    EXPECT_EQ(onset(from), length()) << "and nothing more";
    find<rd::Animation>()->play("Rack");
    soundFrames(12);
    EXPECT_EQ(count("sound", {{"clip", "tick"}}), 6u) << "a new pass sounds them again";
}

TEST_F(ClipSoundTest, AKeysSoundIsHeardFromItsPart) {
    for (const float across : {-0.8f, 0.8f}) {
        loadRig("0.05", across);
        const std::size_t from = length();
        soundFrames(20);
        const double left = rms(0, from, length()), right = rms(1, from, length());
        ASSERT_GT(left + right, 0.01);
        if (across > 0.0f)
            EXPECT_GT(right, 1.5 * left) << "a part to the right";
        else
            EXPECT_GT(left, 1.5 * right) << "a part to the left";
    }
}

TEST_F(ClipSoundTest, ASourceFlyingAwayPansAfterItAndFades) {
    loadText("Range",
             R"({"sounds": {"burn": {"length": 3.0, "synth": "motor", "params": {"burn": 3}}},
        "objects": [{"name": "Camera", "components": [{"type": "Camera", "size": 1.2}]},
                    {"name": "Rocket", "position": [0, 0, 0.5],
                     "components": [{"type": "AudioSource", "clip": "burn", "playOnStart": true},
                                    {"type": "Flier", "speed": 9}]}]})");
    soundFrames(2 * kFps + 30);
    const auto side = [&](int s, double from) {
        return rms(s, sampleAt(from), sampleAt(from + 0.2));
    };
    EXPECT_LT(side(2, 2.0), 0.3 * side(2, 0.1)) << "eighteen metres off it is far quieter";
    EXPECT_GT(side(1, 1.0) / side(0, 1.0), 1.2 * side(1, 0.1) / side(0, 0.1))
        << "and further right";
    // It moves a little every frame: no step where one frame's place gives way to the next.
    float largest = 0.0f;
    const std::vector<float>& s = out();
    for (std::size_t i = sampleAt(1.0); i + 1 < sampleAt(2.0); ++i)
        largest = std::max(largest, std::fabs(s[2 * (i + 1)] - s[2 * i]));
    EXPECT_LT(largest, 0.2f);
}

}  // namespace
