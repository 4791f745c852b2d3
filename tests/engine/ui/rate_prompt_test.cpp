// The rate prompt's own conditions over runs: the third ask on a later day shows it, "later"
// starts the count again, "rate" and "never" end it for good; its state is a file of its own.
#include "platform/rate_prompt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/app.h"
#include "support/scratch_folder.h"

namespace rd {
namespace {

// Simulates separate runs of the program over one folder: the app and the prompt are new each
// time, so only the file carries the count from run to run.
class RatePromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = rangeday::testing::scratchFolder("rangeday-rate");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        file = RatePrompt::fileBeside(dir / "settings.json");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    /// One run on day `day` that reaches the hub: whether the prompt shows, answered with `a`.
    bool run(int day, RatePrompt::Answer a = RatePrompt::Answer::Later) {
        App app;
        // The clock is set to one hour into the day, in seconds: day 100 gives 8,643,600. The cast
        // comes before the multiplication, which would overflow a 32-bit int from day 24,856 on.
        app.setLocalClockStart(static_cast<std::int64_t>(day) * 86400 + 3600);
        RatePrompt prompt;
        prompt.attach(nullptr, &log, &app);
        prompt.setFile(file);
        const bool shown = prompt.showIfDue();
        // Asking twice must not count as two runs, or the thresholds in the tests would be reached
        // too early.
        EXPECT_FALSE(prompt.showIfDue() && !shown) << "at most once per run";
        if (shown) prompt.answer(a);
        return shown;
    }
    std::filesystem::path dir, file;
    // Shared by all runs of a test, so one check at the end covers every one of them.
    Log log;
};

TEST_F(RatePromptTest, TheThirdAskOnALaterDayShowsItAndNeverEndsIt) {
    EXPECT_FALSE(run(100));
    EXPECT_FALSE(run(100));
    EXPECT_FALSE(run(100)) << "three runs, but all on the first day";
    // The fourth run, and the first on a later day. Answering Later restarts the count: 101 is
    // then run one, and the two on 102 are runs two and three.
    EXPECT_TRUE(run(101, RatePrompt::Answer::Later));
    EXPECT_FALSE(run(101));
    EXPECT_FALSE(run(102));
    EXPECT_TRUE(run(102, RatePrompt::Answer::Never)) << "the third run since the later, a day on";
    for (int day = 103; day < 110; ++day) EXPECT_FALSE(run(day));
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(RatePromptTest, RateOpensTheStorePageOnceAndADamagedFileStartsAfresh) {
    // Readable JSON, but with text where a number belongs.
    std::ofstream(file) << "{\"launches\": \"many\"}";
    App app;
    app.setLocalClockStart(86400 * 5);
    RatePrompt prompt;
    prompt.attach(nullptr, &log, &app);
    prompt.setFile(file);
    EXPECT_FALSE(prompt.showIfDue());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find("rate_prompt.json"), std::string::npos);
    // The damaged count is dropped and this run is the first. Day 5 becomes the first day, so
    // run(5) is the second and run(6) the third, on a later day.
    EXPECT_EQ(prompt.launches(), 1);
    EXPECT_FALSE(prompt.answer(RatePrompt::Answer::Rate)) << "nothing on screen to answer";
    EXPECT_FALSE(run(5));
    EXPECT_TRUE(run(6, RatePrompt::Answer::Rate));
    EXPECT_FALSE(run(20));
}

}  // namespace
}  // namespace rd

namespace rd {
namespace {

TEST_F(RatePromptTest, TheStoreAddressIsASettingOfItsFile) {
    // Two launches are already stored, so this run on day 3 is the third and the prompt is due at
    // once.
    std::ofstream(file) << R"({"firstDay": 1, "launches": 2, "done": false, "storeUrl": "https://store.example/x"})";
    App app;
    app.setLocalClockStart(86400 * 3);
    RatePrompt prompt;
    prompt.attach(nullptr, &log, &app);
    prompt.setFile(file);
    ASSERT_TRUE(prompt.showIfDue());
    EXPECT_EQ(prompt.storeUrl(), "https://store.example/x");
    // Answering rewrites the file; the address has to survive that along with the new done mark.
    prompt.answer(RatePrompt::Answer::Rate);
    std::ifstream in(file);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("https://store.example/x"), std::string::npos) << text;
    // Matches the raw text, so it also depends on the file being written without a space after the
    // colon.
    EXPECT_NE(text.find("\"done\":true"), std::string::npos) << text;
}

}  // namespace
}  // namespace rd
