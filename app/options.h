// The command line of `rangeday`, shared by the headless runner and the desktop front end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ads.h"

namespace rd {

/// The longest run, seconds of real time (about 115 days). `--seconds`, `--frames` at the
/// run's rate and every script time stay within it, so that every clock (integer nanoseconds,
/// game time scaled by the time scale too) stays far from overflow and no time converted to a
/// frame number can leave the integer range.
inline constexpr double kMaxRunSeconds = 10'000'000.0;
inline constexpr int kMaxFps = 10'000;
/// The highest display refresh rate `--refresh` takes, hertz.
inline constexpr int kMaxRefreshHz = 1000;
/// The headless pictures' size unless --size says otherwise: the phone held upright.
inline constexpr int kHeadlessWidth = 450;
inline constexpr int kHeadlessHeight = 800;
/// The sides `--size` takes, pixels: smaller is of no use, larger is no real screen.
inline constexpr int kMinPictureSide = 120;
inline constexpr int kMaxPictureSide = 16384;

struct EngineOptions;
class Engine;

struct RunOptions {
    bool headless = false;
    std::string scene;                  // start here instead of build index 0
    std::string script;       // headless: the actions to play
    int fps = 60;
    std::optional<std::uint64_t> seed;  // --seed; unset: see runSeed()
    std::string events = "-";           // trace file, "-" for standard output; empty: none
    std::string settings;     // empty: the default file in the user's data directory
    std::string now;                    // the device's clock at start (deviceClockFor())
    std::optional<std::int64_t> frames;
    std::optional<double> seconds;
    std::string content;      // the content folder
    std::string screenshots;  // headless: where `screenshot NAME` writes
    std::string screenshot;   // desktop: save one picture and quit
    std::string ads = "fill";           // how the simulated ad network answers (platform/ads.h)
    std::optional<int> vsync;           // display refreshes per frame, 0 off (platform/display.h)
    std::optional<int> refresh;         // headless: the display's refresh rate, hertz
    // --size: the window's first size, and the size of the headless pictures; unset, the
    // window opens where it was left (else landscape) and pictures are the phone's portrait.
    std::optional<int> width;
    std::optional<int> height;
    std::string record;       // desktop: write the run down here as a script
    std::string audio;        // headless: render the run's sound to this WAV file
    // Desktop comfort options from the command line; unset keeps what the player chose.
    std::optional<bool> reducedFlashing;
    std::optional<bool> noShake;
};

/// The device's clock at start: its local wall-clock reading and its zone.
struct DeviceClock {
    std::int64_t localStart = 0;  // seconds since 1970 as a wall-clock reading (no zone arithmetic)
    std::int64_t utcOffset = 0;   // seconds the local clock runs ahead of UTC
};

/// The largest offset from UTC a clock takes, seconds (no zone is further out than 14:00).
inline constexpr std::int64_t kMaxUtcOffset = 14 * 3600;

/// Parses "YYYY-MM-DDTHH:MM:SS" into seconds since 1970 as a wall-clock reading (no time
/// zone arithmetic). Returns nothing for a malformed or impossible date.
std::optional<std::int64_t> parseLocalDateTime(const std::string& text);
/// Parses a local date-time as parseLocalDateTime() does, optionally followed by its offset from
/// UTC: "Z" (UTC) or "+HH:MM" / "-HH:MM" up to kMaxUtcOffset. Without one the clock counts as
/// UTC. Returns nothing for anything else.
std::optional<DeviceClock> parseDeviceClock(const std::string& text);
/// The machine's local wall clock now, with its zone's offset from UTC now.
DeviceClock machineClockNow();

/// Reads the text given to a numeric option ("--fps", "--seed", "--frames", "--seconds",
/// "--vsync" (0 to 4) or "--refresh" (1 to kMaxRefreshHz)) into
/// `options`. Returns one line saying what is wrong, empty when the text is a number of the
/// option's kind in its range (checkRunOptions() then checks the options together).
std::string readNumberOption(RunOptions& options, std::string_view option, std::string_view text);
/// Reads `--size`'s "WxH" (each side from kMinPictureSide to kMaxPictureSide) into `options`.
/// Returns one line saying what is wrong, empty when it is a size.
std::string readSizeOption(RunOptions& options, std::string_view text);
/// Checks what no run can take: --fps outside 1 to kMaxFps; --frames negative or longer than
/// kMaxRunSeconds at that rate; --seconds not finite, negative or above kMaxRunSeconds. Returns
/// one line for the first problem, empty when there is none. Both front ends call it.
std::string checkRunOptions(const RunOptions& options);
/// Whether a run in real time (the window) ends before its next frame: `--frames N` once N
/// frames have run; `--seconds S` once a frame has run whose real time since start (`realNs`)
/// reached S. Never without either.
bool runLengthReached(const RunOptions& options, std::int64_t framesRun, std::int64_t realNs);

/// The run's seed: `--seed`, else 1 headless (a run reproduces its trace), else a fresh one for
/// each window run, so that no two games replay the same takes and pitches.
std::uint64_t runSeed(const RunOptions& options);
/// What the engine needs of the command line: content, seed (1 unless given), the settings file.
EngineOptions engineOptionsFor(const RunOptions& options);
/// The device's clock at start: `--now`, else the machine's clock and zone. Nothing, with
/// `error` set, for a malformed `--now`.
std::optional<DeviceClock> deviceClockFor(const RunOptions& options, std::string& error);
/// Whether the engine refused one of its stored files (the settings, the consent answers, the
/// rate prompt's state: a folder, a pipe, a device or a huge file in its place). Its line is
/// already logged; both front ends then stop with status 2 before anything is saved.
bool storedFileRefused(Engine& engine);
/// How the ad network answers, from `--ads`. Nothing, with `error` set, for a bad value.
std::optional<AdBehaviour> adBehaviourFor(const RunOptions& options, std::string& error);

}  // namespace rd
