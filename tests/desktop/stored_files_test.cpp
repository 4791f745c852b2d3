// Every stored file of the game (the settings, the consent answers, the rate prompt's state, the
// window's place and the comfort options in window.txt) against what may stand in its place: a
// named pipe, a device, a folder, a huge file, a link planted at its temporary name, temporaries
// left by a save that did not finish, damaged contents. Nothing hangs, nothing outside the file
// is written, nothing is moved that the game did not find damaged, and each case says so in
// one line naming the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/headless.h"
#include "app/options.h"
#include "desktop/comfort.h"
#include "desktop/window_place.h"
#include "platform/app.h"
#include "platform/consent.h"
#include "platform/rate_prompt.h"
#include "platform/settings.h"

namespace rd {
namespace {

namespace fs = std::filesystem;

// Runs the same tests over a table of stored-file kinds, each row holding a file name, damaged
// contents and two functions that open and save through the game's own classes. The fixture gives
// each test an empty folder and works out the settings path and the path of the file under test,
// which both functions reach from the settings path. A test first puts something in the file's
// place, then calls open or save and judges the flag, the collected messages and what is left on
// disk. A separate last test does the same through a whole headless run and checks its exit
// status.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Ends each log entry with a newline, so counting newlines in the result counts messages. The
// one-line checks depend on this.
std::string logText(const Log& log) {
    std::string out;
    for (const auto& l : log.lines()) out.append(l.text) += '\n';
    return out;
}

/// One kind of stored file: where it lives beside the settings file, how the game opens it as
/// it starts and how it saves a change. Each returns what the game said (one line a message).
struct Kind {
    const char* name;
    const char* file;
    // Written byte for byte into the file by the damaged-contents test. The two window.txt rows
    // break different lines of it: one the place, the other the option after a valid place.
    const char* damaged;  // contents that read but are not this kind's
    // Also selects which kinds must keep their damaged contents aside. It is false for both
    // window.txt rows, where opening never reports a refusal.
    bool refusalStops;    // a refused file stops the run (status 2)
    std::function<std::string(const fs::path& settings, bool& refused)> open;
    // Opens or reads first where the kind keeps state, so a save is tried on whatever stands in
    // the file's place, as in the game.
    std::function<std::string(const fs::path& settings, bool& saved)> save;
};

/// Whether `file` is a regular file holding `text`.
bool savedHere(const fs::path& file, const std::string& text) {
    // The order matters: the type is checked without following links, then the size, and only then
    // is the file read. Reading first would block on a named pipe and never end on a link to
    // /dev/zero.
    return fs::is_regular_file(fs::symlink_status(file)) && fs::file_size(file) < 4096 &&
           readText(file).find(text) != std::string::npos;
}

/// The window's file as the window reads it when it starts: the place, then the options.
std::string openWindowFile(const fs::path& settings, bool& refused) {
    // Both readers write to one stream, so a problem in window.txt must be reported by just one of
    // them for the one-line check to hold.
    std::ostringstream err;
    WindowPlace::read(WindowPlace::fileBeside(settings), err);
    ComfortOptions::read(WindowPlace::fileBeside(settings), err);
    refused = false;
    return err.str();
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Kind. It makes failures print the row's name instead of raw bytes.
void PrintTo(const Kind& k, std::ostream* os) {
    *os << k.name;
}

std::vector<Kind> kinds() {
    return {
        {"settings", "settings.json", "{\"a\": ", true,
         [](const fs::path& settings, bool& refused) {
             Log log;
             Settings s(settings);
             s.open(&log);
             refused = !s.refusal().empty();
             return logText(log);
         },
         [](const fs::path& settings, bool& saved) {
             Log log;
             Settings s(settings);
             s.open(&log);
             s.setInt("ScrollPos", 3);
             saved = s.save();
             return logText(log);
         }},
        {"consent", "consent.json", "{\"Ads\": \"maybe\"}", true,
         [](const fs::path& settings, bool& refused) {
             Log log;
             Consent c;
             c.attach(nullptr, &log);
             c.open(Consent::fileBeside(settings));
             refused = !c.refusal().empty();
             return logText(log);
         },
         [](const fs::path& settings, bool& saved) {
             Log log;
             Consent c;
             c.attach(nullptr, &log);
             c.open(Consent::fileBeside(settings));
             auto d = c.createDialog();
             d->addSection("Ads", "Ads", "personal ads", true);
             c.show(d);
             c.close();
             // Success is judged from the file on disk, so an impostor left in place counts as not
             // saved.
             saved = savedHere(Consent::fileBeside(settings), "\"Ads\"");
             return logText(log);
         }},
        {"rate prompt", "rate_prompt.json", "{\"launches\": -4}", true,
         [](const fs::path& settings, bool& refused) {
             Log log;
             RatePrompt p;
             p.attach(nullptr, &log, nullptr);
             p.setFile(RatePrompt::fileBeside(settings));
             refused = !p.refusal().empty();
             return logText(log);
         },
         [](const fs::path& settings, bool& saved) {
             Log log;
             App app;
             RatePrompt p;
             p.attach(nullptr, &log, &app);
             p.setFile(RatePrompt::fileBeside(settings));
             p.showIfDue();  // counts this run and saves
             // A fresh count gives 1. The damaged row holds -4, and the save after it must also
             // give 1, not -3, so the bad count is not carried on.
             saved = savedHere(RatePrompt::fileBeside(settings), "\"launches\":1");
             return logText(log);
         }},
        {"window place", "window.txt", "10 20 300 \x1b[2J\n", false, openWindowFile,
         [](const fs::path& settings, bool& saved) {
             std::ostringstream err;
             saved = WindowPlace{5, 6, 450, 800}.write(WindowPlace::fileBeside(settings), err);
             return err.str();
         }},
        {"comfort options", "window.txt", "1 2 450 800\nno-shake \x1b[2J\n", false, openWindowFile,
         [](const fs::path& settings, bool& saved) {
             std::ostringstream err;
             ComfortOptions o = ComfortOptions::read(WindowPlace::fileBeside(settings), err);
             // Flipping the option makes what is written differ from what was just read, whichever
             // way it stood.
             o.noShake = !o.noShake;
             saved = o.write(WindowPlace::fileBeside(settings), err);
             return err.str();
         }},
    };
}

class StoredFilesTest : public ::testing::TestWithParam<Kind> {
protected:
    // The process ID keeps test programs running at the same time apart, and removing the folder
    // first clears what an earlier run with the same name left behind.
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("rangeday-stored-" + std::to_string(::getpid()) + "-" +
                std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        settings_ = dir_ / "settings.json";
        file_ = dir_ / GetParam().file;
    }
    void TearDown() override {
        // The overload taking an error code does not throw on a file system error, so a failed
        // clean-up cannot fail the test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_))
            out.push_back(e.path().filename().string());
        // Directory iteration has no set order, so the names are sorted before they are compared
        // with a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Requires exactly one message, holding the full path and no raw escape byte. A file's
    // contents may be quoted in a message, but must not reach the terminal as control codes.
    static void expectOneLineNaming(const std::string& said, const fs::path& file) {
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(file.string()), std::string::npos) << said;
        EXPECT_EQ(said.find('\x1b'), std::string::npos) << "no terminal control: " << said;
    }
    fs::path dir_, settings_, file_;
};

/// What stands in the file's place, made by `make`, and how to tell it is still there.
struct Impostor {
    const char* name;
    std::function<void(const fs::path&)> make;
    // Looks at the target or contents as well as the type where it can, so a replacement of the
    // same type is noticed. The pipe is checked by type alone, since opening it could block.
    std::function<bool(const fs::path&)> stillThere;
};

// Each impostor goes through open and then save, and must still be there after both. All four use
// the same path in turn.
TEST_P(StoredFilesTest, AnythingButARegularFileOfItsSizeIsRefusedNotReadMovedOrReplaced) {
    const Kind& kind = GetParam();
    const std::vector<Impostor> impostors = {
        {"a named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         [](const fs::path& p) { return fs::is_fifo(fs::symlink_status(p)); }},
        {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         [](const fs::path& p) {
             return fs::is_symlink(fs::symlink_status(p)) && fs::read_symlink(p) == "/dev/zero";
         }},
        {"a folder",
         [](const fs::path& p) {
             fs::create_directory(p);
             std::ofstream(p / "keep") << "x";
         },
         [](const fs::path& p) { return fs::is_directory(p) && readText(p / "keep") == "x"; }},
        {"a huge file",
         [](const fs::path& p) {
             std::ofstream(p) << "{";
             // The stream is a temporary, closed by the end of the previous statement, so the
             // resize acts on a finished file. It grows from 1 byte to 64 << 20, which is 67108864
             // bytes.
             fs::resize_file(p, 64 << 20);
         },
         [](const fs::path& p) {
             return fs::is_regular_file(p) && fs::file_size(p) == (64u << 20);
         }},
    };
    for (const Impostor& impostor : impostors) {
        SCOPED_TRACE(impostor.name);
        impostor.make(file_);
        bool refused = false;
        const std::string said = kind.open(settings_, refused);
        expectOneLineNaming(said, file_);
        EXPECT_EQ(refused, kind.refusalStops) << said;
        EXPECT_TRUE(impostor.stillThere(file_));
        // Starts at the value the test rejects, so a save function that never set it would fail
        // here.
        bool saved = true;
        kind.save(settings_, saved);
        EXPECT_FALSE(saved) << "a save does not replace it";
        EXPECT_TRUE(impostor.stillThere(file_));
        fs::path aside = file_;
        aside += ".damaged-1";
        // Taken without following links, so even a moved link whose target is missing would be
        // seen.
        EXPECT_FALSE(fs::exists(fs::symlink_status(aside))) << "never moved aside";
        // Frees the path for the next impostor. For a link this removes the link itself and leaves
        // its target alone.
        fs::remove_all(file_);
    }
}

TEST_P(StoredFilesTest, ASaveNeverWritesThroughALinkPlantedAtItsTemporaryName) {
    const Kind& kind = GetParam();
    const fs::path victim = dir_ / "victim";
    std::ofstream(victim) << "precious";
    fs::path tmp = file_;
    // Built from this process's own ID, because the save runs in this process and the link has to
    // sit at the name that save would use.
    tmp += ".tmp-" + std::to_string(::getpid());
    fs::create_symlink(victim, tmp);
    bool saved = false;
    const std::string said = kind.save(settings_, saved);
    EXPECT_TRUE(saved) << said;
    // Had the save opened the link for writing, this text would have been overwritten or cut.
    EXPECT_EQ(readText(victim), "precious");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file_)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));
    bool refused = true;
    EXPECT_EQ(kind.open(settings_, refused), "") << "what was saved reads back";
}

TEST_P(StoredFilesTest, TheFirstSaveOnAFreshMachineMakesTheFolder) {
    const Kind& kind = GetParam();
    // Neither share nor rangeday exists yet, so the save has to create two levels of folder.
    const fs::path settings = dir_ / "share" / "rangeday" / "settings.json";
    bool saved = false;
    const std::string said = kind.save(settings, saved);
    EXPECT_TRUE(saved) << said;
    EXPECT_TRUE(fs::is_regular_file(settings.parent_path() / kind.file)) << said;
}

TEST_P(StoredFilesTest, TemporariesOfSavesThatDidNotFinishAreCleanedAtStart) {
    const Kind& kind = GetParam();
    std::ifstream maxIn("/proc/sys/kernel/pid_max");
    // Stays at this value if the file cannot be opened, since reading from a failed stream leaves
    // the variable alone. Linux hands out IDs below pid_max, so pid_max itself never belongs to a
    // process.
    long pidMax = 4194304;
    maxIn >> pidMax;
    fs::path dead = file_;
    dead += ".tmp-" + std::to_string(pidMax);  // no process has that PID
    fs::path live = file_;
    // The parent's ID is certain to be in use and is not this process's own, so its temporary must
    // be left alone.
    live += ".tmp-" + std::to_string(::getppid());  // a copy saving right now
    std::ofstream(dead) << "{\"cut";
    std::ofstream(live) << "{\"being";
    bool refused = false;
    kind.open(settings_, refused);
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_TRUE(fs::exists(live));
}

// Damaged contents are not a refusal: open reports them and goes on, and a later save must
// succeed.
TEST_P(StoredFilesTest, DamagedContentsAreReportedOnceQuotedAndNeverSavedOver) {
    const Kind& kind = GetParam();
    std::ofstream(file_, std::ios::binary) << kind.damaged;
    bool refused = true;
    const std::string said = kind.open(settings_, refused);
    EXPECT_FALSE(refused);
    expectOneLineNaming(said, file_);
    if (std::string(kind.name) == "window place") {
        // The escape byte must appear as the four visible characters \x1b, followed by the rest of
        // the sequence.
        EXPECT_NE(said.find("\\x1b[2J"), std::string::npos) << "quoted: " << said;
    }
    bool saved = false;
    kind.save(settings_, saved);
    EXPECT_TRUE(saved);
    fs::path aside = file_;
    aside += ".damaged-1";
    if (kind.refusalStops) {
        // The game's own state files: kept aside as they were, the save beside them.
        EXPECT_EQ(readText(aside), kind.damaged) << said;
        // Exactly two names may remain, although the file was opened once by itself and again
        // inside save, so there is no leftover temporary and no second copy aside. The plain name
        // sorts first because it is a prefix of the other.
        EXPECT_EQ(names(),
                  (std::vector<std::string>{file_.filename().string(), aside.filename().string()}));
    }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, StoredFilesTest, ::testing::ValuesIn(kinds()),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             std::string n = info.param.name;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "rate prompt" becomes "rate_prompt".
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

TEST(StoredFilesRun, AStoredFileRefusedStopsTheRunWithOneLineAndStatus2) {
    const fs::path dir =
        fs::temp_directory_path() / ("rangeday-stored-run-" + std::to_string(::getpid()));
    for (const char* name : {"settings.json", "consent.json", "rate_prompt.json"}) {
        SCOPED_TRACE(name);
        fs::remove_all(dir);
        // Makes a folder where the stored file should be. The other two files are absent in that
        // round, so the refusal can only come from this one.
        fs::create_directories(dir / name);
        RunOptions o;
        o.headless = true;
        o.content = RANGEDAY_CONTENT_DIR;
        o.scene = "AK47";
        o.frames = 2;
        // The consent and rate prompt files are looked for beside this path, so one setting brings
        // all three into the test folder.
        o.settings = dir / "settings.json";
        o.events = (dir / "trace.jsonl").string();
        std::ostringstream err;
        EXPECT_EQ(runHeadless(o, err), 2);
        const std::string said = err.str();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find((dir / name).string()), std::string::npos) << said;
        // The run must leave the folder as it found it, neither removed nor replaced by a file.
        EXPECT_TRUE(fs::is_directory(dir / name));
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace rd
