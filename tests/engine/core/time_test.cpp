// The clocks' setters refuse what they cannot honour, keeping the old value and logging why,
// and no scale or duration, however large, carries the clocks past the 64-bit range.
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "platform/animation.h"

namespace rd {
namespace {

// These limits feed both the refusal cases and the conversion cases below. NaN compares false with
// everything, so a range check written as "too low or too high" would let it through.
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNan = std::nanf("");

using TimeTest = EngineTest;

// Table-driven: each case sets a known starting value, calls one setter, then compares the value
// read back and the number of log lines. The lambdas let one loop serve three settings, with the
// integer capture rate widened to float.
TEST_F(TimeTest, SettersRefuseWhatTheyCannotHonourAndKeepTheOldValue) {
    struct Case {
        const char* name;
        std::function<void(Time&)> set;
        std::function<float(const Time&)> get;
        float before;
        float value;
        // Differs from both `before` and `value` for the zero fixed step, which is taken but
        // altered.
        float expected;  // what it reads after; `before` when refused
        const char* logged;  // the refusal's start, or null when taken
    };
    const auto scale = [](const Time& t) { return t.timeScale(); };
    const auto step = [](const Time& t) { return t.fixedDeltaTime(); };
    const auto capture = [](const Time& t) { return static_cast<float>(t.captureFramerate()); };
    std::vector<Case> cases;
    // 100.5 lies just above the accepted 100, and 1e30 is finite, so checking for infinity alone
    // would not be enough.
    for (float v : {kNan, kInf, -kInf, -0.25f, 100.5f, 1e30f})
        cases.push_back({"time scale", [v](Time& t) { t.setTimeScale(v); }, scale, 0.5f, v, 0.5f,
                         "Time.setTimeScale("});
    // Both ends of the range are included: 0, which stops game time, and 100.
    for (float v : {0.0f, 0.25f, 100.0f})
        cases.push_back({"time scale", [v](Time& t) { t.setTimeScale(v); }, scale, 0.5f, v, v, nullptr});
    // Zero is absent here because it is raised to the minimum instead of refused; a negative step
    // is refused.
    for (float v : {kNan, kInf, -0.02f, 10.5f})
        cases.push_back({"fixed step", [v](Time& t) { t.setFixedDeltaTime(v); }, step, 0.01f, v, 0.01f,
                         "Time.setFixedDeltaTime("});
    for (float v : {0.005f, 10.0f})
        cases.push_back({"fixed step", [v](Time& t) { t.setFixedDeltaTime(v); }, step, 0.01f, v, v, nullptr});
    // A zero step would spin the fixed-step loop: it becomes the smallest.
    cases.push_back({"fixed step", [](Time& t) { t.setFixedDeltaTime(0.0f); }, step, 0.01f, 0.0f,
                     Time::kMinFixedStep, nullptr});
    cases.push_back({"capture rate", [](Time& t) { t.setCaptureFramerate(-1); }, capture, 30.0f, -1.0f, 30.0f,
                     "Time.setCaptureFramerate(-1) refused"});
    cases.push_back({"capture rate", [](Time& t) { t.setCaptureFramerate(0); }, capture, 30.0f, 0.0f, 0.0f, nullptr});

    Time& time = engine.time();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        // The setting under test starts from `before` and the other two from ordinary values, so
        // nothing leaks from the previous case. Comparing through std::string compares the text;
        // two plain `const char*` would compare addresses.
        time.setTimeScale(c.name == std::string("time scale") ? c.before : 1.0f);
        time.setFixedDeltaTime(c.name == std::string("fixed step") ? c.before : 0.02f);
        time.setCaptureFramerate(c.name == std::string("capture rate") ? static_cast<int>(c.before) : 0);
        // Counted after the three resets, so that a line logged by them could not be mistaken for
        // one from the setter under test.
        const std::size_t before = engine.log().lines().size();
        c.set(time);
        // Exact float equality is intended: an accepted 0.005f must come back as the same float,
        // without drift from being stored in another unit.
        EXPECT_EQ(c.get(time), c.expected);
        const auto& lines = engine.log().lines();
        // An accepted value logs nothing, and that includes the zero step that is replaced by the
        // minimum.
        if (!c.logged) {
            EXPECT_EQ(lines.size(), before);
            continue;
        }
        // Exactly one new line per refusal. The assertion ends the test on a mismatch, so `back()`
        // below is known to be the line this setter wrote.
        ASSERT_EQ(lines.size(), before + 1);
        EXPECT_TRUE(lines.back().error);
        EXPECT_EQ(lines.back().text.rfind(c.logged, 0), 0u) << lines.back().text;
        EXPECT_NE(lines.back().text.find("refused"), std::string::npos) << lines.back().text;
    }
}

TEST_F(TimeTest, LargeScalesAndDurationsStayWithinTheClock) {
    struct Case {
        float seconds;
        std::int64_t ns;
    };
    // 0.3f really holds about 0.300000012, so widening it to double and multiplying by 1e9 would
    // give about 300000011.9; the conversion has to give the round 300'000'000. NaN and negatives
    // become 0, while values too large become the maximum.
    const Case cases[] = {
        {0.3f, 300'000'000}, {0.0f, 0}, {-1.0f, 0}, {kNan, 0}, {1e30f, Time::kMaxNs}, {kInf, Time::kMaxNs},
    };
    for (const Case& c : cases) EXPECT_EQ(Time::toNs(c.seconds), c.ns) << c.seconds;

    // The largest scale over the longest frames: the clocks saturate rather than wrap.
    Time& time = engine.time();
    time.setTimeScale(Time::kMaxTimeScale);
    time.beginFrame(0);
    // Repeated so that the clocks are also pushed on once they are near their limit. A wrapped
    // product would make the delta negative, and a wrapped sum would leave the total below the
    // latest delta.
    for (int i = 0; i < 3; ++i) {
        time.beginFrame(std::numeric_limits<std::int64_t>::max());
        EXPECT_GT(time.gameDeltaNs(), 0);
        EXPECT_LE(time.gameNs(), Time::kMaxNs);
        EXPECT_GE(time.gameNs(), time.gameDeltaNs());
        EXPECT_LE(time.realNs(), Time::kMaxNs);
    }
}

// Follows the pattern of the setter test, with a half-second clip and the error list in place of
// the log.
TEST_F(TimeTest, ClipSpeedsAreRefusedUnlessTheyCanPlay) {
    ASSERT_EQ(loadScene("Main", R"({ "clips": { "fire": { "length": 0.5 } },
        "objects": [ { "name": "Gun", "components": [ { "type": "Animation", "clips": ["fire"] } ] } ] })"),
              "");
    runFrames(1);
    auto* anim = engine.find("Gun")->getComponent<Animation>();
    struct Case {
        float speed;
        bool taken;
    };
    const Case cases[] = {{kNan, false}, {kInf, false}, {-1.0f, false}, {1e30f, false}, {Animation::kMaxSpeed * 2, false},
                          {0.0f, true},  {2.0f, true},  {Animation::kMaxSpeed, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        // Puts back a legal speed first, so that a refusal shows as 1.5 whatever the previous case
        // left behind.
        anim->setSpeed("fire", 1.5f);
        const std::size_t before = errors().size();
        anim->setSpeed("fire", c.speed);
        EXPECT_EQ(anim->state("fire")->speed, c.taken ? c.speed : 1.5f);
        // Checks both directions: a refusal adds one error, an accepted speed adds none.
        ASSERT_EQ(errors().size(), before + (c.taken ? 0 : 1));
        if (!c.taken) {
            EXPECT_EQ(errors().back().rfind("Animation on \"Gun\": setSpeed of clip \"fire\"(", 0), 0u)
                << errors().back();
        }
    }

    // At the fastest speed over a frame far longer than any clip, the clip ends, once.
    anim->setSpeed("fire", Animation::kMaxSpeed);
    ASSERT_TRUE(anim->play("fire"));
    // Calls the component directly, so the engine's own clock plays no part. The elapsed time must
    // stop at the clip's length, 0.5 s, although the frame times the speed is vastly more.
    anim->advance(Time::kMaxNs);
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_EQ(anim->state("fire")->elapsedNs, Time::toNs(0.5f));
}

}  // namespace
}  // namespace rd
