/*
 * Tables of exact outputs for quote, which wraps a text in quotes and escapes it, and for
 * printable, which escapes without wrapping; invalid UTF-8 must come out as one \x escape per
 * byte.
 */
#include "engine/base/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace rd {
namespace {

TEST(Quote, KeepsTextOnOneLineAndAwayFromTheTerminal) {
    struct Case {
        std::string in;
        std::string out;
    };
    // Literals such as "\x9b" "2J" are split because a hex escape would swallow the 2 as another
    // digit. The nul case passes its length, 5, since a plain literal would end at the nul.
    const Case cases[] = {
        {"", R"("")"},
        {"slowMo", R"("slowMo")"},
        {"two words", R"("two words")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"line\nbreak", R"("line\x0abreak")"},
        {"\r\t", R"("\x0d\x09")"},
        {"\x1b[31mred", R"("\x1b[31mred")"},
        {"del\x7f", R"("del\x7f")"},
        {std::string("nul\0x", 5), R"("nul\x00x")"},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},                 // UTF-8 letters pass
        {"\xe2\x82\xac \xf0\x9f\x94\xab", "\"\xe2\x82\xac \xf0\x9f\x94\xab\""},
        {"\xc2\x9b" "2J", R"("\xc2\x9b2J")"},               // C1 control (CSI) in UTF-8
        {"\x9b" "2J", R"("\x9b2J")"},                       // a raw C1 byte
        {"\xc3", R"("\xc3")"},                              // cut short
        {"\xc0\xaf", R"("\xc0\xaf")"},                      // overlong '/'
        {"\xed\xa0\x80", R"("\xed\xa0\x80")"},              // a surrogate
        {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},      // beyond U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(quote(c.in), c.out) << "for input of " << c.in.size() << " bytes";
}

// Unlike quote, printable leaves the double quote bare, but newline, escape and bell still become
// \x0a, \x1b and \x07.
TEST(Printable, EscapesControlsButLeavesQuotesOfProse) {
    EXPECT_EQ(printable("last read: '\"x\n'"), R"(last read: '"x\x0a')");
    EXPECT_EQ(printable("\x1b]0;title\x07"), R"(\x1b]0;title\x07)");
}

}  // namespace
}  // namespace rd
