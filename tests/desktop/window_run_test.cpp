// The game in a window (SDL's dummy video driver, asked for by name): it keeps the window's
// place beside the settings file and opens there the next time.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace rd {
namespace {

namespace fs = std::filesystem;

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class WindowRunTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir_); }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    /// One window run that saves its first picture and quits; its exit status.
    int runOnce(const fs::path& picture, const std::string& more = {}) {
        const std::string cmd = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software " +
                                quote(RANGEDAY_BINARY) + " --scene AK47 --settings " + quote((dir_ / "settings.json").string()) +
                                " --screenshot " + quote(picture.string()) + more + " >" + quote((dir_ / "out.txt").string()) +
                                " 2>&1 </dev/null";
        const int raw = std::system(cmd.c_str());
        return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    fs::path dir_ = fs::temp_directory_path() / ("rangeday-window-run-" + std::to_string(::getpid()));
};

/// The picture's size in `file`.
std::pair<int, int> sizeOf(const fs::path& file) {
    int w = 0, h = 0, n = 0;
    if (!stbi_info(file.string().c_str(), &w, &h, &n)) return {0, 0};
    return {w, h};
}

TEST_F(WindowRunTest, TheWindowOpensAtTheSizeItWasLeftAt) {
    ASSERT_EQ(runOnce(dir_ / "first.png"), 0);
    EXPECT_EQ(sizeOf(dir_ / "first.png"), std::make_pair(1280, 720)) << "landscape, as the weapons are held";
    const fs::path place = dir_ / "window.txt";
    ASSERT_TRUE(fs::exists(place)) << "the window's place is kept beside the settings";
    std::ofstream(place) << "0 0 500 700\n";  // as if the player had resized it
    ASSERT_EQ(runOnce(dir_ / "second.png"), 0);
    int w = 0, h = 0, n = 0;
    ASSERT_TRUE(stbi_info((dir_ / "second.png").string().c_str(), &w, &h, &n));
    EXPECT_EQ(w, 500);
    EXPECT_EQ(h, 700);
    std::ifstream in(place);
    int x = 0, y = 0, kw = 0, kh = 0;
    in >> x >> y >> kw >> kh;
    EXPECT_EQ(kw, 500);
    EXPECT_EQ(kh, 700);
    // --size wins over the kept place for the first size.
    ASSERT_EQ(runOnce(dir_ / "third.png", " --size 640x640"), 0);
    EXPECT_EQ(sizeOf(dir_ / "third.png"), std::make_pair(640, 640));
}

TEST_F(WindowRunTest, APictureThatCannotBeWrittenEndsWithStatus2) {
    // A folder that cannot be made: a file stands where it would go.
    std::ofstream(dir_ / "a-file") << "x";
    const fs::path picture = dir_ / "a-file" / "shot.png";
    EXPECT_EQ(runOnce(picture), 2);
    std::ifstream in(dir_ / "out.txt");
    const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(out.find("rangeday: cannot write"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(picture));
}

}  // namespace
}  // namespace rd
