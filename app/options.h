// The command line of `rangeday`, shared by the headless runner and the desktop front end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/ads.h"

namespace rd {

struct EngineOptions;

struct RunOptions {
    bool headless = false;
    std::string scene;                  // start here instead of build index 0
    std::filesystem::path script;       // headless: the actions to play
    int fps = 60;
    std::uint64_t seed = 1;
    std::string events = "-";           // trace file, "-" for standard output
    std::filesystem::path settings;     // empty: the default file in the user's data directory
    std::string now;                    // YYYY-MM-DDTHH:MM:SS, the device's local clock at start
    std::optional<std::int64_t> frames;
    std::optional<double> seconds;
    std::filesystem::path content;      // the content folder
    std::filesystem::path screenshots;  // headless: where `screenshot NAME` writes
    std::filesystem::path screenshot;   // desktop: save one picture and quit
    std::string ads = "fill";           // how the simulated ad network answers (platform/ads.h)
};

/// Parses "YYYY-MM-DDTHH:MM:SS" into seconds since 1970 as a wall-clock reading (no time
/// zone arithmetic). Returns nothing for a malformed or impossible date.
std::optional<std::int64_t> parseLocalDateTime(const std::string& text);
/// The machine's local wall clock now, in the same form.
std::int64_t localClockNow();

/// What the engine needs of the command line: content, seed, the settings file.
EngineOptions engineOptionsFor(const RunOptions& options);
/// The device's local clock at start: `--now`, else the machine's. Nothing, with `error` set,
/// for a malformed `--now`.
std::optional<std::int64_t> localClockStartFor(const RunOptions& options, std::string& error);
/// How the ad network answers, from `--ads`. Nothing, with `error` set, for a bad value.
std::optional<AdBehaviour> adBehaviourFor(const RunOptions& options, std::string& error);

}  // namespace rd
