/*
 * Turns the program's arguments into RunOptions and prints the help, both driven by one option
 * table. Each argument is split at its first equals sign, looked up in the table and stored
 * according to its kind. Checks that need the whole line run after the loop, so the order of the
 * options does not matter to them. The first error ends the reading, and options may then be
 * partly filled.
 */
#include "app/command_line.h"

#include <string_view>

#include "engine/base/quote.h"

namespace rd {

namespace {

enum class Kind { Flag, Text, Number };

// The value string must not be null, because the help reads its first character to tell whether
// there is a value to name.
struct Option {
    const char* name;
    Kind kind;
    const char* value;  // the value's name in the help, empty for a flag
    const char* help;
};

// The one list of options: the reader and the help both come from it.
constexpr Option kOptions[] = {
    {"--headless", Kind::Flag, "", "Run without window or sound, on a simulated clock"},
    {"--scene", Kind::Text, "NAME", "Start in this scene instead of build index 0"},
    {"--script", Kind::Text, "FILE", "Headless: play the actions of this script file"},
    {"--fps", Kind::Number, "N", "Headless: frames per second of the simulated clock (60)"},
    {"--seed", Kind::Number, "N", "Seed of every random draw (headless 1; the window a fresh one each run)"},
    {"--events", Kind::Text, "FILE", "Write the trace here, - for standard output (headless: the default)"},
    {"--settings", Kind::Text, "FILE", "The settings file (default: in the user's data directory)"},
    {"--now", Kind::Text, "TIME",
     "The device's local clock at start, YYYY-MM-DDTHH:MM:SS, optionally with Z or an offset from UTC (+09:00)"},
    {"--frames", Kind::Number, "N", "Run this many frames, then quit"},
    {"--seconds", Kind::Number, "S", "Run this many seconds of real time, then quit"},
    {"--content", Kind::Text, "DIR", "The content folder"},
    {"--screenshots", Kind::Text, "DIR", "Headless: folder for `screenshot NAME` actions"},
    {"--audio", Kind::Text, "FILE", "Headless: write the run's sound to this WAV file (48 kHz stereo float)"},
    {"--screenshot", Kind::Text, "FILE", "Desktop: save a picture of the window to this file"},
    {"--vsync", Kind::Number, "N", "Display refreshes per frame, 0 turns vertical sync off (1; the window: on or off)"},
    {"--refresh", Kind::Number, "HZ", "Headless: the display's refresh rate in hertz (60)"},
    {"--record", Kind::Text, "FILE", "Desktop: write the run down as a script to replay with --headless --script"},
    {"--reduced-flashing", Kind::Flag, "", "Desktop: dim and slow every flash, for this run (F2 in the window keeps it)"},
    {"--no-shake", Kind::Flag, "", "Desktop: no camera shake in the picture, for this run (F2 in the window keeps it)"},
    {"--ads", Kind::Text, "HOW",
     "How the simulated ad network answers: fill, fail, fail:UNIT,UNIT or none, with @SECONDS of latency (fill@1.0)"},
};

// Matches the whole name, so abbreviations are not accepted; null means there is no such option.
const Option* find(std::string_view name) {
    for (const Option& o : kOptions)
        if (name == o.name) return &o;
    return nullptr;
}

// Needs a branch for every Kind::Text entry in kOptions. An entry without one would be accepted,
// and its value silently dropped.
void setText(RunOptions& o, std::string_view name, std::string value) {
    if (name == "--scene") o.scene = std::move(value);
    else if (name == "--script") o.script = std::move(value);
    else if (name == "--events") o.events = std::move(value);
    else if (name == "--settings") o.settings = std::move(value);
    else if (name == "--now") o.now = std::move(value);
    else if (name == "--content") o.content = std::move(value);
    else if (name == "--screenshots") o.screenshots = std::move(value);
    else if (name == "--audio") o.audio = std::move(value);
    else if (name == "--screenshot") o.screenshot = std::move(value);
    else if (name == "--record") o.record = std::move(value);
    else if (name == "--ads") o.ads = std::move(value);
}

CommandLine failed(std::string line) { return {CommandLine::Outcome::Error, std::move(line) + " (see --help)"}; }

}  // namespace

CommandLine readCommandLine(int argc, const char* const* argv, RunOptions& options) {
    // Recorded separately because options may hold values before the reading starts, so its
    // contents cannot tell what was typed.
    bool eventsGiven = false, framesGiven = false, secondsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes effect as soon as it is reached: the arguments after it are not looked at, but an
        // error before it wins.
        if (arg == "--help" || arg == "-h") return {CommandLine::Outcome::Help, {}};
        const auto eq = arg.find('=');
        // Without an equals sign eq is npos, and substr() then gives the whole argument.
        const std::string_view name = arg.substr(0, eq);
        const Option* option = arg.starts_with("--") ? find(name) : nullptr;
        if (!option) {
            if (arg.starts_with("-")) return failed("unknown option " + quote(std::string(name)));
            return failed("unexpected argument " + quote(std::string(arg)));
        }
        if (option->kind == Kind::Flag) {
            if (eq != std::string_view::npos) return failed(std::string(name) + " takes no value");
            // A new Kind::Flag entry needs its own branch here, or it is accepted without effect.
            if (name == "--headless") options.headless = true;
            else if (name == "--reduced-flashing") options.reducedFlashing = true;
            else if (name == "--no-shake") options.noShake = true;
            continue;
        }
        std::string value;
        if (eq != std::string_view::npos) {
            // Only the first equals sign splits, so --script=a=b gives the value a=b, and --scene=
            // gives an empty one.
            value = std::string(arg.substr(eq + 1));
        } else if (i + 1 < argc) {
            // The next argument is taken whatever it looks like. That lets --events - work, and it
            // also means --scene --headless starts the scene named --headless.
            value = argv[++i];
        } else {
            return failed(std::string(name) + " needs a value");
        }
        if (name == "--events") eventsGiven = true;
        if (name == "--frames") framesGiven = true;
        if (name == "--seconds") secondsGiven = true;
        if (option->kind == Kind::Number) {
            // These messages are returned as they are, without the hint that failed() adds.
            if (std::string e = readNumberOption(options, name, value); !e.empty()) return {CommandLine::Outcome::Error, e};
        } else {
            setText(options, name, std::move(value));
        }
    }
    if (framesGiven && secondsGiven) return failed("--frames and --seconds exclude each other");
    // The window writes a trace only when asked to.
    if (!options.headless && !eventsGiven) options.events.clear();
    // Runs last, so it judges the options as they will be used, with events already cleared.
    if (std::string e = checkRunOptions(options); !e.empty()) return {CommandLine::Outcome::Error, e};
    return {};
}

std::string commandLineHelp() {
    std::string out = "Range Day: a gun simulator\nUsage: rangeday [OPTIONS]\n\nOptions:\n";
    out += "  -h, --help                 Print this help and quit\n";
    for (const Option& o : kOptions) {
        std::string left = "  " + std::string(o.name);
        if (*o.value) left += std::string(" ") + o.value;
        // Help texts start at column 29, in line with the --help entry above. For example, "
        // --fps N" has 9 characters and gets 20 spaces; a left part of 29 or more gets a single
        // space.
        if (left.size() < 29) left.resize(29, ' ');
        else left += ' ';
        out += left + o.help + '\n';
    }
    return out;
}

}  // namespace rd
