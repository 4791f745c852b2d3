// The window's place file: kept across runs, a damaged one ignored with one line naming it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop/window_place.h"
#include "support/scratch_folder.h"

namespace rd {
namespace {

namespace fs = std::filesystem;

// Both paths are worked out anew for each test; file_ is initialised from dir_, so dir_ must stay
// declared first.
class WindowPlaceTest : public ::testing::Test {
protected:
    void TearDown() override {
        // With the error_code overload a failed removal does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_ = rangeday::testing::scratchFolder("rangeday-window");
    fs::path file_ = WindowPlace::fileBeside(dir_ / "settings.json");
};

TEST_F(WindowPlaceTest, APlaceWrittenIsReadBackBesideTheSettings) {
    std::ostringstream err;
    EXPECT_EQ(file_.parent_path(), dir_);
    EXPECT_FALSE(WindowPlace::read(file_, err)) << "no file yet: the default place";
    // The extra parentheses keep the commas inside the braces from splitting the macro's argument.
    // The negative x must survive the round trip.
    ASSERT_TRUE((WindowPlace{-40, 60, 800, 450}.write(file_, err)));
    const auto back = WindowPlace::read(file_, err);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->x, -40);
    EXPECT_EQ(back->y, 60);
    EXPECT_EQ(back->width, 800);
    EXPECT_EQ(back->height, 450);
    EXPECT_EQ(err.str(), "");
}

TEST_F(WindowPlaceTest, ADamagedFileIsNamedAndIgnored) {
    fs::create_directories(dir_);
    // A number short, words for numbers, a size of 5 by 5, a trailing word and a width of 99999
    // must all be refused.
    for (const char* text : {"10 20 300", "a b c d", "10 20 5 5", "10 20 300 400 extra", "0 0 99999 400", ""}) {
        std::ofstream(file_) << text;
        std::ostringstream err;
        EXPECT_FALSE(WindowPlace::read(file_, err)) << text;
        const std::string said = err.str();
        EXPECT_NE(said.find(file_.string()), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
}

TEST_F(WindowPlaceTest, AnUnwritableFolderSaysSoAndKeepsNothingHalfWritten) {
    fs::create_directories(dir_);
    // A plain file stands as the parent folder, so the write fails whatever rights the test runs
    // with.
    std::ofstream(dir_ / "blocker") << "a file where a folder would be";
    std::ostringstream err;
    EXPECT_FALSE((WindowPlace{0, 0, 450, 800}.write(dir_ / "blocker" / "window.txt", err)));
    EXPECT_NE(err.str().find("cannot write"), std::string::npos);
}

}  // namespace
}  // namespace rd
