// Quoting text into one-line messages: see engine/base/quote.h.
#include "engine/base/quote.h"

#include <cstddef>

namespace rd {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Two digits are written even for small values, so a newline becomes \x0a.
void appendHex(std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
}

/// Length of the well-formed UTF-8 sequence that starts `text` at `i` (2 to 4 bytes) and its
/// code point; 0 when the bytes there are not one (stray continuation, overlong form,
/// surrogate, beyond U+10FFFF, cut short).
std::size_t utf8Sequence(std::string_view text, std::size_t i, char32_t& codePoint) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t least = 0;
    // 0x80 to 0xbf are continuation bytes, and 0xc0 and 0xc1 could start only overlong forms, so
    // two-byte leads begin at 0xc2.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        cp = lead & 0x1fu;
        least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        cp = lead & 0x0fu;
        least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        cp = lead & 0x07u;
        least = 0x10000;
    } else {
        return 0;
    }
    // Tested before the loop so that text[i + k] stays inside the view.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xc0u) != 0x80u) return 0;
        // Six more bits come from each continuation byte: c3 a9 starts as 3 and ends as 3 << 6 |
        // 0x29, which is 0xe9.
        cp = (cp << 6) | (next & 0x3fu);
    }
    // e0 80 80 decodes to 0, below its least of 0x800, and f4 90 80 80 decodes to 0x110000, past
    // the end of Unicode.
    if (cp < least || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
    codePoint = cp;
    return length;
}

// Both public functions come through here and differ in escapeQuotes. Every branch moves i forward
// by at least one byte, so the loop ends on broken input too.
void appendEscaped(std::string& out, std::string_view text, bool escapeQuotes) {
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (escapeQuotes && (c == '"' || c == '\\')) {
            out += '\\';
            out += c;
            ++i;
        } else if (byte < 0x20 || byte == 0x7f) {
            appendHex(out, byte);
            ++i;
        } else if (byte < 0x80) {
            out += c;
            ++i;
        } else {
            char32_t cp = 0;
            const std::size_t length = utf8Sequence(text, i, cp);
            if (length == 0) {
                appendHex(out, byte);
                // One byte is skipped, not the length its lead promised, so what follows is still
                // looked at: e2 41 gives \xe2 and then A.
                ++i;
            } else if (cp <= 0x9f) {  // a C1 control: some terminals act on it
                // U+009B is stored as c2 9b and comes out as \xc2\x9b.
                for (std::size_t k = 0; k < length; ++k) appendHex(out, static_cast<unsigned char>(text[i + k]));
                i += length;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
        }
    }
}

}  // namespace

std::string quote(std::string_view text) {
    std::string out;
    // Room for the text and its two quotes; escapes may make the string grow beyond it.
    out.reserve(text.size() + 2);
    out += '"';
    appendEscaped(out, text, true);
    out += '"';
    return out;
}

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text, false);
    return out;
}

}  // namespace rd
