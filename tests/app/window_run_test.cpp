// The real binary in its window (SDL's dummy video driver, asked for by name): --frames and
// --seconds end the run by themselves, and a damaged settings file reaches standard error.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class WindowRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("rangeday-window-test-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    struct Result {
        int status = -1;
        std::string err;
    };
    /// Runs the window with `args`; a run that does not end by itself is stopped by `timeout`
    /// (status 124), so a fault fails the test instead of hanging it.
    Result run(const std::vector<std::string>& args) {
        std::string cmd = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software timeout 60 '" +
                          std::string(RANGEDAY_BINARY) + "'";
        for (const std::string& a : args) cmd += " '" + a + "'";
        const fs::path err = dir_ / "err";
        cmd += " >/dev/null 2>'" + err.string() + "' </dev/null";
        const int raw = std::system(cmd.c_str());
        Result r;
        r.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.err = readFile(err);
        return r;
    }

    fs::path dir_;
};

TEST_F(WindowRunTest, EndsByItselfAfterItsFramesOrSeconds) {
    const std::string settings = (dir_ / "settings.json").string();
    for (const std::vector<std::string>& length :
         {std::vector<std::string>{"--frames", "3"}, std::vector<std::string>{"--seconds", "0.2"}}) {
        SCOPED_TRACE(length[0]);
        std::vector<std::string> args = {"--scene", "Demo", "--settings", settings};
        args.insert(args.end(), length.begin(), length.end());
        const Result r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
    const Result bad = run({"--scene", "Demo", "--settings", settings, "--seconds", "inf"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--seconds expects"), std::string::npos) << bad.err;
}

TEST_F(WindowRunTest, ADamagedSettingsFileIsReportedInOneLineAndTheGameGoesOn) {
    const fs::path settings = dir_ / "settings.json";
    std::ofstream(settings) << "{\"volume\": 1,";
    const Result r = run({"--scene", "Demo", "--settings", settings.string(), "--frames", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("rangeday: settings file \"" + settings.string() + "\" is damaged", 0), 0u) << r.err;
    fs::path aside = settings;
    aside += ".damaged-1";
    EXPECT_TRUE(fs::exists(aside));
}

}  // namespace
