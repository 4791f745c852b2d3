/*
 * Holds parseDecimal to what std::from_chars does, for double and for float, under each form in
 * kForms. A text goes through expectLikeFromChars, which works out from the standard library's
 * answer whether it should be accepted and with which value, then demands the same of
 * parseDecimal. Hand-picked texts and random formatted numbers take that path; one test states
 * boundary results outright, without a reference.
 */
#include "engine/base/decimal.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace rd {
namespace {

struct Form {
    const char* name;
    DecimalForm form;
    std::chars_format format;
};

// The last two rows give the reference the same format, which reads inf and nan; what separates
// them is the infinityAndNan flag, applied afterwards in expectLikeFromChars.
constexpr Form kForms[] = {
    {"fixed", kFixedDecimal, std::chars_format::fixed},
    {"general", kGeneralDecimal, std::chars_format::general},
    {"any", kAnyDecimal, std::chars_format::general},
};

template <typename T>
bool sameValue(T a, T b) {
    // Two NaNs match when their signs do, whatever their payload. Other values are compared by
    // their bits, because == would let -0 pass for 0.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    return std::bit_cast<std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>>(a) ==
           std::bit_cast<std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>>(b);
}

/// The standard library's reading of `text` as the reference: the whole text, in range, and
/// inf/nan only where the form takes them.
template <typename T>
void expectLikeFromChars(const std::string& text, const Form& f) {
    T expected = 7;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), expected, f.format);
    // std::from_chars stops at the first character it cannot use and still reports success, so the
    // end pointer counts too: "1e5" in the fixed form reads 1, stops at the e and is therefore
    // expected to be refused.
    const bool accepted = r.ec == std::errc{} && r.ptr == text.data() + text.size() &&
                          (f.form.infinityAndNan || std::isfinite(expected));
    // Starts at 7 so that a refused parse that wrote to its output is noticed below.
    T got = 7;
    ASSERT_EQ(parseDecimal(text, got, f.form), accepted)
        << f.name << (sizeof(T) == 8 ? " double " : " float ") << '"' << text << '"';
    if (accepted)
        EXPECT_TRUE(sameValue(got, expected)) << f.name << " \"" << text << "\": " << got << " vs " << expected;
    else
        EXPECT_EQ(got, T(7)) << "a refused text left a value: \"" << text << '"';
}

void expectLikeFromChars(const std::string& text) {
    for (const Form& f : kForms) {
        expectLikeFromChars<double>(text, f);
        expectLikeFromChars<float>(text, f);
    }
}

TEST(Decimal, AcceptsWhatFromCharsAcceptsPerForm) {
    const std::string many(800, '7');
    const std::string tiny = "0." + std::string(800, '0') + "1";
    const std::string zeros = "0." + std::string(800, '0');
    // The two texts starting 2.47 lie on either side of half the smallest double: the first rounds
    // to zero, the second to that double. 7e-46 and 7.1e-46 do the same for float. The long
    // integers at the end are the midpoint between the largest float and 2^128, a tie that rounds
    // out of range, and one less, which rounds down to the largest float.
    const std::vector<std::string> texts = {
        "1", "-0", "0", "00.5", ".5", "5.", "-.5", "0.1", "-12.25", "1e5", "1E5", "1e+5", "1e-5", "1.e5", ".5e1",
        "1e", "1e+", "e5", "1e5.5", "1e400", "-1e400", "1e-400", "0e-400", "0e400", "4.9e-324", "2.4703282292062327e-324",
        "2.4703282292062328e-324", "1e-310", "2.2250738585072014e-308", "1.7976931348623157e308",
        "1.7976931348623159e308", "3.4028235e38", "3.4028236e38", "-3.4028236e38", "1.17549435e-38", "1.4e-45",
        "7e-46", "7.1e-46", "0x1p3", "0x10", "+1", " 1", "1 ", "1\n", "", "-", ".", "-.", "--1", "1.2.3", "1,5",
        "nan", "NaN", "-nan", "nan()", "nan(123)", "nan(a_B9)", "nan(", "nan(1 2)", "nanx", "inf", "-inf", "INF",
        "infinity", "-Infinity", "infin", "infinityy", "i", many, "-" + many, many + "." + many, tiny, zeros,
        "0." + many, many + "e-800", "1" + std::string(400, '0'), "1" + std::string(400, '0') + "e-100",
        "340282356779733661637539395458142568448", "340282356779733661637539395458142568447"};
    for (const std::string& text : texts) expectLikeFromChars(text);
}

TEST(Decimal, PinsTheBoundaries) {
    double d = 0;
    float f = 0;
    EXPECT_TRUE(parseDecimal("4.9e-324", d, kGeneralDecimal));
    EXPECT_EQ(d, std::numeric_limits<double>::denorm_min());
    // Too small for a double, so refused rather than read as zero; 0e-400 below is exactly zero
    // and passes.
    EXPECT_FALSE(parseDecimal("1e-400", d, kGeneralDecimal));
    EXPECT_FALSE(parseDecimal("1e400", d, kGeneralDecimal));
    EXPECT_TRUE(parseDecimal("0e-400", d, kGeneralDecimal));
    EXPECT_FALSE(parseDecimal("1e5", d, kFixedDecimal));
    EXPECT_FALSE(parseDecimal("inf", d, kGeneralDecimal));
    EXPECT_TRUE(parseDecimal("-infinity", d, kAnyDecimal));
    EXPECT_EQ(d, -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(parseDecimal("3.4028235e38", f, kGeneralDecimal));
    EXPECT_EQ(f, std::numeric_limits<float>::max());
    EXPECT_FALSE(parseDecimal("3.4028236e38", f, kGeneralDecimal));
    EXPECT_TRUE(parseDecimal("0.1", f, kFixedDecimal));
    EXPECT_EQ(f, 0.1f);
}

/// Random values written the ways the game writes them, and a little more, must read back
/// exactly as the standard library reads them.
TEST(Decimal, FormattedValuesReadBackLikeFromChars) {
    std::mt19937_64 random(20261225);
    std::array<char, 1200> buf{};
    const auto write = [&](auto value, auto... how) {
        const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, how...);
        EXPECT_EQ(ec, std::errc{});
        return std::string(buf.data(), end);
    };
    const auto sweep = [&](auto value) {
        expectLikeFromChars(write(value));
        expectLikeFromChars(write(value, std::chars_format::fixed));
        expectLikeFromChars(write(value, std::chars_format::scientific));
        for (const int precision : {0, 1, 3, 6, 9, 17, 25})
            expectLikeFromChars(write(value, std::chars_format::fixed, precision));
    };
    for (int i = 0; i < 1500; ++i) {
        // Raw bits as a value spread the exponents evenly, so huge, tiny and subnormal numbers
        // turn up.
        const std::uint64_t bits = random();
        const double wide = std::bit_cast<double>(bits);
        const float narrow = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        if (std::isfinite(wide)) sweep(wide);
        if (std::isfinite(narrow)) sweep(narrow);
        // Values of the size scripts and options hold.
        const double everyday = std::ldexp(static_cast<double>(bits >> 11), -53) * 2000.0 - 1000.0;
        // 53 random bits scaled by 2^-53 give 0 up to 1, so everyday lies between -1000 and 1000.
        sweep(everyday);
        sweep(static_cast<float>(everyday));
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace rd
