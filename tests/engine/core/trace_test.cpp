// The trace (one JSON object per line, header fields first, exact numbers) and the UI controls
// whose presses it records.
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "platform/physics.h"
#include "platform/pool.h"
#include "platform/ui.h"

namespace rd {
namespace {

using TraceTest = EngineTest;
using ordered_json = nlohmann::ordered_json;

// With x and y read as its corner, the toggle spans 0.7 to 0.9 across and 0.8 to 0.9 down, so the
// touches at (0.8, 0.85) land in its middle and the one at (0.1, 0.1) misses it. Moving it means
// moving those touches.
const std::string kPanel = R"({
    "templates": { "Shell": { "name": "Shell", "components": [ { "type": "RigidBody" } ] } },
    "objects": [
        { "name": "Probe", "components": [ { "type": "Recorder" } ] },
        { "name": "Slow", "components": [ { "type": "Toggle", "label": "Slow",
            "x": 0.7, "y": 0.8, "w": 0.2, "h": 0.1,
            "onValueChanged": [ { "target": "Probe", "call": "Recorder.Ping" } ] } ] },
        { "name": "ShellPool", "components": [ { "type": "Pool" } ] } ] })";

// Parses the newest line, or gives a null value when there is none, since `back()` on an empty
// vector is undefined. The ordered form of the JSON type keeps keys in written order; the default
// one sorts them and would hide a misplaced header.
ordered_json lastLine(const std::vector<std::string>& trace) {
    return trace.empty() ? ordered_json() : ordered_json::parse(trace.back());
}

// Provokes many kinds of line, then checks the first four keys of each in order: f, t, rt, ev.
TEST_F(TraceTest, EveryLineIsJsonWithTheHeaderFirst) {
    ASSERT_EQ(loadScene("Panel", kPanel), "");
    runFrames(3);
    // A little of everything that writes lines.
    engine.time().setTimeScale(0.5f);
    // Lands on the toggle, so the control handling runs as well.
    engine.input().touchDown(0, 0.8f, 0.85f);
    runFrames(1);
    Pool* pool = engine.pools().get("ShellPool");
    Transform* shell =
        pool->spawn(engine.activeScene()->findTemplate("Shell"), {1, 2, 3}, Quat::identity());
    shell->gameObject().getComponent<RigidBody>()->addRelativeForce({0.1f, 0, 0});
    // The quotes and the newline in this message would break the line format if they were written
    // unescaped.
    engine.log().error("odd \"text\"\nhere");
    engine.find("Probe")->setActive(false);
    runFrames(2);
    engine.pause(true);
    engine.quit();

    // Keeps the loop below from passing on an empty or nearly empty trace.
    ASSERT_GT(trace.size(), 8u);
    std::int64_t lastFrame = 0;
    for (const std::string& line : trace) {
        SCOPED_TRACE(line);
        // A raw newline inside a record would split it in two for a reader that works line by
        // line.
        ASSERT_EQ(line.find('\n'), std::string::npos);
        const ordered_json j = ordered_json::parse(line);  // throws, failing the test, if not JSON
        ASSERT_TRUE(j.is_object());
        // The iterator below visits four entries, so fewer would take it past the end.
        ASSERT_GE(j.size(), 4u);
        auto it = j.begin();
        EXPECT_EQ(it.key(), "f");
        EXPECT_TRUE(it.value().is_number_integer());
        const std::int64_t f = it.value().get<std::int64_t>();
        // Equal frame numbers are fine, as one frame can write several lines; going backwards is
        // not.
        EXPECT_GE(f, lastFrame);
        lastFrame = f;
        ++it;
        EXPECT_EQ(it.key(), "t");
        EXPECT_TRUE(it.value().is_number());
        ++it;
        EXPECT_EQ(it.key(), "rt");
        EXPECT_TRUE(it.value().is_number());
        ++it;
        EXPECT_EQ(it.key(), "ev");
        EXPECT_TRUE(it.value().is_string());
    }
    // The time-scale line is stamped with the frame it was made after, and its clocks.
    const ordered_json scale = ordered_json::parse(traceOf("time").at(0));
    // Three frames ran first, numbered 0 to 2, so the line carries frame 2. At 60 frames a second
    // that frame starts at 2/60 s, which is 33333333 whole nanoseconds.
    EXPECT_EQ(scale["f"], 2);
    EXPECT_DOUBLE_EQ(scale["rt"].get<double>(), 33333333 / 1e9);
}

// Round trip: the parsed name, key and value must equal what went in. The event name and the key
// contain a quote too, so escaping the values alone would not pass.
TEST_F(TraceTest, StringsAreEscaped) {
    // The string with a NUL is given its length, 5, because building it from the bare literal
    // would stop at the NUL. The last one is two-byte UTF-8, which must come back unchanged.
    const std::string texts[] = {
        "say \"hi\"",  "two\nlines", "tab\there",
        "back\\slash", "cr\rlf",     std::string("nul\0x", 5),
        "bell\x07",    "\x1f",       "caf\xc3\xa9",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        engine.trace().event("n\"ame\n").str("k\"ey", text);
        ASSERT_EQ(trace.back().find('\n'), std::string::npos);
        const ordered_json j = lastLine(trace);
        EXPECT_EQ(j["ev"], "n\"ame\n");
        EXPECT_EQ(j["k\"ey"], text);
    }
}

// The text is compared where the shortest form is plain; the other values are judged by the round
// trip alone, which does not tie the test to one notation.
TEST_F(TraceTest, NumbersAreShortestAndReadBackExactly) {
    struct Case {
        float value;
        const char* text;  // nullptr: only the round trip is checked
    };
    const Case floats[] = {
        {0.1f, "0.1"},
        {0.25f, "0.25"},
        {1.0f, "1"},
        {-3.5f, "-3.5"},
        {1.0f / 3.0f, nullptr},
        {1e-7f, nullptr},
        {123456.79f, nullptr},
        {std::numeric_limits<float>::max(), nullptr},
    };
    for (const Case& c : floats) {
        SCOPED_TRACE(c.value);
        // 0.1f widened to double is 0.10000000149..., so printing the double would fail the "0.1"
        // case: floats have to be formatted as floats. The vector carries the negated value to put
        // the same demand on its components.
        engine.trace().event("n").num("v", c.value).vec("p", {c.value, 0.0f, -c.value});
        const std::string& line = trace.back();
        if (c.text) {
            // The comma, present because the vector follows, ends the match: without it "1" would
            // also be found in "1.5" or "10".
            EXPECT_NE(line.find("\"v\":" + std::string(c.text) + ","), std::string::npos) << line;
        }
        const ordered_json j = lastLine(trace);
        EXPECT_EQ(static_cast<float>(j["v"].get<double>()), c.value);
        EXPECT_EQ(static_cast<float>(j["p"][2].get<double>()), -c.value);
    }
    // 2 to the 40th does not fit in 32 bits, hence the 64-bit one being shifted. The closing brace
    // in the expected text shows that nothing is written after the last field.
    engine.trace().event("n").num("d", 0.1).num("i", 42).num("big", std::int64_t{1} << 40);
    EXPECT_NE(trace.back().find("\"d\":0.1,\"i\":42,\"big\":1099511627776}"), std::string::npos)
        << trace.back();
    // JSON has no NaN or infinity.
    engine.trace().event("n").num("nan", std::nanf("")).num("inf", HUGE_VALF);
    EXPECT_TRUE(lastLine(trace)["nan"].is_null());
    EXPECT_TRUE(lastLine(trace)["inf"].is_null());
}

// Frame 0 settles the scene, frame 1 sees the finger land, frame 2 has it held, and frame 3 sees
// it lift. The frame numbers in the checks depend on this count.
TEST_F(TraceTest, PressedToggleFlipsCallsItsOperationAndIsSelected) {
    ASSERT_EQ(loadScene("Panel", kPanel), "");
    Toggle* toggle = engine.find("Slow")->getComponent<Toggle>();
    runFrames(1);
    // Clears what the first frame recorded, so that `at(0)` and the Ping counts below refer to
    // this press.
    log.clear();
    trace.clear();

    // Selected as the finger lands; flipped as it lifts.
    engine.input().touchDown(0, 0.8f, 0.85f);
    runFrames(1);
    EXPECT_FALSE(toggle->isOn);
    EXPECT_EQ(engine.ui().selected(), toggle);
    runFrames(1);
    engine.input().touchUp(0);
    runFrames(1);
    EXPECT_TRUE(toggle->isOn);
    // Handled before any update of the frame.
    EXPECT_EQ(logOfFrame(3),
              (std::vector<std::string>{"Probe.Ping", "Probe.update", "Probe.late"}));
    const ordered_json line = ordered_json::parse(traceOf("toggle").at(0));
    EXPECT_EQ(line["object"], "Slow");
    EXPECT_EQ(line["on"], true);

    // Lifted: still selected, until a touch begins away from every control.
    runFrames(1);
    EXPECT_EQ(engine.ui().selected(), toggle);
    // A different finger, well outside the toggle: it clears the selection but must not flip the
    // state.
    engine.input().touchDown(1, 0.1f, 0.1f);
    runFrames(1);
    EXPECT_EQ(engine.ui().selected(), nullptr);
    EXPECT_TRUE(toggle->isOn);
    EXPECT_EQ(logOf("Probe.Ping").size(), 1u);

    // Set from code: the state changes, nothing is called.
    toggle->setIsOn(false);
    toggle->setIsOn(true);
    runFrames(1);
    EXPECT_TRUE(toggle->isOn);
    EXPECT_EQ(logOf("Probe.Ping").size(), 1u);
}

/// Holds a value that traces while it is computed, as a getter that logs might.
float tracedValue(Trace& t) {
    t.event("inner").num("n", 1);
    return 2.5f;
}

// Attaches a stream and a pipe beside the fixture's own list of lines, then compares all three.
TEST_F(TraceTest, EverySinkGetsTheSameLinesAndAnEventBegunInsideAnotherComesFirst) {
    std::ostringstream stream;
    int fds[2] = {-1, -1};
    // A pipe stands in for a file: fds[1] is written and fds[0] read. Nobody reads until the
    // writing is over, so the output must fit in the pipe's buffer, as these three short lines do;
    // a much longer trace would block.
    ASSERT_EQ(::pipe(fds), 0);
    engine.trace().setSink(&stream);
    engine.trace().setFile(fds[1]);
    // Since C++17 the calls to the left are made before the argument of `num`, so "outer" is
    // already begun, with "a" in it, when "inner" is started and finished. "inner" must come out
    // first and "outer" whole, with neither mixed into the other.
    engine.trace().event("outer").str("a", "x").num("v", tracedValue(engine.trace())).str("b", "y");
    engine.trace().event("last").vec("p", Vec3{1, -2, 0.5f}).num("i", std::int64_t{-7});
    // Pushes out whatever is still held back before the sinks are detached and compared.
    ASSERT_TRUE(engine.trace().flush());
    // Both sinks are detached because the stream and the descriptors end with this function, while
    // the engine belongs to the fixture and outlives it.
    engine.trace().setFile(-1);
    engine.trace().setSink(nullptr);
    ::close(fds[1]);
    std::string fromFile;
    char buf[4096];
    // The loop ends when `read` returns 0, which needs the write end closed first; with it open,
    // the read would wait forever.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) fromFile.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);

    ASSERT_GE(trace.size(), 3u);
    std::string expected;
    // The fixture keeps its lines without the newline that the sinks receive, so it is added back
    // here.
    for (std::size_t i = trace.size() - 3; i < trace.size(); ++i) expected += trace[i] + "\n";
    EXPECT_EQ(stream.str(), expected);
    EXPECT_EQ(fromFile, expected);
    const std::size_t n = trace.size();
    EXPECT_EQ(ordered_json::parse(trace[n - 3])["ev"], "inner");
    const ordered_json outer = ordered_json::parse(trace[n - 2]);
    EXPECT_EQ(outer["ev"], "outer");
    EXPECT_EQ(outer["v"], 2.5);
    EXPECT_EQ(outer["b"], "y");
    EXPECT_EQ(ordered_json::parse(trace[n - 1])["i"], -7);
}

}  // namespace
}  // namespace rd
