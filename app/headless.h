// The headless runner: the game on a simulated clock, driven by a script, writing the trace.
//
// Each frame advances real time by exactly 1/fps and never sleeps: the display's live clock is
// simulated (platform/frame_clock.h). `--vsync` and `--refresh` set the display the game sees.
// The run is deterministic for a seed: the same options give the same trace, byte for byte.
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

/// Runs to the end; returns the process exit status: 0 at a normal end (a damaged settings file
/// included: its line goes to `err` and to the trace); 2 after one line on `err` for bad
/// arguments, an unknown scene, bad content, a screenshot folder that cannot be written, a bad
/// script line, or a script action that cannot be carried out ("FILE:LINE: ...").
/// `screenshots` serves the script's `screenshot NAME` lines when --screenshots names a folder.
int runHeadless(const RunOptions& options, std::ostream& err, ScreenshotMaker screenshots = {});

}  // namespace rd
