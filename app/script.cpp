/*
 * Turns script text into a list of timed actions ordered by time, or into one error text.
 * loadScript() reads the whole file into memory and hands it to parseScript(), which cuts it into
 * lines, drops comments, splits each line into tokens and has a LineParser check them and fill a
 * new action. The first bad line ends the parse and leaves no actions. Tokens are views into the
 * text, so it must stay alive and unchanged until the last line is read. Times and lengths are
 * held to the longest run before they become integer nanoseconds.
 */
#include "app/script.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/options.h"
#include "engine/base/decimal.h"
#include "engine/base/quote.h"

namespace rd {
namespace {

using Kind = ScriptAction::Kind;

std::string argumentCount(std::size_t n) {
    return "got " + std::to_string(n) + (n == 1 ? " argument" : " arguments");
}

// Plain ASCII ranges, so the answer does not depend on the locale, and the bytes of accented
// letters are refused.
bool isIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/// "CLASS.OPERATION": exactly one '.', both sides non-empty identifier characters.
bool isCallName(std::string_view name) {
    // Only the first '.' is looked for. A second one ends up in the operation, where it is no
    // identifier character: "A.B.C" fails on "B.C".
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return false;
    const std::string_view cls = name.substr(0, dot);
    const std::string_view op = name.substr(dot + 1);
    return std::all_of(cls.begin(), cls.end(), isIdentifierChar) &&
           std::all_of(op.begin(), op.end(), isIdentifierChar);
}

/// A name that stays inside the screenshot folder: no separators, and no leading '.' so neither
/// ".." nor a hidden file can be written.
bool isScreenshotName(std::string_view name) {
    if (name.empty() || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return isIdentifierChar(c) || c == '-' || c == '.'; });
}

/// A plain decimal number (no exponent, no hex, no inf/nan) taking up the whole token.
bool readDecimal(std::string_view token, double& value) { return parseDecimal(token, value, kFixedDecimal); }

/// Like readDecimal, but the value must also fit a float, which is what Vec3 stores.
bool readFloat(std::string_view token, float& value) {
    double parsed = 0.0;
    if (!readDecimal(token, parsed)) return false;
    // Checked before narrowing: a double beyond the float range has no float to become.
    if (std::fabs(parsed) > static_cast<double>(std::numeric_limits<float>::max())) return false;
    value = static_cast<float>(parsed);
    return true;
}

/// A token readDecimal() took, as whole nanoseconds, rounded up: a time between two frames
/// belongs to the later one, exactly, without the rounding of a double. Only for values from 0
/// to kMaxRunSeconds.
std::int64_t decimalNs(std::string_view token) {
    // The loops below take each character for a digit, so a sign must not reach them.
    if (!token.empty() && token.front() == '-') return 0;  // only "-0" gets here
    const std::size_t dot = token.find('.');
    const std::string_view whole = token.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : token.substr(dot + 1);
    std::int64_t ns = 0;
    for (char c : whole) ns = ns * 10 + (c - '0');
    std::int64_t part = 0;
    // The fraction is padded or cut to nine digits: "1.5" gives a part of 500000000, and 1 *
    // 1000000000 is added to it for 1500000000.
    for (std::size_t i = 0; i < 9; ++i) part = part * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    ns = ns * 1'000'000'000 + part;
    // Digits past the ninth count only by being non-zero: "0.0000000001" becomes 1 ns, while
    // "0.5000000000" stays at exactly 500000000.
    if (fraction.size() > 9 && fraction.substr(9).find_first_not_of('0') != std::string_view::npos) ++ns;
    return ns;
}

/// A name read back from a trace: identifier characters, '-' and '.'.
bool isPlainName(std::string_view name) {
    // A leading '.' passes here, unlike in isScreenshotName().
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return isIdentifierChar(c) || c == '-' || c == '.'; });
}

// Splits at runs of blanks and tabs, so no token is empty and a blank line gives none. The tokens
// point into `line` and live only as long as its text.
std::vector<std::string_view> splitTokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t", pos);
        if (start == std::string_view::npos) break;
        std::size_t stop = line.find_first_of(" \t", start);
        if (stop == std::string_view::npos) stop = line.size();
        tokens.push_back(line.substr(start, stop - start));
        pos = stop;
    }
    return tokens;
}

/// Reads one non-empty line; every failure names the source and line.
class LineParser {
public:
    // Keeps a view of `source` and a pointer to `error`, so both must outlive the parser;
    // parseScript() makes one parser for each line.
    LineParser(std::string_view source, int line, std::string& error)
        : source_(source), line_(line), error_(&error) {}

    // Needs at least one token, since the first is read unchecked; parseScript() skips empty lines
    // for this. On false the error is set and `action` may be half filled, so the caller must
    // throw it away.
    bool parse(const std::vector<std::string_view>& tokens, ScriptAction& action) const {
        if (tokens[0] != "at") return fail("expected \"at TIME ACTION\", got " + quote(tokens[0]));
        if (tokens.size() < 2) return fail("\"at\" expects a time, got nothing");

        action.line = line_;
        double time = 0.0;
        if (!readDecimal(tokens[1], time))
            return fail("\"at\" expects a time, got " + quote(tokens[1]));
        if (time < 0.0) return fail("the time must not be negative, got " + quote(tokens[1]));
        // This must come before decimalNs(): the limit keeps its result near
        // 10,000,000,000,000,000 at most, where a longer number could overflow 64 bits.
        if (time > kMaxRunSeconds) {
            return fail("the time must be at most " +
                        std::to_string(static_cast<long long>(kMaxRunSeconds)) +
                        " s (the longest run), got " + quote(tokens[1]));
        }
        action.time = time + 0.0;  // "-0" reads as -0.0; keep times printing as 0
        // Taken from the text and not from the double above, so "0.1" is exactly 100000000 ns.
        action.timeNs = decimalNs(tokens[1]);

        if (tokens.size() < 3) return fail("expected an action after the time, got nothing");
        const std::string_view verb = tokens[2];
        const std::vector<std::string_view> args(tokens.begin() + 3, tokens.end());
        return parseVerb(verb, args, action);
    }

private:
    /// Records what is wrong with the line; false, for the caller to return.
    bool fail(const std::string& what) const {
        *error_ = std::string(source_) + ":" + std::to_string(line_) + ": " + what;
        return false;
    }

    // `takes` finishes the sentence of the message: "tap" with one argument too many reads as
    // takes no arguments, got 1 argument.
    bool expectCount(std::string_view verb, const std::vector<std::string_view>& args,
                     std::size_t count, const char* takes) const {
        if (args.size() != count) {
            return fail(quote(verb) + " takes " + takes + ", " + argumentCount(args.size()));
        }
        return true;
    }

    // Tries the words without arguments first, then the verbs with their own argument checks, and
    // last the recorded ones through parseRecorded(). A branch that finds a fault returns false at
    // once; one that falls through to the end has filled the action.
    bool parseVerb(std::string_view verb, const std::vector<std::string_view>& args,
                   ScriptAction& action) const {
        static constexpr std::array<std::pair<std::string_view, Kind>, 5> kBare = {{
            {"tap", Kind::Tap},
            {"back", Kind::Back},
            {"pause", Kind::Pause},
            {"resume", Kind::Resume},
            {"quit", Kind::Quit},
        }};
        for (const auto& [word, kind] : kBare) {
            if (verb == word) {
                if (!expectCount(verb, args, 0, "no arguments")) return false;
                action.kind = kind;
                return true;
            }
        }

        if (verb == "fire") {
            if (!expectCount(verb, args, 1, "\"down\" or \"up\"")) return false;
            if (args[0] == "down") {
                action.kind = Kind::FireDown;
            } else if (args[0] == "up") {
                action.kind = Kind::FireUp;
            } else {
                return fail("\"fire\" takes \"down\" or \"up\", got " + quote(args[0]));
            }
        } else if (verb == "press") {
            if (!expectCount(verb, args, 1, "one control name")) return false;
            action.kind = Kind::Press;
            action.name = args[0];
        } else if (verb == "shake") {
            if (!expectCount(verb, args, 1, "one number (g)")) return false;
            float g = 0.0f;
            if (!readFloat(args[0], g)) {
                return fail("\"shake\" expects a number (g), got " + quote(args[0]));
            }
            // Tested on the float, after narrowing: a positive decimal too small for a float has
            // become 0 by now and is refused as well.
            if (!(g > 0.0f))
                return fail("\"shake\" needs a magnitude above 0, got " + quote(args[0]));
            action.kind = Kind::Shake;
            action.vector = Vec3{g, 0.0f, 0.0f};
        } else if (verb == "accel") {
            if (!expectCount(verb, args, 3, "three numbers (x y z)")) return false;
            static constexpr std::array<const char*, 3> kAxes = {"x", "y", "z"};
            std::array<float, 3> reading{};
            // The three readings go into a local array first, so the message can name the axis
            // that failed.
            for (std::size_t i = 0; i < reading.size(); ++i) {
                if (!readFloat(args[i], reading[i])) {
                    return fail(std::string("\"accel\" expects a number for ") + kAxes[i] +
                                ", got " + quote(args[i]));
                }
            }
            action.kind = Kind::Accel;
            action.vector = Vec3{reading[0], reading[1], reading[2]};
        } else if (verb == "call") {
            // Tokens are split at blanks and a '#' starts a comment, so the optional argument can
            // hold neither. Without one, `action.arg` keeps its initial value.
            if (args.empty() || args.size() > 2) {
                return fail("\"call\" takes CLASS.OPERATION and at most one argument, " +
                            argumentCount(args.size()));
            }
            if (!isCallName(args[0])) {
                return fail(
                    "\"call\" expects CLASS.OPERATION (letters, digits and '_' either side of "
                    "one '.'), got " +
                    quote(args[0]));
            }
            action.kind = Kind::Call;
            action.name = args[0];
            if (args.size() == 2) action.arg = args[1];
        } else if (verb == "screenshot") {
            if (!expectCount(verb, args, 1, "one file name")) return false;
            if (!isScreenshotName(args[0])) {
                return fail(
                    "\"screenshot\" expects a file name of letters, digits, '_', '-' and '.', "
                    "not starting with '.', got " +
                    quote(args[0]));
            }
            action.kind = Kind::Screenshot;
            action.name = args[0];
        } else if (verb == "ad") {
            if (!expectCount(verb, args, 1, "\"close\" or \"click\"")) return false;
            if (args[0] == "close") action.kind = Kind::AdClose;
            else if (args[0] == "click") action.kind = Kind::AdClick;
            else
                return fail("\"ad\" takes \"close\" or \"click\", got " + quote(args[0]));
        } else if (verb == "drag") {
            if (!expectCount(verb, args, 4, "a control name, two distances and a duration"))
                return false;
            static constexpr std::array<const char*, 3> kWhat = {"dx", "dy", "seconds"};
            std::array<float, 3> v{};
            // The numbers start at the second argument, after the control name, hence `i + 1`.
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (!readFloat(args[i + 1], v[i]))
                    return fail(std::string("\"drag\" expects a number for ") + kWhat[i] +
                                ", got " + quote(args[i + 1]));
            }
            if (!(std::fabs(v[0]) <= 10.0f) || !(std::fabs(v[1]) <= 10.0f))
                return fail("\"drag\" moves at most 10 screens either way, got " + quote(args[1]) +
                            " " + quote(args[2]));
            if (!(v[2] >= 0.0f && v[2] <= 60.0f))
                return fail("\"drag\" takes 0 to 60 seconds, got " + quote(args[3]));
            action.kind = Kind::Drag;
            action.name = args[0];
            // The third component is a duration, not a distance: "drag NAME 0.5 -0.2 1" moves by
            // 0.5 and -0.2 over 1 second.
            action.vector = Vec3{v[0], v[1], v[2]};
        } else if (verb == "consent") {
            if (!expectCount(verb, args, 1, "\"on\", \"off\" or \"close\"")) return false;
            // Each of the three answers is a kind of its own here, while "rate" below has one kind
            // and carries its answer as text.
            if (args[0] == "on") action.kind = Kind::ConsentOn;
            else if (args[0] == "off") action.kind = Kind::ConsentOff;
            else if (args[0] == "close") action.kind = Kind::ConsentClose;
            else
                return fail("\"consent\" takes \"on\", \"off\" or \"close\", got " +
                            quote(args[0]));
        } else if (verb == "rate") {
            if (!expectCount(verb, args, 1, "\"rate\", \"later\" or \"never\"")) return false;
            if (args[0] != "rate" && args[0] != "later" && args[0] != "never")
                return fail("\"rate\" takes \"rate\", \"later\" or \"never\", got " +
                            quote(args[0]));
            // The word itself is kept in `name`, the only place that tells the three answers
            // apart.
            action.kind = Kind::RateAnswer;
            action.name = args[0];
        } else if (!parseRecorded(verb, args, action)) {
            // parseRecorded() returns false both for a verb it does not know and for a known one
            // with bad arguments; only the error text tells them apart. That works because the
            // error is still empty when a line starts: parseScript() stops at the first failure.
            if (!error_->empty()) return false;
            return fail(
                "unknown action " + quote(verb) +
                " (expected fire, tap, press, shake, accel, back, call, pause, resume, quit, "
                "screenshot, ad, drag, consent, rate, touch, lift, pointer, button, scroll, frame, "
                "loaded, answer or clock)");
        }
        return true;
    }

    bool readFinger(std::string_view token, int& finger) const {
        const char* end = token.data() + token.size();
        // from_chars() takes a minus sign and stops at the first other character, so the sign and
        // the end of the token are both checked: "-1" and "1x" are refused.
        const auto [ptr, ec] = std::from_chars(token.data(), end, finger);
        if (ec != std::errc() || ptr != end || finger < 0)
            return fail("expected a finger number (0 or more), got " + quote(token));
        return true;
    }

    /// The lines a recorded window run adds; false for a verb that is none of them, or, with the
    /// error set, for a line that cannot be read.
    bool parseRecorded(std::string_view verb, const std::vector<std::string_view>& args, ScriptAction& action) const {
        if (verb == "touch") {
            if (!expectCount(verb, args, 3, "a finger and a position (F X Y)")) return false;
            // The kind is set before the arguments are read, so a failed line leaves a half-filled
            // action; parseScript() clears the whole list then.
            action.kind = Kind::Touch;
            if (!readFinger(args[0], action.finger)) return false;
            float x = 0.0f, y = 0.0f;
            if (!readFloat(args[1], x) || !readFloat(args[2], y))
                return fail("\"touch\" expects a position X Y, got " + quote(args[1]) + " " +
                            quote(args[2]));
            action.vector = Vec3{x, y, 0.0f};
        } else if (verb == "lift") {
            if (!expectCount(verb, args, 1, "a finger")) return false;
            action.kind = Kind::Lift;
            if (!readFinger(args[0], action.finger)) return false;
        } else if (verb == "pointer") {
            if (!expectCount(verb, args, 1, "\"down\" or \"up\"")) return false;
            if (args[0] == "down") action.kind = Kind::PointerDown;
            else if (args[0] == "up") action.kind = Kind::PointerUp;
            else
                return fail("\"pointer\" takes \"down\" or \"up\", got " + quote(args[0]));
        } else if (verb == "button") {
            if (!expectCount(verb, args, 2, "a name and \"down\" or \"up\"")) return false;
            if (!isPlainName(args[0]))
                return fail("\"button\" expects a button name, got " + quote(args[0]));
            action.name = args[0];
            if (args[1] == "down") action.kind = Kind::ButtonDown;
            else if (args[1] == "up") action.kind = Kind::ButtonUp;
            else
                return fail("\"button\" takes \"down\" or \"up\" after the name, got " +
                            quote(args[1]));
        } else if (verb == "scroll") {
            if (!expectCount(verb, args, 4, "a scroll and where the pointer is (DX DY X Y)"))
                return false;
            std::array<float, 4> v{};
            for (std::size_t i = 0; i < v.size(); ++i)
                if (!readFloat(args[i], v[i]))
                    return fail("\"scroll\" expects four numbers, got " + quote(args[i]));
            action.kind = Kind::Scroll;
            // Four numbers do not fit one vector: the scroll goes into `vector` and the pointer's
            // position into `point`.
            action.vector = Vec3{v[0], v[1], 0.0f};
            action.point = Vec3{v[2], v[3], 0.0f};
        } else if (verb == "frame") {
            if (args.empty() || args.size() > 2)
                return fail("\"frame\" takes a length in seconds and at most a count, " +
                            argumentCount(args.size()));
            double seconds = 0.0;
            if (!readDecimal(args[0], seconds) || seconds < 0.0 || seconds > kMaxRunSeconds)
                return fail("\"frame\" expects a length in seconds from 0 to " +
                            std::to_string(static_cast<long long>(kMaxRunSeconds)) + ", got " +
                            quote(args[0]));
            action.kind = Kind::Frame;
            // The double above served only the range check; the length comes from the text. "frame
            // 0.016666667 3" gives 16666667 ns and a count of 3. A length of 0 is accepted.
            action.durationNs = decimalNs(args[0]);
            if (args.size() == 2) {
                std::int64_t count = 0;
                const char* end = args[1].data() + args[1].size();
                const auto [ptr, ec] = std::from_chars(args[1].data(), end, count);
                // The cap is the longest run at the highest frame rate, 10,000,000 * 10,000 =
                // 100,000,000,000 frames.
                if (ec != std::errc() || ptr != end || count < 1 || count > static_cast<std::int64_t>(kMaxRunSeconds) * kMaxFps)
                    return fail("\"frame\" expects a count of 1 or more, got " + quote(args[1]));
                action.count = count;
            }
        } else if (verb == "clock") {
            if (args.empty())
                return fail("\"clock\" takes one or more readings in nanoseconds, got nothing");
            action.kind = Kind::Clock;
            // Readings are kept in the order written, and each is checked alone: a reading smaller
            // than the one before it is accepted.
            for (std::string_view a : args) {
                std::int64_t ns = 0;
                const char* end = a.data() + a.size();
                const auto [ptr, ec] = std::from_chars(a.data(), end, ns);
                // No run reads its clock past the longest run, and the replay steps past each reading.
                constexpr auto kMaxNs = static_cast<std::int64_t>(kMaxRunSeconds) * 1'000'000'000;
                if (ec != std::errc() || ptr != end || ns < 0 || ns > kMaxNs)
                    return fail("\"clock\" expects readings in whole nanoseconds from 0 to " +
                                std::to_string(kMaxNs) + " (the longest run), got " + quote(a));
                action.readings.push_back(ns);
            }
        } else if (verb == "loaded") {
            if (!expectCount(verb, args, 1, "a scene name")) return false;
            if (!isPlainName(args[0]))
                return fail("\"loaded\" expects a scene name, got " + quote(args[0]));
            action.kind = Kind::Loaded;
            action.name = args[0];
        } else if (verb == "answer") {
            if (!expectCount(verb, args, 2, "an answer and a unit (OP UNIT)")) return false;
            if (!isPlainName(args[0]) || !isPlainName(args[1]))
                return fail("\"answer\" expects an answer and a unit, got " + quote(args[0]) + " " +
                            quote(args[1]));
            action.kind = Kind::Answer;
            // The order is crossed: the first word, the answer, goes into `arg` and the second,
            // the unit, into `name`.
            action.arg = args[0];
            action.name = args[1];
        } else {
            // No error is set here, which is how parseVerb() knows the verb is unknown and lists
            // the valid ones.
            return false;
        }
        return true;
    }

    std::string_view source_;
    int line_ = 0;
    std::string* error_;
};

}  // namespace

ParsedScript parseScript(const std::string& text, const std::string& source) {
    ParsedScript parsed;
    std::vector<ScriptAction>& actions = parsed.actions;
    std::string_view all(text);
    // A recording without a final newline may have been cut off in mid-line, and a shortened
    // number could still read as a valid one: "frame 0.01" left over from "frame 0.016". Its last
    // line is therefore dropped; with no newline at all, rfind() + 1 is 0 and nothing is left.
    // Other scripts keep an unfinished last line.
    if (all.starts_with(kRecordingHeader) && !all.ends_with('\n')) all = all.substr(0, all.rfind('\n') + 1);
    std::size_t pos = 0;
    int lineNumber = 0;
    while (pos < all.size()) {
        std::size_t stop = all.find('\n', pos);
        // The last line may lack its newline; `pos` then lands one past the end and the loop
        // stops.
        if (stop == std::string_view::npos) stop = all.size();
        std::string_view line = all.substr(pos, stop - pos);
        pos = stop + 1;
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // the line in the file.
        ++lineNumber;

        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A '#' starts a comment anywhere, even inside a token: "at 1 tap#x" reads as "at 1 tap".
        // Without one, find() gives npos and the whole line stays.
        line = line.substr(0, line.find('#'));
        const std::vector<std::string_view> tokens = splitTokens(line);
        if (tokens.empty()) continue;
        // The new action is added first and filled in place. On failure the list is emptied, so a
        // caller gets either the whole script or an error, not the lines before the fault.
        if (!LineParser(source, lineNumber, parsed.error).parse(tokens, actions.emplace_back())) {
            actions.clear();
            return parsed;
        }
    }
    // Lines may stand in any order of time. The sort must be stable: "fire down" and "fire up" at
    // the same time have to play in the order written.
    std::stable_sort(actions.begin(), actions.end(),
                     [](const ScriptAction& a, const ScriptAction& b) { return a.time < b.time; });
    return parsed;
}

ParsedScript loadScript(const std::string& file) {
    // Named at the head of every message: a newline or an escape in the path must not act.
    const std::string source = printable(file);
    // Cleared so that a failure below is not explained by an error left over from an earlier call.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    std::string text;
    if (in.is_open()) {
        std::array<char, 4096> buffer{};
        // The last block is usually short: read() then reports failure although gcount() bytes
        // have arrived. A file of 5000 bytes comes as 4096 and then 904; the next read brings 0
        // and ends the loop.
        while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
            text.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
        }
    }
    // Reaching the end of the file does not set bad(), so an empty file is a valid script with no
    // actions, while an error in mid-read discards the text already gathered.
    if (!in.is_open() || in.bad()) {
        // The streams report no reason of their own; errno from the failed open or read does.
        const int err = errno;
        const std::string reason =
            err != 0 ? std::generic_category().message(err) : std::string("unknown error");
        return {{}, source + ": cannot read the script: " + reason};
    }
    return parseScript(text, source);
}

}  // namespace rd
