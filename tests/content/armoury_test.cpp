// The authored content as a player meets it: the build order the menus rely on, where every
// weapon screen leads back to, and every weapon screen fired, run empty and reloaded the way a
// player does it. Everything is read from the content folder, so a weapon scene that appears
// later is checked as soon as its file is there; the catalogue's weapons without a file yet are
// named in the output.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/categories.h"
#include "common/scene_catalogue.h"
#include "content_files.h"
#include "engine/audio/synth.h"
#include "support/game_fixture.h"

namespace rd {
namespace {

using namespace content;

/// The eighteen list weapons with the list each belongs to.
struct ListWeapon {
    std::string scene;
    std::string list;
};
std::vector<ListWeapon> catalogue() {
    std::vector<ListWeapon> out;
    for (auto n : scenes::kPistols) out.push_back({std::string(n), std::string(scenes::kCategoryPistols)});
    for (auto n : scenes::kLightWeapons) out.push_back({std::string(n), std::string(scenes::kCategoryLight)});
    for (auto n : scenes::kHeavyWeapons) out.push_back({std::string(n), std::string(scenes::kCategoryHeavy)});
    return out;
}

/// The screens after the eighteen weapons that the grid form of the hub reaches (build indices
/// 20 to 22).
const std::vector<std::string> kExtraScreens = {"Flamethrower", "ClassicPistol", "Nuke"};
/// The menu pages other than "Categories", which sits at build index 1.
const std::vector<std::string> kMenuPages = {"Categories_b", "CategoryPistols", "CategoryLight", "CategoryHeavy",
                                             "MainMenu"};

/// How a player fires each weapon component.
bool firesPerTap(const std::string& cls) { return cls == "PistolScript2"; }

std::optional<json> weaponOf(const json& scene) {
    std::optional<json> found;
    eachComponent(scene, [&](const json&, const json& c, const std::string&) {
        if (!found && kWeaponClasses.count(c.value("type", ""))) found = c;
    });
    return found;
}

TEST(BuildOrder, LaunchHubWeaponsExtraScreensMenusAndTheDemoScenesLast) {
    const auto build = buildList();
    const auto weapons = catalogue();
    const std::size_t extrasAt = 2 + weapons.size();
    ASSERT_GE(build.size(), extrasAt + kExtraScreens.size() + kMenuPages.size() + 2);

    // Build index 0 holds a launch screen; 1 is the target of category number 0 and of the
    // nuke screen's back control.
    ASSERT_TRUE(authored(build[0]));
    bool launch = false;
    eachComponent(readJson(kContent / "scenes" / (build[0] + ".json")), [&](const json&, const json& c, const std::string&) {
        const std::string t = c.value("type", "");
        launch = launch || t == "SplashScreen" || t == "SplashScript" || t == "SplashScript2";
    });
    EXPECT_TRUE(launch) << build[0] << " at build index 0 has no launch screen";
    EXPECT_EQ(build[1], "Categories");

    // 2 to 19: the eighteen list weapons, each once; then the screens the grid adds.
    std::set<std::string> weaponNames;
    for (const auto& w : weapons) weaponNames.insert(w.scene);
    std::set<std::string> seen;
    for (std::size_t i = 2; i < extrasAt; ++i) {
        EXPECT_TRUE(weaponNames.count(build[i])) << "build index " << i << " holds " << build[i] << ", not a list weapon";
        seen.insert(build[i]);
    }
    EXPECT_EQ(seen, weaponNames);
    for (std::size_t i = 0; i < kExtraScreens.size(); ++i)
        EXPECT_EQ(build[extrasAt + i], kExtraScreens[i]) << "build index " << extrasAt + i;

    // Every menu page is in the list after them, and the demo scenes close it.
    const auto after = std::vector<std::string>(build.begin() + static_cast<long>(extrasAt + kExtraScreens.size()), build.end());
    for (const auto& m : kMenuPages)
        EXPECT_TRUE(std::find(after.begin(), after.end(), m) != after.end()) << m << " missing after the extra screens";
    EXPECT_EQ(build[build.size() - 2], "Demo");
    EXPECT_EQ(build[build.size() - 1], "DemoNext");

    // Nothing of the list is left without a scene file, except weapons still to be authored.
    std::vector<std::string> missing, notYet;
    for (const auto& n : build) {
        if (authored(n)) continue;
        (weaponNames.count(n) ? notYet : missing).push_back(n);
    }
    EXPECT_TRUE(missing.empty()) << "no scene file: " << joined(missing);
    if (!notYet.empty()) std::cout << "[  NOTE    ] weapons not authored yet, skipped: " << joined(notYet) << "\n";
}

// Every name and number a screen leads by lands on a scene of the build list; a list weapon
// goes back to its own list.
TEST(Navigation, EveryReferenceOfEveryScreenLandsOnAScreenOfTheBuildList) {
    const auto build = buildList();
    auto inBuild = [&](const std::string& n) { return std::find(build.begin(), build.end(), n) != build.end(); };
    std::map<std::string, std::string> listOf;
    for (const auto& w : catalogue()) listOf[w.scene] = w.list;

    for (const std::string& name : build) {
        if (!authored(name)) continue;
        SCOPED_TRACE(name);
        const json scene = readJson(kContent / "scenes" / (name + ".json"));
        eachComponent(scene, [&](const json& object, const json& c, const std::string&) {
            const std::string type = c.value("type", "");
            const std::string where = object.value("name", "") + "." + type;
            if (kWeaponClasses.count(type)) {
                const std::string back = backTarget(c, build);
                EXPECT_TRUE(inBuild(back)) << where << " goes back to \"" << back << "\", not in the build list";
                if (listOf.count(name)) {
                    EXPECT_EQ(back, listOf[name]) << where << " does not go back to its list";
                }
            }
            if (type == "SceneLink" && !c.value("backScene", "").empty()) {
                EXPECT_TRUE(inBuild(c["backScene"].get<std::string>())) << where << " backScene";
            }
            // Controls that load a scene by name.
            for (const char* event : {"onClick", "onValueChanged"})
                for (const json& call : c.value(event, json::array()))
                    if (call.value("call", "").ends_with(".Load") && call.contains("arg")) {
                        EXPECT_TRUE(inBuild(call["arg"].get<std::string>())) << where << " loads " << call["arg"];
                    }
        });
    }
}

// A screen with no way back traps the player, and a screen nothing leads to is lost: the first
// menu page must lead to the lists, the main menu and the grid, which no weapon's way back
// reaches.
TEST(Navigation, TheFirstPageLeadsToEveryMenu) {
    const json hub = readJson(kContent / "scenes" / "Categories_b.json");
    std::set<std::string> loads;
    eachComponent(hub, [&](const json&, const json& c, const std::string&) {
        for (const json& call : c.value("onClick", json::array()))
            if (call.value("call", "") == "SceneLink.Load" && call.contains("arg")) loads.insert(call["arg"].get<std::string>());
    });
    for (const char* menu : {"Categories", "MainMenu", "CategoriesGrid"}) EXPECT_TRUE(loads.count(menu)) << menu;
}

// A screen with no way back traps the player. The multi-flash pistol's component has no back
// navigation of its own, so its scene must carry a control that leads back.
TEST(Navigation, EveryWeaponScreenHasAWayBack) {
    const auto build = buildList();
    for (const std::string& name : build) {
        if (!authored(name)) continue;
        const json scene = readJson(kContent / "scenes" / (name + ".json"));
        bool weapon = false, back = false;
        eachComponent(scene, [&](const json&, const json& c, const std::string&) {
            const std::string type = c.value("type", "");
            if (kWeaponClasses.count(type)) {
                weapon = true;
                back = back || !backTarget(c, build).empty();
            }
            if (type == "PistolScript") weapon = true;
            if (type == "SceneLink" && !c.value("backScene", "").empty()) back = true;
        });
        if (!weapon) continue;
        EXPECT_TRUE(back) << name << " has no way back";
    }
}

// Every clip a scene or the shared library authors is made by a recipe of the synthesizer.
TEST(Sounds, EveryAuthoredSoundHasARecipe) {
    std::vector<fs::path> files = {kContent / "sounds.json"};
    for (const std::string& name : buildList())
        if (authored(name)) files.push_back(kContent / "scenes" / (name + ".json"));
    int sounds = 0;
    for (const fs::path& f : files) {
        const json doc = readJson(f);
        const json& library = f.filename() == "sounds.json" ? doc : doc.value("sounds", json::object());
        for (auto it = library.begin(); it != library.end(); ++it) {
            ++sounds;
            if (it->contains("file")) continue;
            EXPECT_TRUE(isRecipe(it->value("synth", ""))) << f.filename() << ": " << it.key() << " has no recipe";
        }
    }
    EXPECT_GT(sounds, 0);
}

/// Each list weapon (and the flamethrower) fired the way a player fires it; one whose scene
/// is not authored yet is reported as skipped.
struct WeaponScreen {
    std::string scene;
};
void PrintTo(const WeaponScreen& w, std::ostream* os) { *os << w.scene; }

std::vector<WeaponScreen> weaponScreens() {
    std::vector<WeaponScreen> out;
    for (const auto& w : catalogue()) out.push_back({w.scene});
    out.push_back({"Flamethrower"});
    return out;
}

class WeaponScreenTest : public testing::GameFixture, public ::testing::WithParamInterface<WeaponScreen> {
protected:
    /// The last text the read-out was given.
    std::string shown(const std::string& display) {
        const auto ev = events("display", {{"object", display}});
        return ev.empty() ? std::string() : ev.back()["text"].get<std::string>();
    }
};

TEST_P(WeaponScreenTest, FiresRunsEmptyReloadsAndGoesBack) {
    const std::string name = GetParam().scene;
    if (!authored(name)) GTEST_SKIP() << name << " is not authored yet";
    const json doc = readJson(kContent / "scenes" / (name + ".json"));
    const auto weapon = weaponOf(doc);
    ASSERT_TRUE(weapon) << name << " carries no weapon component";
    const std::string cls = (*weapon)["type"];
    const std::string display = weapon->value("segmentDisplay", "");
    const std::string reloadClip = weapon->value("reloadAnim", "");
    const std::string fireSound = weapon->value("fireSound", "");
    ASSERT_FALSE(display.empty());
    ASSERT_FALSE(reloadClip.empty());

    load(name);
    frame();
    const std::string full = shown(display);
    ASSERT_FALSE(full.empty()) << "the read-out shows nothing";
    ASSERT_NE(full, "0");

    // Held fire (a tap a frame for pistols) until the reload clip plays.
    auto reloading = [&] { return count("anim", {{"op", "play"}, {"clip", reloadClip}}) > 0; };
    bool ranEmpty = false;
    if (!firesPerTap(cls)) fireDown();
    for (int i = 0; i < 60 * 120 && !reloading(); ++i) {
        if (firesPerTap(cls) && i % 2 == 0) tap();
        frame();
        ranEmpty = ranEmpty || shown(display) == "0";
    }
    fireUp();
    EXPECT_TRUE(ranEmpty) << "the read-out never reached 0";
    ASSERT_TRUE(reloading()) << "no reload after running empty";
    EXPECT_GT(count("sound", {{"clip", fireSound}}), 0u) << "the shot sound " << fireSound << " never played";
    EXPECT_EQ(count("log", {{"level", "error"}}), 0u);

    // The reload refills the read-out, to at least what the screen opened with (the
    // flamethrower opens with part of its tank).
    auto rounds = [&] { return std::atoi(shown(display).c_str()); };
    EXPECT_TRUE(runUntil([&] { return rounds() >= std::atoi(full.c_str()); }, 60 * 30))
        << "the read-out shows " << shown(display);

    // And the back key leads to the screen its data names.
    const std::string expected = backTarget(*weapon, engine().buildList());
    back();
    frames(2);
    EXPECT_EQ(engine().scenes().activeName(), expected);
}

INSTANTIATE_TEST_SUITE_P(Content, WeaponScreenTest, ::testing::ValuesIn(weaponScreens()),
                         [](const ::testing::TestParamInfo<WeaponScreen>& info) { return info.param.scene; });

}  // namespace
}  // namespace rd
