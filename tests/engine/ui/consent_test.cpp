// The consent service keeps its answers in a file of its own beside the settings file, and a
// damaged file costs one log line, not the run.
#include "platform/consent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/app.h"
#include "support/scratch_folder.h"

namespace rd {
namespace {

// Gives each test an empty folder, with the consent file's path derived from a settings file that
// is never created.
class ConsentFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = rangeday::testing::scratchFolder("rangeday-consent");
        // Clears what an interrupted run may have left; a folder that does not exist is no error
        // here.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        file = Consent::fileBeside(dir / "settings.json");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir, file;
};

TEST_F(ConsentFileTest, AnswersSurviveARestartAndADismissalStoresNothing) {
    EXPECT_EQ(file, dir / "consent.json");
    {
        // The block ends this service's life before the second one opens the file, so the answers
        // read below can only come from disk.
        Consent c;
        c.open(file);
        auto d = c.createDialog();
        // The last argument is the toggle's starting state: Ads is never touched and is stored as
        // Yes on close.
        d->addSection("Ads", "t", "d", true);
        d->addSection("Stats", "t", "d", true);
        c.show(d);
        c.dismiss();
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(c.state("Ads"), ConsentState::NotAnswered);
        c.show(d);
        d->setToggle("Stats", false);
        c.close();
        EXPECT_FALSE(d->isShowing());
    }
    Consent again;
    again.open(file);
    EXPECT_EQ(again.state("Ads"), ConsentState::Yes);
    EXPECT_EQ(again.state("Stats"), ConsentState::No);
    // A section never asked about is unanswered, not a No.
    EXPECT_EQ(again.state("Other"), ConsentState::NotAnswered);
}

TEST_F(ConsentFileTest, ADamagedFileIsLoggedOnceAndStartsUnanswered) {
    // The temporary stream closes at the end of this statement, so the text is on disk before open
    // reads it. It is valid JSON with an answer that is not recognised.
    std::ofstream(file) << R"({"Ads": "maybe"})";
    Log log;
    Consent c;
    // Attached before open, which is where the damage is found and logged.
    c.attach(nullptr, &log);
    c.open(file);
    EXPECT_EQ(c.state("Ads"), ConsentState::NotAnswered);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.lines()[0].error);
    EXPECT_NE(log.lines()[0].text.find("consent.json"), std::string::npos) << log.lines()[0].text;
}

}  // namespace
}  // namespace rd
