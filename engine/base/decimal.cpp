// Reading decimals: see engine/base/decimal.h.
#include "engine/base/decimal.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace rd {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is folded, so `word` must be given in lower case.
bool equalsIgnoringCase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (lower(text[i]) != word[i]) return false;
    return true;
}

/// "inf", "infinity", "nan" or "nan(...)" with letters, digits and '_' inside.
bool isInfinityOrNan(std::string_view text) {
    if (equalsIgnoringCase(text, "inf") || equalsIgnoringCase(text, "infinity") || equalsIgnoringCase(text, "nan"))
        return true;
    // The shortest accepted form is "nan()", 5 characters; dropping the first 4 and the final ')'
    // leaves size - 5 characters to check, possibly none.
    if (text.size() < 5 || !equalsIgnoringCase(text.substr(0, 4), "nan(") || text.back() != ')') return false;
    for (const char c : text.substr(4, text.size() - 5))
        if (!isDigit(c) && !(lower(c) >= 'a' && lower(c) <= 'z') && c != '_') return false;
    return true;
}

/// Checks the digits after the optional '-'; `nonzero` tells whether a digit of the
/// significand is not 0, which separates "0e-999" (zero) from "1e-999" (out of range).
bool isNumber(std::string_view text, DecimalForm form, bool& nonzero) {
    std::size_t i = 0;
    std::size_t digits = 0;
    nonzero = false;
    // Advances the shared `i` past a run of digits and returns its length, so both sides of the
    // point add to one count.
    const auto readDigits = [&] {
        std::size_t n = 0;
        for (; i < text.size() && isDigit(text[i]); ++i, ++n) nonzero = nonzero || text[i] != '0';
        return n;
    };
    digits += readDigits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits += readDigits();
    }
    // "5." and ".5" each have a digit and pass; "." and an empty body stop here.
    if (digits == 0) return false;
    if (i == text.size()) return true;
    if (!form.exponent || (text[i] != 'e' && text[i] != 'E')) return false;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t start = i;
    for (; i < text.size() && isDigit(text[i]); ++i) {
    }
    // Refuses an exponent without digits ("1e+") and anything left over after them ("1e5x").
    return i > start && i == text.size();
}

// The form is checked without the leading '-', but the whole text is converted, so the sign
// reaches `convert`. `out` is written only once every check has passed.
template <typename T, typename Convert>
bool parse(std::string_view text, T& out, DecimalForm form, Convert convert) {
    const std::string_view body = !text.empty() && text.front() == '-' ? text.substr(1) : text;
    bool nonzero = false;
    const bool special = form.infinityAndNan && isInfinityOrNan(body);
    if (!special && !isNumber(body, form, nonzero)) return false;
    // strtod needs a terminated string; most texts fit the stack.
    char small[64];
    std::string large;
    const char* terminated = small;
    // Strictly less leaves room for the terminator: 63 characters fit, 64 go to the string.
    if (text.size() < sizeof small) {
        text.copy(small, text.size());
        small[text.size()] = '\0';
    } else {
        large.assign(text);
        terminated = large.c_str();
    }
    const T value = convert(terminated);
    // Infinity from a plain number means overflow, and zero with a nonzero digit means underflow.
    // Special texts skip this test, since "inf" is meant to be infinite.
    if (!special && (std::isinf(value) || (value == 0 && nonzero))) return false;
    out = value;
    return true;
}

}  // namespace

bool parseDecimal(std::string_view text, double& out, DecimalForm form) {
    return parse(text, out, form, [](const char* s) { return std::strtod(s, nullptr); });
}

// strtof rounds once, straight to float; narrowing a double would round twice. The range is
// float's too, so "1e39" is refused here but accepted as a double.
bool parseDecimal(std::string_view text, float& out, DecimalForm form) {
    return parse(text, out, form, [](const char* s) { return std::strtof(s, nullptr); });
}

}  // namespace rd
