// Stored files under a kill and under two copies of the game at once. A child process saves in
// a loop and is killed at varying points: every file it leaves reads whole (a recording up to
// its last frame). Two children save different keys of one file at the same time: both keys
// are there at the end, with each one's last value.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/script.h"
#include "desktop/comfort.h"
#include "desktop/recorder.h"
#include "desktop/window_place.h"
#include "platform/app.h"
#include "platform/consent.h"
#include "platform/rate_prompt.h"
#include "platform/settings.h"

namespace rd {
namespace {

namespace fs = std::filesystem;

// Runs savers in forked children and judges them by the files they leave. In the first half,
// writers() pairs each kind of save with a check; killDuring() counts finished steps as bytes on a
// pipe, kills the child partway on, and the parent then runs the check on the shared folder. In
// the second half, pairs() gives two children different keys of one file, a closing pipe releases
// them together, and the check runs once both have ended. Children leave by _exit or by the kill,
// so no destructor or test teardown of the parent's runs in them.
std::string readText(const fs::path& p) {
    // A file that is not there reads as an empty string, the same as an empty file; callers that
    // care ask fs::exists as well.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string errorsIn(const Log& log) {
    std::string out;
    // Each error keeps its own line, and no errors give an empty string, which is what a check
    // returns for a file that reads whole.
    for (const auto& l : log.lines())
        if (l.error) out.append(l.text) += '\n';
    return out;
}

class Folder {
public:
    // The process id keeps test programs running side by side apart. Two Folders in one process
    // would share the path and the second would wipe the first, so one must be gone before the
    // next is made.
    Folder() {
        dir_ = fs::temp_directory_path() / ("rangeday-stored-kill-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~Folder() {
        // With an error code a failed removal is ignored; the throwing form would end the program
        // from inside a destructor.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
};

// --- a writer killed ------------------------------------------------------------------------

/// One writer: a save that stores `i` (the child calls it with 1, 2, 3...), and a check of
/// what the file holds after a kill: empty when it reads whole.
struct Writer {
    const char* name;
    // Runs in the child. It gets nothing but the folder and the number, so one save hands state to
    // the next through the file alone.
    std::function<void(const fs::path& dir, int i)> save;
    std::function<std::string(const fs::path& dir)> check;
};

// gtest finds this by argument lookup when it prints a parameter; without it a failure would show
// the raw bytes of the struct.
void PrintTo(const Writer& w, std::ostream* os) {
    *os << w.name;
}

/// Makes the recorder's child: it records frames until it is killed.
void recordForever(const fs::path& dir, int& signalFd) {
    RunOptions o;
    o.scene = "AK47";
    o.settings = dir / "settings.json";  // none: nothing to copy
    std::string error;
    auto recorder = Recorder::start(dir / "run.txt", o, DeviceClock{}, error);
    // Leaving here closes the child's end of the pipe, so the parent's read gets 0 bytes and the
    // test fails instead of waiting.
    if (!recorder) ::_exit(3);
    for (std::int64_t frame = 0;; ++frame) {
        recorder->touchedDown(0, 0.25f, 0.5f);
        recorder->buttonSet("Fire1", frame % 2 == 0);
        recorder->beforeFrame(frame, frame > 0 ? (frame - 1) * 16666667 : 0, 16666667 + frame % 3);
        recorder->afterFrame();
        // The byte goes out after afterFrame(), so the parent's count never runs ahead of the
        // frames the recorder was told are over.
        const char c = 1;
        if (::write(signalFd, &c, 1) != 1) ::_exit(4);
    }
}

std::vector<Writer> writers() {
    return {
        {"settings",
         [](const fs::path& dir, int i) {
             // A new object for each save, so each one starts from the file that the save before
             // it, or the last round's kill, left behind.
             Settings s(dir / "settings.json");
             s.open(nullptr);
             s.setInt("ScrollPos", i);
             // The string is 200 to 249 characters long and its length changes with each save (201
             // for i = 1, 200 for i = 50), so the file's size keeps changing too.
             s.setString("LastLaunch", std::string(static_cast<std::size_t>(200 + i % 50), 'x'));
             s.save();
         },
         [](const fs::path& dir) -> std::string {
             Log log;
             Settings s(dir / "settings.json");
             s.open(&log);
             if (!errorsIn(log).empty()) return errorsIn(log);
             // No file at all passes. When there is one, both keys must be in it, because one save
             // stores them together.
             if (fs::exists(dir / "settings.json") &&
                 (!s.hasKey("ScrollPos") || !s.hasKey("LastLaunch")))
                 return "a key is missing";
             return {};
         }},
        {"consent",
         [](const fs::path& dir, int i) {
             Consent c;
             c.open(Consent::fileBeside(dir / "settings.json"));
             // No section is touched between show() and close(), so the values given to addSection
             // become the answers. Over six saves they run no/no, yes/no, no/yes, yes/no, no/no,
             // yes/yes.
             auto d = c.createDialog();
             d->addSection("Ads", "Ads", "personal ads", i % 2 == 0);
             d->addSection("Stats", "Stats", "statistics", i % 3 == 0);
             c.show(d);
             c.close();
         },
         [](const fs::path& dir) -> std::string {
             Log log;
             Consent c;
             // The log is attached before open(), so that what goes wrong in reading the file is
             // caught in it.
             c.attach(nullptr, &log);
             c.open(Consent::fileBeside(dir / "settings.json"));
             if (!errorsIn(log).empty()) return errorsIn(log);
             if (fs::exists(dir / "consent.json") &&
                 (c.state("Ads") == ConsentState::NotAnswered ||
                  c.state("Stats") == ConsentState::NotAnswered))
                 return "an answer is missing";
             return {};
         }},
        {"rate prompt",
         [](const fs::path& dir, int i) {
             App app;
             // Each step starts the clock 86400 seconds, one day, after the step before. The cast
             // comes first so that the product is worked out in 64 bits.
             app.setLocalClockStart(static_cast<std::int64_t>(i) * 86400);
             RatePrompt p;
             p.attach(nullptr, nullptr, &app);
             p.setFile(RatePrompt::fileBeside(dir / "settings.json"));
             // A step on which nothing is due gives no answer but still counts as a finished step
             // for the parent.
             if (p.showIfDue()) p.answer(RatePrompt::Answer::Later);
         },
         [](const fs::path& dir) -> std::string {
             Log log;
             RatePrompt p;
             p.attach(nullptr, &log, nullptr);
             p.setFile(RatePrompt::fileBeside(dir / "settings.json"));
             return errorsIn(log);
         }},
        {"window place",
         [](const fs::path& dir, int i) {
             std::ostringstream err;
             // The numbers gain and lose digits as i grows (9 to 10, 499 to 0), so the text
             // written is not of one fixed length.
             WindowPlace{i % 500, i % 300, 450 + i % 100, 800}.write(
                 WindowPlace::fileBeside(dir / "settings.json"), err);
         },
         [](const fs::path& dir) -> std::string {
             const fs::path file = WindowPlace::fileBeside(dir / "settings.json");
             std::ostringstream err;
             const auto place = WindowPlace::read(file, err);
             // A file without a place is a failure even if read() said nothing; on the next line a
             // message is a failure even if a place came back.
             if (fs::exists(file) && !place) return "no place: " + err.str();
             return err.str();
         }},
        {"comfort options",
         [](const fs::path& dir, int i) {
             // Comfort options live in the same file as the window place, so each save here reads
             // that file, changes two values and writes it back.
             const fs::path file = WindowPlace::fileBeside(dir / "settings.json");
             std::ostringstream err;
             ComfortOptions o = ComfortOptions::read(file, err);
             o.noShake = i % 2 == 0;
             o.acoustic = static_cast<float>(i % 100) / 100.0f;
             o.write(file, err);
         },
         [](const fs::path& dir) -> std::string {
             const fs::path file = WindowPlace::fileBeside(dir / "settings.json");
             std::ostringstream err;
             WindowPlace::read(file, err);  // no place is kept here: it only cleans up
             // Drops what the read above said about the missing place, so that only messages about
             // the comfort options count.
             err.str({});
             ComfortOptions::read(file, err);
             const std::string text = readText(file);
             // The raw text is searched too, so a file that ends before the acoustic entry fails
             // even when read() has no message for it.
             if (fs::exists(file) && text.find("acoustic ") == std::string::npos)
                 return "cut: " + text;
             return err.str();
         }},
    };
}

class KilledWriterTest : public ::testing::TestWithParam<Writer> {};

/// Forks a child that runs `loop` (which writes one byte to the fd it is given after each
/// step), lets it finish `steps` steps and kills it a varying moment into the next one.
void killDuring(const std::function<void(int&)>& loop, int steps, int spin) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        loop(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    char c = 0;
    // Each read blocks until the child has finished one more step. It returns 0 if the child ends
    // early, but only because the parent has closed its own copy of the write end; with that open
    // it would wait for ever.
    for (int k = 0; k < steps; ++k)
        ASSERT_EQ(::read(fds[0], &c, 1), 1) << "the child stopped by itself";
    // The empty asm statement keeps the compiler from dropping the loop. Spinning gives delays far
    // shorter than a sleep could, so the kill can land inside a single save.
    for (int s = 0; s < spin; ++s) asm volatile("" ::: "memory");
    ::kill(child, SIGKILL);
    // The wait must come before the caller reads any file: once it returns the child is gone and
    // can write nothing more.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(fds[0]);
    // A child that left through _exit(3) or _exit(4) counts as exited, not signalled, and fails
    // here.
    EXPECT_TRUE(WIFSIGNALED(status)) << "the child ended on its own";
}

TEST_P(KilledWriterTest, EveryFileItLeavesReadsWhole) {
    const Writer& w = GetParam();
    // One folder serves all the rounds, so each child has to start from the file and the leftovers
    // of the kill before it.
    const Folder folder;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Round 0 waits for 1 step and kills at once; round 1 waits for 2 and spins 7919 times;
        // round 23 waits for 3 and spins 182137 times.
        killDuring(
            [&](int& fd) {
                for (int i = 1;; ++i) {
                    w.save(folder.dir(), i);
                    const char c = 1;
                    // The loop has no end of its own. If the parent's end of the pipe goes away,
                    // this write stops it, by SIGPIPE or by the exit.
                    if (::write(fd, &c, 1) != 1) ::_exit(4);
                }
            },
            1 + round % 3, (round * 7919) % 2000000);
        EXPECT_EQ(w.check(folder.dir()), "");
    }
    // The temporaries the kills left are cleaned by the next start: only the file is there.
    w.check(folder.dir());
    for (const auto& e : fs::directory_iterator(folder.dir()))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

INSTANTIATE_TEST_SUITE_P(AllWriters, KilledWriterTest, ::testing::ValuesIn(writers()),
                         [](const ::testing::TestParamInfo<Writer>& info) {
                             // gtest takes only letters, digits and underscores in a parameter's
                             // name, so "rate prompt" becomes "rate_prompt".
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (c == ' ') c = '_';
                             return n;
                         });

TEST(KilledRecording, ReplaysUpToItsLastFrame) {
    const Folder folder;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // From 2 frames in round 0 to 57 in round 11, so both very short and longer recordings are
        // cut.
        const int frames = 2 + round * 5;
        killDuring([&](int& fd) { recordForever(folder.dir(), fd); }, frames,
                   (round * 7919) % 150000);
        const std::string text = readText(folder.dir() / "run.txt");
        ASSERT_FALSE(text.empty()) << "the frames finished are in the file";
        // Each frame's lines go out in one write, but the kernel may stop a write at a page of
        // the file for a kill: only the last line can be cut, and the replay leaves it out.
        EXPECT_EQ(parseScript(text, "run.txt").error, "") << "it reads as a script";
        int frameLines = 0;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            if (line.find(" frame ") != std::string::npos) ++frameLines;
        // A lower bound only: round 0 reads 2 bytes and asks for at least 1 frame line, and the
        // child may have got further before the kill reached it.
        EXPECT_GE(frameLines, frames - 1) << "every frame finished, its length with it:\n" << text;
    }
}

// --- two copies at once ---------------------------------------------------------------------

/// Two copies of the game, each opening the file once and saving its own key `kSaves` times.
struct Pair {
    const char* name;
    // Runs in a child, with who as 0 or 1 choosing the key that child saves.
    std::function<void(const fs::path& dir, int who)> run;
    std::function<std::string(const fs::path& dir)> check;  // empty when both keys are there
};

void PrintTo(const Pair& p, std::ostream* os) {
    *os << p.name;
}

// The checks work out the last values from this number: 30 is even, so the flags end true, and
// acoustic ends at 0.30.
constexpr int kSaves = 30;

std::vector<Pair> pairs() {
    return {
        {"settings",
         [](const fs::path& dir, int who) {
             Settings s(dir / "settings.json");
             // Opened once, before the loop: this copy's idea of the other's key grows stale while
             // the other saves. A save that wrote back everything it held would undo the other's
             // work.
             s.open(nullptr);
             for (int i = 1; i <= kSaves; ++i) {
                 s.setInt(who == 0 ? "LastLaunchAdTime" : "ScrollPos", i);
                 s.save();
             }
         },
         [](const fs::path& dir) -> std::string {
             Settings s(dir / "settings.json");
             s.open(nullptr);
             if (s.getInt("LastLaunchAdTime") != kSaves || s.getInt("ScrollPos") != kSaves)
                 return "lost: " + readText(dir / "settings.json");
             return {};
         }},
        {"consent",
         [](const fs::path& dir, int who) {
             Consent c;
             c.open(Consent::fileBeside(dir / "settings.json"));
             for (int i = 1; i <= kSaves; ++i) {
                 // Each dialog holds one section only, so closing it must leave the other copy's
                 // answer in the file as it was.
                 auto d = c.createDialog();
                 d->addSection(who == 0 ? "Ads" : "Stats", "t", "d", i % 2 == 0);
                 c.show(d);
                 c.close();
             }
         },
         [](const fs::path& dir) -> std::string {
             Consent c;
             c.open(Consent::fileBeside(dir / "settings.json"));
             const ConsentState last = kSaves % 2 == 0 ? ConsentState::Yes : ConsentState::No;
             if (c.state("Ads") != last || c.state("Stats") != last)
                 return "lost: " + readText(dir / "consent.json");
             return {};
         }},
        {"window place and comfort options",
         [](const fs::path& dir, int who) {
             const fs::path file = WindowPlace::fileBeside(dir / "settings.json");
             std::ostringstream err;
             ComfortOptions o = ComfortOptions::read(file, err);
             for (int i = 1; i <= kSaves; ++i) {
                 if (who == 0) {
                     // The last place saved has x = 30 and y = 60; the check looks at x.
                     WindowPlace{i, 2 * i, 450, 800}.write(file, err);
                 } else {
                     o.noShake = i % 2 == 0;
                     o.acoustic = static_cast<float>(i) / 100.0f;
                     o.write(file, err);
                 }
             }
         },
         [](const fs::path& dir) -> std::string {
             const fs::path file = WindowPlace::fileBeside(dir / "settings.json");
             std::ostringstream err;
             const auto place = WindowPlace::read(file, err);
             const ComfortOptions o = ComfortOptions::read(file, err);
             // The small tolerance on acoustic allows for the value's trip through text, while a
             // neighbouring save, 0.01 away, would still fail.
             if (!place || place->x != kSaves || o.noShake != (kSaves % 2 == 0) ||
                 std::abs(o.acoustic - kSaves / 100.0f) > 1e-6f)
                 return "lost: " + readText(file) + err.str();
             return {};
         }},
        {"two windows' comfort options",
         [](const fs::path& dir, int who) {
             const fs::path file = WindowPlace::fileBeside(dir / "settings.json");
             std::ostringstream err;
             ComfortOptions o = ComfortOptions::read(file, err);
             for (int i = 1; i <= kSaves; ++i) {
                 (who == 0 ? o.reducedFlashing : o.noShake) = i % 2 == 0;
                 // The whole object is handed over, and the other window's flag in it still has
                 // the value read at the start. write() must not put that old value over the newer
                 // one in the file.
                 o.write(file, err);
             }
         },
         [](const fs::path& dir) -> std::string {
             const fs::path file = WindowPlace::fileBeside(dir / "settings.json");
             std::ostringstream err;
             const ComfortOptions o = ComfortOptions::read(file, err);
             if (o.reducedFlashing != (kSaves % 2 == 0) || o.noShake != (kSaves % 2 == 0))
                 return "lost: " + readText(file) + err.str();
             return {};
         }},
    };
}

class TwoCopiesTest : public ::testing::TestWithParam<Pair> {};

TEST_P(TwoCopiesTest, SavingDifferentKeysAtOnceKeepsBoth) {
    const Pair& pair = GetParam();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Made inside the loop, so every round starts with no file and the two children also race
        // to create it.
        const Folder folder;
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t children[2];
        for (int who = 0; who < 2; ++who) {
            children[who] = ::fork();
            ASSERT_GE(children[who], 0);
            if (children[who] == 0) {
                ::close(go[1]);
                char c = 0;
                // The read returns 0 only when every copy of the write end is closed, which is why
                // each child closes its own first. A byte or an error means the start went wrong,
                // and exit code 3 reports it.
                if (::read(go[0], &c, 1) != 0) ::_exit(3);  // both start when the pipe closes
                pair.run(folder.dir(), who);
                ::_exit(0);
            }
        }
        ::close(go[0]);
        ::close(go[1]);
        for (const pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            // A child that crashed or left early is reported here, and not just as a lost key in
            // the check below.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_EQ(pair.check(folder.dir()), "");
    }
}

INSTANTIATE_TEST_SUITE_P(AllKinds, TwoCopiesTest, ::testing::ValuesIn(pairs()),
                         [](const ::testing::TestParamInfo<Pair>& info) {
                             // The apostrophe has to go as well as the spaces: "two windows'
                             // comfort options" becomes "two_windows__comfort_options".
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (c == ' ' || c == '\'') c = '_';
                             return n;
                         });

}  // namespace
}  // namespace rd
