// The launch demo scripts, run headless as the README shows them: the ad network's answers, the
// waterfalls in order and the way on from the launch screen can be read from the trace; a bad
// --ads value ends the run with status 2 and one line.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/headless.h"
#include "app/script.h"

namespace rd {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Each test gets its own folder for settings, trace and any script it writes. run() plays a script
// in it and leaves the outcome in err_ and trace_, which story() and timeOf() then turn into short
// strings and times to compare.
class LaunchDemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        // The process id keeps test processes running at the same time apart, and the counter
        // keeps the fixtures of one process apart, so no test reads another's settings or trace.
        dir_ = fs::temp_directory_path() / ("rangeday-launch-demo-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload does not throw, so a folder that cannot be removed does not fail
        // the test.
        fs::remove_all(dir_, ec);
    }
    // Returns the exit status. settings.json stays in dir_ between calls, so a second run in the
    // same test starts from what the first one stored; a test that wants a first start must remove
    // the file.
    int run(const std::string& script, const std::string& ads, const std::string& now, const std::string& scene = {}) {
        RunOptions o;
        o.headless = true;
        o.content = RANGEDAY_CONTENT_DIR;
        // Joining with an absolute path drops the left side, so a test may pass either a name from
        // the content's scripts folder or the full path of a script it wrote in dir_.
        o.script = fs::path(RANGEDAY_CONTENT_DIR) / "scripts" / script;
        o.ads = ads;
        o.now = now;
        o.scene = scene;
        o.settings = dir_ / "settings.json";
        o.events = (dir_ / "trace.jsonl").string();
        std::ostringstream err;
        const int status = runHeadless(o, err);
        err_ = err.str();
        // Tests call run() in loops, so the events of the run before must go first. If there is no
        // trace file the stream yields no lines and trace_ stays empty, which the refusal tests
        // rely on.
        trace_.clear();
        std::ifstream in(dir_ / "trace.jsonl");
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) trace_.push_back(json::parse(line));
        return status;
    }
    /// "op unit" of every ads event, and "scene NAME" of every scene request, in order.
    std::vector<std::string> story() const {
        std::vector<std::string> out;
        for (const json& e : trace_) {
            // An event without a unit still gets the separating space, hence "init " with a
            // trailing blank in the expected lists. "op" is read only once the event is known to
            // be an ads one, because a const json must not be indexed with a key it lacks.
            if (e["ev"] == "ads") out.push_back(e["op"].get<std::string>() + " " + e.value("unit", ""));
            if (e["ev"] == "scene") out.push_back("scene " + e["name"].get<std::string>());
        }
        return out;
    }
    // Takes an entry spelled as story() spells it and gives the real time of its first occurrence,
    // or -1.0 if it never happened. Tests also use the -1.0 to assert absence.
    double timeOf(const std::string& entry) const {
        for (const json& e : trace_)
            if ((e["ev"] == "ads" && e["op"].get<std::string>() + " " + e.value("unit", "") == entry) ||
                (e["ev"] == "scene" && "scene " + e["name"].get<std::string>() == entry))
                return e["rt"].get<double>();
        return -1.0;
    }

    fs::path dir_;
    std::string err_;
    std::vector<json> trace_;
};

TEST_F(LaunchDemoTest, AFailingNetworkShowsBothWaterfallsInOrderAndTheLaunchScreenGoesOn) {
    ASSERT_EQ(run("launch_fail.txt", "fail", "2026-01-19T12:00:00"), 0) << err_;
    const std::vector<std::string> expected = {
        "init ",
        "request_interstitial AndroidAdmobFSID",   "interstitial_failed AndroidAdmobFSID",
        "request_interstitial AndroidAdmobFSID_2", "interstitial_failed AndroidAdmobFSID_2",
        "request_interstitial AndroidAdmobFSID_3", "interstitial_failed AndroidAdmobFSID_3",
        "scene Categories_b",
        "request_banner AndroidAdmobBannerID_1",   "banner_hide AndroidAdmobBannerID_1",
        "banner_hide AndroidAdmobBannerID_1",      "banner_hide AndroidAdmobBannerID_1",  // the hub: created, enabled
        "banner_failed AndroidAdmobBannerID_1",    "banner_destroy AndroidAdmobBannerID_1",
        "request_banner AndroidAdmobBannerID_1a",  "banner_failed AndroidAdmobBannerID_1a",
        "banner_destroy AndroidAdmobBannerID_1a",  "request_banner AndroidAdmobBannerID_2",
        "banner_failed AndroidAdmobBannerID_2",    "banner_destroy AndroidAdmobBannerID_2",
        "request_banner AndroidAdmobBannerID_2a",  "banner_failed AndroidAdmobBannerID_2a",
        "banner_destroy AndroidAdmobBannerID_2a",  "request_banner AndroidAdmobBannerID_3",
        "banner_failed AndroidAdmobBannerID_3",
    };
    EXPECT_EQ(story(), expected);
    // Three interstitial units fail one after another, a second each, so the scene is asked for at
    // 3 s. The five banner units then take a second each as well, and the last fails at 3 + 5 = 8
    // s.
    EXPECT_EQ(timeOf("scene Categories_b"), 3.0);
    EXPECT_EQ(timeOf("banner_failed AndroidAdmobBannerID_3"), 8.0);
}

TEST_F(LaunchDemoTest, AFillingNetworkShowsTheLaunchAdAndThePlayButtonLeadsOn) {
    ASSERT_EQ(run("launch_fill.txt", "fill", "2026-01-19T12:00:00"), 0) << err_;
    const std::vector<std::string> expected = {
        "init ",
        "request_interstitial AndroidAdmobFSID", "interstitial_loaded AndroidAdmobFSID",
        "interstitial_show AndroidAdmobFSID",    "opened AndroidAdmobFSID",
        "impression AndroidAdmobFSID",           "paid AndroidAdmobFSID",
        "clicked AndroidAdmobFSID",              "closed AndroidAdmobFSID",
        "scene Categories_b",
        "request_banner AndroidAdmobBannerID_1", "banner_hide AndroidAdmobBannerID_1",
        "banner_hide AndroidAdmobBannerID_1",    "banner_hide AndroidAdmobBannerID_1",  // the hub: created, enabled
        "banner_loaded AndroidAdmobBannerID_1",  "banner_hide AndroidAdmobBannerID_1",
    };
    // The whole list is compared, so an extra, missing or reordered event fails the test, not just
    // a wrong one.
    EXPECT_EQ(story(), expected);
    EXPECT_EQ(timeOf("interstitial_show AndroidAdmobFSID"), 1.0);
    EXPECT_EQ(timeOf("scene Categories_b"), 3.0);  // on the press, not before
    // What the network works out for the unit, the same with or without its thread.
    for (const json& e : trace_) {
        // With no "paid" event this loop would check nothing; the story compared above already
        // requires one.
        if (e["ev"] == "ads" && e["op"] == "paid") {
            EXPECT_EQ(e["value"], 7161) << e.dump();
        }
    }
}

// No interstitial is requested before the date, so the scene follows "init " directly, at time 0.
TEST_F(LaunchDemoTest, BeforeTheStartDateTheLaunchGoesOnInItsFirstFrame) {
    ASSERT_EQ(run("launch_before_date.txt", "fill", "2023-07-01T10:00:00"), 0) << err_;
    const std::vector<std::string> expected = {"init ", "scene Categories_b", "request_banner AndroidAdmobBannerID_1",
                                               "banner_hide AndroidAdmobBannerID_1", "banner_hide AndroidAdmobBannerID_1",
                                               "banner_hide AndroidAdmobBannerID_1", "banner_loaded AndroidAdmobBannerID_1",
                                               "banner_hide AndroidAdmobBannerID_1"};
    EXPECT_EQ(story(), expected);
    EXPECT_EQ(timeOf("scene Categories_b"), 0.0);
}

TEST_F(LaunchDemoTest, SomeUnitsFailAndTheLatencyIsHonoured) {
    // The listed units fail and the others fill, each answering after the 2.5 s given behind the
    // "@". The first interstitial fails at 2.5 s, the second is then requested and loads at 2.5 +
    // 2.5 = 5 s.
    ASSERT_EQ(run("launch_fail.txt", "fail:AndroidAdmobFSID,AndroidAdmobBannerID_1@2.5", "2026-01-19T12:00:00"), 0) << err_;
    EXPECT_EQ(timeOf("interstitial_failed AndroidAdmobFSID"), 2.5);
    EXPECT_EQ(timeOf("interstitial_loaded AndroidAdmobFSID_2"), 5.0);
}

TEST_F(LaunchDemoTest, BothVariantsStartWithTheirScene) {
    // The date given here lies after the start date, unlike in the test above that uses the same
    // script, so both variants must go as far as requesting an interstitial.
    for (const char* scene : {"LaunchScript", "LaunchScript2"}) {
        SCOPED_TRACE(scene);
        ASSERT_EQ(run("launch_before_date.txt", "none", "2026-01-19T12:00:00", scene), 0) << err_;
        ASSERT_FALSE(trace_.empty());
        EXPECT_EQ(trace_[0]["name"], scene);
        EXPECT_EQ(story().at(1), "request_interstitial AndroidAdmobFSID");
    }
}

// SplashScript's seconds count from UTC: one instant told in any zone stores one
// "LastLaunchAdTime", and one stored 30 s before it is not due in any zone.
TEST_F(LaunchDemoTest, TheLaunchSecondsCountFromUtcInEveryZone) {
    const fs::path script = dir_ / "quit.txt";
    std::ofstream(script) << "at 2 quit\n";
    const fs::path settings = dir_ / "settings.json";
    // Gives 0 when the key is absent, which differs from both values expected below.
    const auto stored = [&] { return json::parse(std::ifstream(settings)).value("LastLaunchAdTime", 0); };
    constexpr int kShownAt = 1772330401;  // 2026-03-01T10:00:01 UTC less eight hours: the ad's check at 1 s
    // All four name the same instant: 19:00 less nine hours and 04:30 plus five and a half are
    // both 10:00 UTC, and a time without a zone is taken as UTC.
    for (const char* now : {"2026-03-01T10:00:00Z", "2026-03-01T19:00:00+09:00", "2026-03-01T04:30:00-05:30",
                            "2026-03-01T10:00:00"}) {
        SCOPED_TRACE(now);
        // The previous round leaves a recent launch ad in the settings, which would make this one
        // not due.
        fs::remove(settings);
        ASSERT_EQ(run(script.string(), "fill@0.5", now, "LaunchScript"), 0) << err_;
        // The ad is filled at 0.5 s but shown at 1 s, so the time is set by the screen's check and
        // not by the network.
        EXPECT_EQ(timeOf("interstitial_show AndroidAdmobFSID"), 1.0);
        EXPECT_EQ(stored(), kShownAt);

        // kShownAt is one second after the start, so 31 s before it is exactly 30 s before the
        // start.
        std::ofstream(settings) << "{\"LastLaunchAdTime\": " << kShownAt - 31 << "}\n";
        ASSERT_EQ(run(script.string(), "fill@0.5", now, "LaunchScript"), 0) << err_;
        EXPECT_EQ(timeOf("scene Categories_b"), 0.0) << "30 s since the last launch ad: not due";
        EXPECT_EQ(timeOf("interstitial_show AndroidAdmobFSID"), -1.0);
        // A run that shows no launch ad leaves the stored moment as it was.
        EXPECT_EQ(stored(), kShownAt - 31);
    }
}

TEST_F(LaunchDemoTest, ABadNowIsRefusedWithOneLine) {
    const fs::path script = dir_ / "quit.txt";
    std::ofstream(script) << "at 1 quit\n";
    // In turn: an offset without minutes, an offset too large, and a character left over after a
    // complete value.
    for (const char* bad : {"2026-03-01T10:00:00+09", "2026-03-01T10:00:00+15:00", "2026-03-01T10:00:00+09:00x"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(run(script.string(), "fill", bad), 2);
        // The first newline must also be the last character, so there is exactly one line. Empty
        // text would pass as well, since npos equals size() - 1 wrapped round from zero; the next
        // check rules that out.
        EXPECT_EQ(err_.find('\n'), err_.size() - 1) << err_;
        EXPECT_EQ(err_.rfind("rangeday: --now expects", 0), 0u) << err_;
        EXPECT_TRUE(trace_.empty());
    }
}

TEST_F(LaunchDemoTest, ABadAdsValueIsRefusedWithOneLine) {
    // An unknown word, a latency sign with no number, a unit that does not exist, and a list whose
    // names are empty.
    for (const char* bad : {"sometimes", "fill@", "fail:NoSuchUnit", "fail:,"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(run("launch_fill.txt", bad, "2026-01-19T12:00:00"), 2);
        EXPECT_EQ(err_.find('\n'), err_.size() - 1) << err_;
        EXPECT_NE(err_.find("--ads"), std::string::npos) << err_;
        EXPECT_TRUE(trace_.empty());
    }
}

// Needs no run: the parser is called directly. The refused lines lack the verb, use an unknown
// one, or carry a word too many, and the error must begin with the script's name and line.
TEST(LaunchScriptLines, AdCloseAndClickAreReadAndAnythingElseIsRefused) {
    const auto actions = parseScript("at 1 ad click\nat 2 ad close\n", "s.txt").actions;
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].kind, ScriptAction::Kind::AdClick);
    EXPECT_EQ(actions[1].kind, ScriptAction::Kind::AdClose);
    for (const char* bad : {"at 1 ad", "at 1 ad open", "at 1 ad close now"}) {
        const std::string error = parseScript(bad, "s.txt").error;
        EXPECT_EQ(error.rfind("s.txt:1: \"ad\"", 0), 0u) << bad << ": " << error;
    }
}

TEST_F(LaunchDemoTest, ClosingWithNoAdOnScreenEndsTheRunNamingTheLine) {
    // Like a press of a control the scene lacks: the script asked for what cannot be done.
    fs::path script = dir_ / "close.txt";
    std::ofstream(script) << "at 0.5 ad close\nat 1 quit\n";
    RunOptions o;
    o.headless = true;
    o.content = RANGEDAY_CONTENT_DIR;
    o.script = script;
    // This is before the start date, so no interstitial is requested and none can be on screen
    // when the script closes one at 0.5 s.
    o.now = "2023-07-01T10:00:00";
    o.settings = dir_ / "settings.json";
    o.events = (dir_ / "trace.jsonl").string();
    std::ostringstream err;
    EXPECT_EQ(runHeadless(o, err), 2);
    EXPECT_NE(err.str().find(script.string() + ":1: no interstitial on screen to close"), std::string::npos)
        << err.str();
}

}  // namespace
}  // namespace rd
