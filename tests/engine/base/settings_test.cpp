// The settings store: values, the file round trip, atomic saves, damaged files, the default path.
#include "platform/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "platform/app.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so tests that care whether it exists ask
// fs::exists or listDir as well.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream closes on return, so the bytes are in place for whatever opens the file next.
void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Names of files and folders directly inside dir, sorted because directory_iterator promises no
// order and the tests compare whole lists.
std::vector<std::string> listDir(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Copies the error lines logged so far; call it again after a further step, since an earlier
// result does not grow.
std::vector<std::string> errors(const rd::Log& log) {
    std::vector<std::string> out;
    for (const auto& line : log.lines()) {
        if (line.error) out.emplace_back(line.text);
    }
    return out;
}

// Gives each test a fresh folder, named by process ID and a random number so that parallel runs do
// not share one. The settings path inside it starts out without a file, which lets tests check the
// folder's complete contents.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() /
               ("rangeday-settings-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        fs::create_directories(dir_);
        file_ = dir_ / "settings.json";
    }
    void TearDown() override {
        // With an error code remove_all does not throw, so a failed cleanup does not fail the
        // test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path dir_;
    fs::path file_;
    // Shared by the stores a test opens in turn, so error counts add up: a second expected error
    // makes the size 2, not 1.
    rd::Log log_;
};

TEST_F(SettingsTest, RoundTripsIntsAndTextsThroughTheFile) {
    {
        rd::Settings s(file_);
        s.open(&log_);
        EXPECT_TRUE(s.values().empty());  // no file yet: empty, and no error
        s.setInt("volume", 7);
        s.setInt("min", std::numeric_limits<int>::min());
        s.setInt("max", std::numeric_limits<int>::max());
        s.setString("name", "Ana \"the\" \\ü/\n");
        s.setString("empty", "");
        s.setInt("gone", 1);
        s.deleteKey("gone");
        EXPECT_TRUE(s.dirty());
        ASSERT_TRUE(s.save());
        EXPECT_FALSE(s.dirty());
    }
    // Pins the layout byte for byte: keys in sorted order rather than the order they were set,
    // two-space indents, ü left as UTF-8, and a final newline. The deleted key leaves no trace.
    EXPECT_EQ(readFile(file_),
              "{\n"
              "  \"empty\": \"\",\n"
              "  \"max\": 2147483647,\n"
              "  \"min\": -2147483648,\n"
              "  \"name\": \"Ana \\\"the\\\" \\\\ü/\\n\",\n"
              "  \"volume\": 7\n"
              "}\n");

    rd::Settings again(file_);
    again.open(&log_);
    EXPECT_EQ(again.values().size(), 5u);
    EXPECT_EQ(again.getInt("volume"), 7);
    EXPECT_EQ(again.getInt("min"), std::numeric_limits<int>::min());
    EXPECT_EQ(again.getInt("max"), std::numeric_limits<int>::max());
    EXPECT_EQ(again.getString("name"), "Ana \"the\" \\ü/\n");
    EXPECT_TRUE(again.hasKey("empty"));
    // A stored empty text is a value, so it wins over the fallback.
    EXPECT_EQ(again.getString("empty", "fallback"), "");
    EXPECT_FALSE(again.hasKey("gone"));
    EXPECT_FALSE(again.dirty());
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(SettingsTest, WrongTypeOrMissingKeyGivesTheFallback) {
    rd::Settings s;
    s.setInt("n", 3);
    s.setString("t", "text");
    // Asking for the wrong type acts like a missing key and does not convert: "text" read as an
    // int gives -5, and 3 read as a text gives "fb".
    EXPECT_EQ(s.getInt("t", -5), -5);
    EXPECT_EQ(s.getInt("missing", 9), 9);
    EXPECT_EQ(s.getInt("missing"), 0);
    EXPECT_EQ(s.getString("n", "fb"), "fb");
    EXPECT_EQ(s.getString("missing", "fb"), "fb");
    EXPECT_EQ(s.getString("missing"), "");
    s.setString("n", "now text");  // a key can change its type
    EXPECT_EQ(s.getInt("n", 1), 1);
    EXPECT_EQ(s.getString("n"), "now text");
}

TEST_F(SettingsTest, WithoutAFileSaveWritesNothing) {
    rd::Settings s;
    s.open(&log_);
    s.setInt("a", 1);
    // With no path to write to, save still succeeds and clears the dirty flag, so callers need no
    // special case for a store kept in memory.
    EXPECT_TRUE(s.save());
    EXPECT_FALSE(s.dirty());
    EXPECT_TRUE(listDir(dir_).empty());
}

TEST_F(SettingsTest, SaveIfChangedWritesOnlyWhenDirty) {
    rd::Settings s(file_);
    s.open(&log_);
    EXPECT_TRUE(s.saveIfChanged());
    EXPECT_FALSE(fs::exists(file_));  // nothing changed, nothing written
    s.setInt("a", 1);
    EXPECT_TRUE(s.saveIfChanged());
    EXPECT_TRUE(fs::exists(file_));
    // Deleting the file behind the store's back shows that the dirty flag alone decides: the store
    // is clean after the last save, so saveIfChanged succeeds without bringing the file back.
    fs::remove(file_);
    EXPECT_TRUE(s.saveIfChanged());
    EXPECT_FALSE(fs::exists(file_));
}

// This store saves without having been opened first; save itself has to create both a and b.
TEST_F(SettingsTest, SaveCreatesMissingParentDirectories) {
    const fs::path deep = dir_ / "a" / "b" / "settings.json";
    rd::Settings s(deep);
    s.setInt("a", 1);
    ASSERT_TRUE(s.save());
    rd::Settings again(deep);
    again.open(&log_);
    EXPECT_EQ(again.getInt("a"), 1);
}

TEST_F(SettingsTest, FailedSaveReturnsFalseLogsAndKeepsTheOldFile) {
    // The parent "directory" is an existing regular file, so it cannot be created.
    const fs::path blocker = dir_ / "blocker";
    writeFile(blocker, "old bytes\n");
    const fs::path file = blocker / "settings.json";
    rd::Settings s(file);
    s.open(&log_);
    s.setInt("a", 1);
    EXPECT_FALSE(s.save());
    // A failed save must leave the store dirty, or the next saveIfChanged would skip the write and
    // the change would be lost.
    EXPECT_TRUE(s.dirty());
    EXPECT_FALSE(s.saveIfChanged());  // still dirty, so it tries (and fails) again
    const auto errs = errors(log_);
    // One error from save and one from the retry in saveIfChanged.
    ASSERT_EQ(errs.size(), 2u);
    EXPECT_NE(errs[0].find(file.string()), std::string::npos) << errs[0];
    EXPECT_EQ(readFile(blocker), "old bytes\n");
    EXPECT_EQ(listDir(dir_), std::vector<std::string>{"blocker"});
}

TEST_F(SettingsTest, FailedSaveLeavesAGoodFileIntact) {
    {
        rd::Settings s(file_);
        s.setInt("a", 1);
        ASSERT_TRUE(s.save());
    }
    const std::string good = readFile(file_);
    // Occupy the temporary file's name (this implementation's "<file>.tmp-<pid>") with a
    // directory, so that the new contents cannot be written.
    fs::path tmp = file_;
    tmp += ".tmp-" + std::to_string(::getpid());
    fs::create_directory(tmp);

    rd::Settings s(file_);
    // This open also meets the folder under the temporary name. It must neither remove it nor log
    // anything, or the single error counted below would not be the save's.
    s.open(&log_);
    s.setInt("a", 2);
    EXPECT_FALSE(s.save());
    EXPECT_TRUE(s.dirty());
    ASSERT_EQ(errors(log_).size(), 1u);
    EXPECT_NE(errors(log_)[0].find(file_.string()), std::string::npos);
    EXPECT_EQ(readFile(file_), good);
    EXPECT_TRUE(fs::is_directory(tmp));  // not ours: left alone

    // With the name free again the same store can save: the value 2 and the dirty flag survived
    // the failure, so nothing has to be set again.
    fs::remove(tmp);
    EXPECT_TRUE(s.save());
    rd::Settings again(file_);
    again.open(&log_);
    EXPECT_EQ(again.getInt("a"), 2);
}

TEST_F(SettingsTest, FailedRenameRemovesTheTemporaryFile) {
    rd::Settings s(file_);
    // Opened while the path is still free. With the folder already there, open would log a refusal
    // of its own, and the one error expected below would no longer belong to the save.
    s.open(&log_);
    // Now the settings path becomes a non-empty directory: everything up to the rename works.
    fs::create_directory(file_);
    // Content in the folder lets the test see that the failed rename left it untouched.
    writeFile(file_ / "keep", "x");
    s.setInt("a", 1);
    EXPECT_FALSE(s.save());
    EXPECT_TRUE(s.dirty());
    ASSERT_EQ(errors(log_).size(), 1u);
    EXPECT_NE(errors(log_)[0].find(file_.string()), std::string::npos);
    EXPECT_EQ(readFile(file_ / "keep"), "x");
    EXPECT_EQ(listDir(dir_), std::vector<std::string>{"settings.json"});  // no leftover temporary file
}

TEST_F(SettingsTest, SaveReplacesTheFileInsteadOfRewritingIt) {
    {
        rd::Settings s(file_);
        s.setString("v", "old");
        ASSERT_TRUE(s.save());
    }
    const std::string old = readFile(file_);
    // A reader that has the old file open keeps seeing all of it: the save wrote a new file and
    // renamed it over the old one, never truncating or rewriting the old one in place.
    std::ifstream reader(file_, std::ios::binary);
    // The reader has to be open before the save: its handle stays on the old file, while a new
    // open of the same path finds the new one.
    ASSERT_TRUE(reader.is_open());

    rd::Settings s(file_);
    s.open(&log_);
    // Much longer than the old contents, so a rewrite in place would show up in what the reader
    // sees.
    s.setString("v", std::string(10000, 'n'));
    ASSERT_TRUE(s.save());

    const std::string seen(std::istreambuf_iterator<char>(reader), {});
    EXPECT_EQ(seen, old);
    EXPECT_NE(readFile(file_), old);
    EXPECT_EQ(listDir(dir_), std::vector<std::string>{"settings.json"});  // no leftover temporary file
    EXPECT_TRUE(log_.lines().empty());
}

// One damaged file: its bytes, and a piece of text that the error line must contain, either the
// position of a syntax error or the offending type, key or number.
struct Damaged {
    const char* name;
    const char* bytes;
    const char* reason;  // expected in the error line
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const Damaged& d, std::ostream* os) { *os << d.name; }

class DamagedFileTest : public SettingsTest, public ::testing::WithParamInterface<Damaged> {};

// Follows one damaged file through open, then a second one at the same path, then a normal save.
// The order matters, because the second file must find .damaged-1 already taken and the final
// error count covers all three stores.
TEST_P(DamagedFileTest, IsMovedAsideReportedAndTheStoreStartsEmpty) {
    const Damaged& d = GetParam();
    writeFile(file_, d.bytes);
    rd::Settings s(file_);
    // Set before open to show that open replaces what the store holds even when the file is
    // unusable: the key is gone and the dirty flag is cleared.
    s.setInt("stale", 1);
    s.open(&log_);

    EXPECT_TRUE(s.values().empty());
    EXPECT_FALSE(s.dirty());
    const auto errs = errors(log_);
    ASSERT_EQ(errs.size(), 1u);
    fs::path aside = file_;
    aside += ".damaged-1";
    EXPECT_NE(errs[0].find("\"" + file_.string() + "\""), std::string::npos) << errs[0];
    EXPECT_NE(errs[0].find("\"" + aside.string() + "\""), std::string::npos) << errs[0];
    EXPECT_NE(errs[0].find(d.reason), std::string::npos) << errs[0];
    EXPECT_EQ(errs[0].find_first_of("\n\r\x1b"), std::string::npos) << "one plain line: " << errs[0];
    EXPECT_FALSE(fs::exists(file_));
    // The bytes move unchanged, so a user can still recover them by hand.
    EXPECT_EQ(readFile(aside), d.bytes);

    // A second damaged file does not replace the first.
    writeFile(file_, "second");
    rd::Settings t(file_);
    t.open(&log_);
    fs::path aside2 = file_;
    aside2 += ".damaged-2";
    EXPECT_EQ(readFile(aside), d.bytes);
    EXPECT_EQ(readFile(aside2), "second");
    // The first error is still in the shared log, so the second file's is at index 1.
    ASSERT_EQ(errors(log_).size(), 2u);
    EXPECT_NE(errors(log_)[1].find(aside2.string()), std::string::npos);

    // The store works normally afterwards.
    t.setInt("a", 1);
    EXPECT_TRUE(t.save());
    rd::Settings u(file_);
    u.open(&log_);
    EXPECT_EQ(u.getInt("a"), 1);
    // Still two: the file saved after the damage opens without an error.
    EXPECT_EQ(errors(log_).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DamagedFileTest,
    ::testing::Values(Damaged{"BadSyntax", "{\n  \"a\": 1,\n  x\n}\n", "line 3, column 3"},
                      Damaged{"Truncated", "{\"a\": 1", "line 1, column 8"},
                      Damaged{"Empty", "", "line 1, column 1"},
                      Damaged{"NotAnObject", "[1, 2]", "array"},
                      Damaged{"FloatValue", "{\"a\": 1.5}", "\"a\""},
                      Damaged{"NestedObject", "{\"a\": {\"b\": 1}}", "object"},
                      Damaged{"Boolean", "{\"a\": true}", "boolean"},
                      Damaged{"TooBigForInt", "{\"a\": 2147483648}", "2147483648"},
                      // What the file says is quoted escaped: no second line, no terminal control.
                      Damaged{"KeyWithNewline", "{\"a\\nb\": true}", R"(key "a\x0ab")"},
                      Damaged{"KeyWithEscape", "{\"\\u001b[2J\": 1.5}", R"(key "\x1b[2J")"},
                      Damaged{"BadByteInSyntax", "{\"a\": 1,\n \x1b[2J}", "line 2, column 2"}),
    [](const ::testing::TestParamInfo<Damaged>& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, AFolderInItsPlaceIsRefusedNotMovedAside) {
    fs::create_directory(file_);
    rd::Settings s(file_);
    s.open(&log_);
    EXPECT_TRUE(s.values().empty());
    ASSERT_EQ(errors(log_).size(), 1u);
    // The store keeps the same sentence it logs, so a caller without the log can still show why
    // the file was refused.
    EXPECT_EQ(errors(log_)[0], s.refusal());
    EXPECT_NE(errors(log_)[0].find(file_.string()), std::string::npos);
    EXPECT_NE(errors(log_)[0].find("a folder"), std::string::npos) << errors(log_)[0];
    // No .damaged-1 appears: unlike a damaged file, the folder keeps its name.
    EXPECT_TRUE(fs::is_directory(file_));
    EXPECT_EQ(listDir(dir_), std::vector<std::string>{"settings.json"});
}

// A number too large even for a double is refused by the parser without a position: the file is
// reported and left where it is, and a save does not write over it.
TEST_F(SettingsTest, ANumberBeyondTheDoubleRangeIsReportedAndTheFileKept) {
    const std::string bytes = "{\"a\": 1e999}";
    writeFile(file_, bytes);
    rd::Settings s(file_);
    s.open(&log_);
    EXPECT_TRUE(s.values().empty());
    ASSERT_EQ(errors(log_).size(), 1u);
    // The whole message is compared, including the JSON library's own wording, so a library update
    // that rephrases it needs a change here and in the save error below.
    EXPECT_EQ(errors(log_)[0], "settings file \"" + file_.string() +
                                   "\" could not be read ([json.exception.out_of_range.406] number "
                                   "overflow parsing '1e999'); starting with defaults");
    s.setInt("b", 1);
    // The save fails although the store holds a valid value, since succeeding would replace a file
    // whose contents could not be read.
    EXPECT_FALSE(s.save());
    ASSERT_EQ(errors(log_).size(), 2u);
    EXPECT_EQ(errors(log_)[1], "could not save settings file \"" + file_.string() +
                                   "\": [json.exception.out_of_range.406] number overflow parsing "
                                   "'1e999'");
    EXPECT_EQ(readFile(file_), bytes);
    EXPECT_EQ(listDir(dir_), std::vector<std::string>{"settings.json"});
}

TEST_F(SettingsTest, ADamagedFileFoundByTheEngineReachesTheTraceAndTheEcho) {
    writeFile(file_, "{\"volume\": ");
    std::ostringstream trace;
    std::ostringstream echo;
    rd::EngineOptions options;
    options.settingsFile = file_;
    options.traceSink = &trace;
    options.errorEcho = &echo;
    // Construction alone must open the settings and report the damage, so the sinks are set in the
    // options beforehand. Both streams are declared before the engine and so outlive it.
    rd::Engine engine(options);

    const std::string text = trace.str();
    // rfind with position 0 tests for a prefix. The expected text ends before the path, whose
    // opening quote is escaped inside the JSON line; the echo below is plain text, so there the
    // path can be compared too.
    EXPECT_EQ(text.rfind(R"({"f":0,"t":0,"rt":0,"ev":"log","level":"error","text":"settings file )", 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    const std::string echoed = echo.str();
    EXPECT_EQ(echoed.rfind("rangeday: settings file \"" + file_.string() + "\" is damaged", 0), 0u) << echoed;
    EXPECT_EQ(std::count(echoed.begin(), echoed.end(), '\n'), 1) << echoed;
    EXPECT_TRUE(engine.settings().values().empty());
}

TEST(SettingsParse, ReadsBytesWithoutAFile) {
    rd::Settings::Values values;
    std::string problem;
    ASSERT_TRUE(rd::Settings::parse(R"({"n": -3, "t": "x"})", values, problem)) << problem;
    EXPECT_EQ(values.at("n"), rd::Settings::Value(-3));
    EXPECT_EQ(values.at("t"), rd::Settings::Value(std::string("x")));
    // The length of 9 is given because the key contains a nul, at which a view made from the bare
    // literal would end. Such a key is refused with a problem text.
    EXPECT_FALSE(rd::Settings::parse(std::string_view("{\"a\0\": 1}", 9), values, problem));
    EXPECT_FALSE(problem.empty());
}

/// A PID that runs no process: one past the largest the system hands out.
pid_t deadPid() {
    std::ifstream in("/proc/sys/kernel/pid_max");
    // Used when the file cannot be opened: reading from a stream that has already failed leaves
    // max as it is.
    long max = 4194304;
    in >> max;
    return static_cast<pid_t>(max);
}

TEST_F(SettingsTest, OpenRemovesTemporariesOfSavesThatDidNotFinish) {
    // A usable settings file, so the cleanup is seen to work alongside a normal load.
    writeFile(file_, "{\"a\": 1}");
    const std::string dead = "settings.json.tmp-" + std::to_string(deadPid());
    const std::string mine = "settings.json.tmp-" + std::to_string(::getpid());  // an earlier process's
    const std::string live = "settings.json.tmp-" + std::to_string(::getppid());  // saving right now
    const std::string oldLive = "settings.json.tmp-1";
    for (const auto& name : {dead, mine, live, oldLive}) writeFile(dir_ / name, "{");
    // PID 1 is a running process, so age alone marks this one as left over: two hours old, against
    // the parent's file, which was written just now and must stay.
    fs::last_write_time(dir_ / oldLive, fs::file_time_type::clock::now() - std::chrono::hours(2));
    // Not ours: another file's, a name that only looks like one, a folder.
    const std::vector<std::string> kept = {"other.json.tmp-" + std::to_string(deadPid()), "settings.json.tmp-",
                                           "settings.json.tmp-01", "settings.json.tmp-12x", "settings.json.tmp-2"};
    for (const auto& name : kept) {
        // The name ending in -2 is well formed, so being a folder is what protects it; the others
        // are protected by their names: another file's, no number, a leading zero, a trailing
        // letter.
        if (name.ends_with("-2")) fs::create_directory(dir_ / name);
        else writeFile(dir_ / name, "{");
    }

    rd::Settings s(file_);
    s.open(&log_);

    EXPECT_EQ(s.getInt("a"), 1);
    std::vector<std::string> expected = kept;
    expected.push_back("settings.json");
    expected.push_back(live);
    std::sort(expected.begin(), expected.end());
    // So the dead PID's file, the one with this process's own PID and the old one are gone, while
    // the parent's remains.
    EXPECT_EQ(listDir(dir_), expected);
    EXPECT_TRUE(errors(log_).empty());
}

TEST_F(SettingsTest, OpenRemovesTemporariesEvenWithoutTheFile) {
    const std::string dead = "settings.json.tmp-" + std::to_string(deadPid());
    writeFile(dir_ / dead, "{\"a\"");
    rd::Settings s(file_);
    s.open(&log_);
    EXPECT_TRUE(s.values().empty());
    // Empty also means that open created no settings file, and that the half-written temporary was
    // not taken for one.
    EXPECT_TRUE(listDir(dir_).empty());
}

// Sets or unsets an environment variable for one test and puts the earlier state back at the end
// of the scope, also when an assertion returns early. The name is kept as a pointer, so it must
// outlive the object, as a literal does.
class EnvVar {
public:
    explicit EnvVar(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~EnvVar() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    void set(const char* value) { ::setenv(name_, value, 1); }
    void unset() { ::unsetenv(name_); }

private:
    const char* name_;
    // Empty when the variable was not set, which differs from set to "": the first is undone with
    // unsetenv. The text is copied because a later setenv may invalidate what getenv returned.
    std::optional<std::string> old_;
};

TEST(SettingsDefaultFile, FollowsXdgDataHomeThenHome) {
    EnvVar xdg("XDG_DATA_HOME");
    EnvVar home("HOME");
    // Both old values are already held by the two objects above, so changes are undone from here
    // on.
    home.set("/home/ana");

    xdg.set("/data/xdg");
    EXPECT_EQ(rd::Settings::defaultFile(), fs::path("/data/xdg/rangeday/settings.json"));
    xdg.set("relative/xdg");  // not absolute: ignored
    EXPECT_EQ(rd::Settings::defaultFile(), fs::path("/home/ana/.local/share/rangeday/settings.json"));
    // An empty value counts as unset, as does a relative path; otherwise the result would depend
    // on the working directory.
    xdg.set("");
    EXPECT_EQ(rd::Settings::defaultFile(), fs::path("/home/ana/.local/share/rangeday/settings.json"));
    xdg.unset();
    EXPECT_EQ(rd::Settings::defaultFile(), fs::path("/home/ana/.local/share/rangeday/settings.json"));
    home.unset();
    // With neither variable usable, the file falls back to the working directory under a name that
    // carries the game's, as no folder of its own does so there.
    EXPECT_EQ(rd::Settings::defaultFile(), fs::path("./rangeday-settings.json"));
}

}  // namespace
