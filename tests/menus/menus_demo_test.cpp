// The menu demo scripts, run headless as the README shows them: the trace walks the navigation
// graph, stores "ScrollPos" as each screen says, and shows each list scrolled back to its
// weapon; a script answer with no dialog on screen ends the run with status 2.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/components.h"
#include "app/headless.h"
#include "engine/core/engine.h"

namespace rd {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

class MenusDemoTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        dir_ = fs::temp_directory_path() / ("rangeday-menus-demo-" + std::to_string(::getpid()) +
                                            "-" + std::to_string(counter++));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    int run(const fs::path& script, const std::string& scene = {}) {
        RunOptions o;
        o.headless = true;
        o.content = RANGEDAY_CONTENT_DIR;
        o.script = script;
        o.now = "2023-07-01T10:00:00";
        o.scene = scene;
        o.settings = dir_ / "settings.json";
        o.events = (dir_ / "trace.jsonl").string();
        std::ostringstream err;
        const int status = runHeadless(o, err);
        err_ = err.str();
        trace_.clear();
        std::ifstream in(dir_ / "trace.jsonl");
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) trace_.push_back(json::parse(line));
        return status;
    }
    fs::path script(const std::string& name) {
        return fs::path(RANGEDAY_CONTENT_DIR) / "scripts" / name;
    }
    /// "scene NAME", "ScrollPos N", "rest Y" (a list or column come to rest) in order.
    std::vector<std::string> story() const {
        std::vector<std::string> out;
        for (const json& e : trace_) {
            if (e["ev"] == "scene_loaded") out.push_back("scene " + e["name"].get<std::string>());
            if (e["ev"] == "setting" && e["key"] == "ScrollPos")
                out.push_back("ScrollPos " + e["value"].dump());
        }
        return out;
    }
    double restAfter(const std::string& scene, int nth) const {
        int seen = 0;
        bool in = false;
        for (const json& e : trace_) {
            if (e["ev"] == "scene_loaded") in = e["name"] == scene && ++seen == nth;
            if (in && e["ev"] == "scroll") return e["y"].get<double>();
        }
        return 99.0;
    }
    fs::path dir_;
    std::string err_;
    std::vector<json> trace_;
};

TEST_F(MenusDemoTest, TheWalkFromTheLaunchThroughBothHubsAndTheLists) {
    ASSERT_EQ(run(script("menus.txt")), 0) << err_;
    const std::vector<std::string> expected = {
        "scene Launch",     "scene Categories_b",
        "ScrollPos 3",  // the AK47, button 10: 10 / 3.1
        "scene AK47",       "scene CategoryLight",
        "ScrollPos 3",      "scene SMG",           "scene CategoryLight",
        "scene Categories", "ScrollPos 0",         "scene CategoryPistols",
        "ScrollPos 0",      "scene 9MMwArms",      "scene CategoryPistols",
        "scene Categories", "ScrollPos 0"};
    EXPECT_EQ(story(), expected);
    // The fourth weapon's tile where the list lays it out, three rows down.
    Engine engine(EngineOptions{RANGEDAY_CONTENT_DIR, 1, {}});
    registerGameComponents(engine.registry());
    ASSERT_EQ(engine.loadContent(), "");
    ASSERT_EQ(engine.loadNow("CategoryLight"), "");
    engine.runFrame(0);  // the tiles laid out and each anchor placed at its tile
    const double fourth = -engine.find("ScrollView/Content/Anchor4")->transform().localPosition().y;
    ASSERT_LT(fourth, -0.3);
    EXPECT_NEAR(restAfter("CategoryLight", 1), fourth, 1e-6)
        << "the hub's row 3 read as the fourth weapon";
    EXPECT_NEAR(restAfter("CategoryLight", 2), fourth, 1e-6) << "back from the SMG, scrolled to it";
    EXPECT_EQ(fs::exists(dir_ / "consent.json"), true);
}

TEST_F(MenusDemoTest, TheWalkHomeFromEveryKindOfScreen) {
    ASSERT_EQ(run(script("navigation.txt")), 0) << err_;
    const std::vector<std::string> expected = {
        "scene Launch",         "scene Categories_b",
        "scene Categories",     "ScrollPos 0",         "scene Categories_b",  // by the back key
        "scene MainMenu",       "scene Categories_b",                         // by its Back button
        "scene CategoriesGrid", "scene Categories_b",                         // by the back key
        "ScrollPos 1",          "scene SMG",           "scene CategoryLight", "scene Categories",
        "ScrollPos 0",          "scene Categories_b",
        "ScrollPos 6",  // the nuke, button 21 of the column's last row
        "scene Nuke",           "scene Categories",    "ScrollPos 0",         "scene Categories_b"};
    EXPECT_EQ(story(), expected);
}

TEST_F(MenusDemoTest, TheMainMenuAndTheGridRunToTheirEnd) {
    ASSERT_EQ(run(script("menus_main.txt"), "MainMenu"), 0) << err_;
    EXPECT_EQ(story(),
              (std::vector<std::string>{"scene MainMenu", "scene Minigun", "scene CategoryHeavy"}));
    ASSERT_EQ(run(script("menus_grid.txt"), "CategoriesGrid"), 0) << err_;
    // Entry 12 is build index 14.
    EXPECT_EQ(story(), (std::vector<std::string>{"scene CategoriesGrid", "ScrollPos 12", "scene pistolMark23"}));
}

TEST_F(MenusDemoTest, AnAnswerWithNothingOnScreenEndsTheRun) {
    for (const char* line : {"at 0.5 consent on\n", "at 0.5 rate never\n"}) {
        SCOPED_TRACE(line);
        std::ofstream(dir_ / "s.txt") << line;
        EXPECT_EQ(run(dir_ / "s.txt", "Categories"), 2);
        EXPECT_NE(err_.find("s.txt:1: no "), std::string::npos) << err_;
    }
}

}  // namespace
}  // namespace rd
