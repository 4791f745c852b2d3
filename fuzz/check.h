// What the fuzz targets check beyond the sanitizers, and how they report a finding. A message
// meant for the player is one line without control bytes, so text quoted from a damaged file can
// neither start a second line nor drive the terminal (quoted text shows such bytes escaped, as \x1b).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace rd::fuzz {

inline bool isOneCleanLine(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return false;
    }
    return true;
}

/// Ends the run as a finding, naming what failed; `text` is shown with control bytes escaped.
[[noreturn]] inline void failWith(std::string_view what, std::string_view text = {}) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            shown += "\\x";
            shown += kHex[byte >> 4];
            shown += kHex[byte & 0xf];
        } else {
            shown += c;
        }
    }
    std::fprintf(stderr, "fuzz finding: %.*s%s%s\n", static_cast<int>(what.size()), what.data(),
                 shown.empty() ? "" : ": ", shown.c_str());
    std::abort();
}

/// A finding unless `text` is one clean line.
inline void requireOneCleanLine(std::string_view text, std::string_view what) {
    if (!isOneCleanLine(text)) failWith(std::string(what) + " is not one line without control bytes", text);
}

}  // namespace rd::fuzz
