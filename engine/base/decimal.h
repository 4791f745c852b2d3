// Reading a decimal number from text, the same everywhere the game runs.
//
// The standard library's floating-point from_chars is missing from some of the libraries the
// core is built with; this accepts exactly the texts it accepts for a given form and gives the
// same, correctly rounded value.
#pragma once

#include <string_view>

namespace rd {

/// What a decimal may look like beyond "[-]digits[.digits]" (at least one digit, either side of
/// the point; no '+', no spaces, no hexadecimal).
struct DecimalForm {
    /// An exponent: 'e' or 'E', an optional sign and at least one digit ("1e5", "2.5E-3").
    bool exponent = false;
    /// "inf", "infinity", "nan" and "nan(" letters, digits, '_' ")", in any case, after the
    /// optional '-'.
    bool infinityAndNan = false;
};

inline constexpr DecimalForm kFixedDecimal{};
inline constexpr DecimalForm kGeneralDecimal{.exponent = true};
inline constexpr DecimalForm kAnyDecimal{.exponent = true, .infinityAndNan = true};

/// Reads the whole of `text` as a decimal of that form into `out`, correctly rounded. Refuses
/// (false, `out` unchanged) any other text, and a value the type cannot hold: one beyond its
/// largest finite value, or one so small that it rounds to zero although a digit is not 0
/// ("1e-400"); "0e-400" is 0. Values that round to a subnormal are kept.
///
/// The conversion goes through strtod/strtof after the text has been checked here, so the C
/// locale's '.' must be in force: the program never calls setlocale, and none of its callers may.
bool parseDecimal(std::string_view text, double& out, DecimalForm form);
bool parseDecimal(std::string_view text, float& out, DecimalForm form);

}  // namespace rd
