// Quoting text read from a file (or the command line) into a one-line message.
//
// A message that names what it found must show it exactly and stay one line on a terminal: a
// newline in a key would split it, an escape sequence in a script would drive the terminal.
#pragma once

#include <string>
#include <string_view>

namespace rd {

/// `text` in double quotes, escaped so that no byte of it can break the line or reach the
/// terminal as a control: '"' and '\' get a backslash; control bytes (below 0x20 and 0x7f),
/// bytes that are not well-formed UTF-8, and the UTF-8 forms of the C1 controls (U+0080 to
/// U+009F) are written as \xHH, one per byte. Everything else, UTF-8 letters included, passes
/// as it is. Plain ASCII words come back as "word".
/// (Not named "quoted": argument-dependent lookup would pick std::quoted for a std::string.)
std::string quote(std::string_view text);

/// The same escapes for text that is not quoted (a reason reported by a parser, which may
/// repeat what it read): controls, broken UTF-8 and C1 controls as \xHH; '"' and '\' pass.
std::string printable(std::string_view text);

}  // namespace rd
