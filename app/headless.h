// The headless runner: the game on a simulated clock, driven by a script, writing the trace.
//
// Each frame advances real time by exactly 1/fps and never sleeps. The run is deterministic for
// a seed: the same options give the same trace, byte for byte.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "app/options.h"

namespace rd {

class Engine;

/// Draws the engine's current state into a PNG file; returns an error text, empty on success.
using ScreenshotMaker = std::function<std::string(Engine&, const std::filesystem::path&)>;

/// Runs to the end; returns the process exit status (0 normal end, 2 bad arguments, unknown
/// scene, bad content or bad script line, after one line on `err`).
/// `screenshots` serves the script's `screenshot NAME` lines when --screenshots names a folder.
int runHeadless(const RunOptions& options, std::ostream& err, ScreenshotMaker screenshots = {});

}  // namespace rd
