// The game in a desktop window: SDL2 video, audio, input and rumble around one Engine.
#pragma once

#include <ostream>

#include "app/options.h"

namespace rd {

/// Exit status: 0 normal end; 2 bad arguments, unknown scene or damaged content; 3 when no
/// window can be opened here (the message names --headless).
int runDesktop(const RunOptions& options, std::ostream& err);

}  // namespace rd
