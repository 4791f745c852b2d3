// Small services: the log keeps a bounded tail, echoes errors as single lines, traces each line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/core/trace.h"
#include "platform/app.h"

namespace {

TEST(LogTest, KeepsOnlyTheLastLinesButTracesEveryOne) {
    rd::Trace trace;
    std::vector<std::string> traced;
    trace.setListener([&](const std::string& line) { traced.push_back(line); });
    rd::Log log;
    log.attachTrace(&trace);
    const std::size_t extra = 5;
    for (std::size_t i = 0; i < rd::Log::kKeptLines + extra; ++i) {
        if (i % 2 == 0) log.info("line " + std::to_string(i));
        else log.error("line " + std::to_string(i));
    }
    ASSERT_EQ(log.lines().size(), rd::Log::kKeptLines);
    EXPECT_EQ(log.dropped(), extra);
    EXPECT_EQ(log.lines().front().text, "line " + std::to_string(extra));
    EXPECT_TRUE(log.lines().front().error);  // line 5 was an error
    EXPECT_EQ(log.lines().back().text, "line " + std::to_string(rd::Log::kKeptLines + extra - 1));
    EXPECT_EQ(traced.size(), rd::Log::kKeptLines + extra);
}

TEST(LogTest, KeepsLinesOfAnyLengthWholeAsTheirRoomIsUsedAgain) {
    rd::Log log;
    // Round the ring twice: each place holds a long line, then a short one, then an empty one,
    // a line exactly as long as its room and one a byte longer.
    const std::vector<std::string> texts = {std::string(3 * rd::Log::kLineRoom, 'x'), "short", "",
                                            std::string(rd::Log::kLineRoom, 'y'), std::string(rd::Log::kLineRoom + 1, 'z')};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        for (std::size_t i = 0; i < rd::Log::kKeptLines; ++i) log.info(text + std::to_string(i % 10));
        ASSERT_EQ(log.lines().size(), rd::Log::kKeptLines);
        std::size_t i = 0;
        for (const rd::Log::Line& line : log.lines()) EXPECT_EQ(line.text, text + std::to_string(i++ % 10));
        EXPECT_EQ(i, rd::Log::kKeptLines);
    }
}

TEST(LogTest, EchoesErrorsOnlyAsOneLineEach) {
    rd::Log log;
    std::ostringstream echo;
    log.error("before the echo");
    log.setEcho(&echo);
    log.info("not an error");
    log.error("two\nlines \x1b[2J");
    log.setEcho(nullptr);
    log.error("after the echo");
    EXPECT_EQ(echo.str(), "rangeday: two\\x0alines \\x1b[2J\n");
}

TEST(AppTest, ARefusedAddressIsQuotedEscaped) {
    rd::Log log;
    rd::App app;
    app.attach(nullptr, &log, nullptr);
    EXPECT_FALSE(app.openURL("https://a\nb\x1b[2J"));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text, R"(refused to open "https://a\x0ab\x1b[2J": not an http or https address)");
}

}  // namespace
