// The headless runner: the game on a simulated clock, driven by a script, writing the trace.
//
// Each frame advances real time by exactly 1/fps and never sleeps. The run is deterministic for
// a seed: the same options give the same trace, byte for byte.
#pragma once

#include <ostream>

#include "app/options.h"

namespace rd {

/// Runs to the end; returns the process exit status (0 normal end, 2 bad arguments, unknown
/// scene, bad content or bad script line, after one line on `err`).
int runHeadless(const RunOptions& options, std::ostream& err);

}  // namespace rd
