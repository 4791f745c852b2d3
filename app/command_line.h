// The command line of `rangeday`, read into RunOptions. Our own small reader rather than a
// library's: the WebAssembly build of the runner has no exceptions, and both builds must take
// exactly the same arguments.
//
// Options are "--name VALUE" or "--name=VALUE"; flags take no value. An option given twice
// keeps the last value. Anything else (an unknown option, a stray word, a missing value, a
// value given to a flag, --frames with --seconds) is one line and status 2.
#pragma once

#include <string>

#include "app/options.h"

namespace rd {

struct CommandLine {
    enum class Outcome { Run, Help, Error };
    Outcome outcome = Outcome::Run;
    std::string error;  // Error: one line, without the program's name
};

/// Reads `argv[1..argc)` into `options`, over what it holds already (the default content
/// folder). The numbers go through readNumberOption() and the whole through checkRunOptions().
CommandLine readCommandLine(int argc, const char* const* argv, RunOptions& options);

/// What --help prints.
std::string commandLineHelp();

}  // namespace rd
