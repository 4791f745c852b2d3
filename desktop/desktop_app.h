// The game in a desktop window: SDL2 video, audio, input and rumble around one Engine.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>

#include "app/options.h"

namespace rd {

/// What a test may do inside the window's loop.
struct DesktopHooks {
    /// Before the events of frame `frame` are read (SDL is up): a test pushes its input here.
    std::function<void(std::int64_t frame)> beforeEvents;
};

/// Exit status: 0 normal end; 2 bad arguments, unknown scene, damaged content, or a trace or
/// recording that cannot be written; 3 when no window can be opened here (the message names
/// --headless). Without `--seed` the run takes a fresh seed (runSeed()).
int runDesktop(const RunOptions& options, std::ostream& err, const DesktopHooks& hooks = {});

}  // namespace rd
