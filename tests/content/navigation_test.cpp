// The navigation graph as the content draws it: every control that loads a scene, every entry
// of the grid, every screen's back key and the launch screens going on by themselves, read from
// the scene files with what each component's operation loads. From the first menu page
// ("Categories_b", home) every screen is reached by taps; from every screen home is reached by
// taps alone and by the back key alone; every control opens the scene its label and picture
// name; and the game, driven through each way of the graph, lands where the graph says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "content_files.h"
#include "engine/core/scene.h"
#include "platform/recycle_grid.h"
#include "platform/scenes.h"
#include "platform/ui.h"
#include "support/game_fixture.h"

namespace rd {
namespace {

using namespace content;

const std::string kHome = "Categories_b";

// Scenes outside the rule "reached from home, and leading home". The launch scene (build index
// 0) and its two variants are where the game starts (the variants only with --scene): nothing
// leads to them, and they must lead home. "Demo" and "DemoNext" are the engine's own
// demonstration (make demo), not part of the game: neither rule applies to them.
bool isStart(const std::string& scene, const std::vector<std::string>& build) {
    return scene == build.front() || scene == "LaunchScript" || scene == "LaunchScript2";
}
bool isEngineDemo(const std::string& scene) {
    return scene == "Demo" || scene == "DemoNext";
}

/// One way from a scene to another.
struct Way {
    enum Kind { Control, GridEntry, BackKey, GoesOn };
    Kind kind;
    std::string from;
    std::string object;  // the control's or grid entry's object path
    std::string label;   // a control's label, a grid entry's text
    std::string sprite;  // a control's picture, a grid entry's icon
    std::string call;    // "Class.Operation"
    std::string to;
    bool byTap() const { return kind == Control || kind == GridEntry || kind == GoesOn; }
};

std::string describe(const Way& w) {
    const char* kinds[] = {"control", "grid entry", "back key", "going on"};
    return w.from + ": " + kinds[w.kind] + (w.object.empty() ? "" : " " + w.object) +
           (w.call.empty() ? "" : " (" + w.call + ")") + " -> " + w.to;
}

// What each operation of the game's components loads.
const std::map<std::string, std::string> kLoadsByName = {
    {"Categories.LoadCategoryPistols", "CategoryPistols"},
    {"Categories.LoadCategoryLight", "CategoryLight"},
    {"Categories.LoadCategoryHeavy", "CategoryHeavy"},
    {"CategoryPistols.Load9MMwArmsScene", "9MMwArms"},
    {"CategoryPistols.LoadRevolver", "Revolver"},
    {"CategoryPistols.Load40Cal", "40Cal"},
    {"CategoryPistols.LoadGun4", "pistolMark23"},
    {"CategoryLight.LoadAK47", "AK47"},
    {"CategoryLight.LoadCQ16", "CQ16"},
    {"CategoryLight.LoadPDR", "PDR"},
    {"CategoryLight.LoadSMG", "SMG"},
    {"CategoryLight.LoadSniper", "Sniper"},
    {"CategoryLight.LoadSCRifle", "SCRifle"},
    {"CategoryLight.Loadm64C", "M64C"},
    {"CategoryLight.LoadCarbine", "Carbine"},
    {"CategoryLight.LoadCommando", "Commando"},
    {"CategoryHeavy.LoadHMG", "HMG"},
    {"CategoryHeavy.LoadMiniGun", "Minigun"},
    {"CategoryHeavy.LoadThumper", "Thumper"},
    {"CategoryHeavy.Load12Gauge", "12GaugeSG"},
    {"CategoryHeavy.LoadShotGun", "ShotGun"},
    {"CategoryPistols.GoBack", "Categories"},
    {"CategoryLight.GoBack", "Categories"},
    {"CategoryHeavy.GoBack", "Categories"},
    {"GenericShooter2.LoadCatPistols", "CategoryPistols"},
    {"GenericShooter2.LoadCatLight", "CategoryLight"},
    {"GenericShooter2.LoadCatHeavy", "CategoryHeavy"},
    {"PistolScript2.LoadMainMenu", "CategoryPistols"},  // the pistol list, not "MainMenu"
    {"PistolScript2.LoadCatLight", "CategoryLight"},
    {"PistolScript2.LoadCatHeavy", "CategoryHeavy"},
};
const std::map<std::string, int> kLoadsByIndex = {
    {"MainMenu.Load9MMwArmsScene", 2}, {"MainMenu.LoadCQ16", 3},
    {"MainMenu.LoadShotGun", 4},       {"MainMenu.LoadSMG", 5},
    {"MainMenu.LoadHMG", 6},           {"MainMenu.LoadMiniGun", 7},
    {"MainMenu.Loadm64C", 8},          {"MainMenu.LoadSniper", 9},
    {"MainMenu.LoadRevolver", 10},     {"MainMenu.LoadAK47", 11},
    {"MainMenu.LoadPDR", 12},          {"myNukeScript.GoToPreviousScreen", 1},
};
/// The weapon components' own way back, which the back key runs.
const std::map<std::string, std::string> kWeaponBack = {{"GenericShooter2", "GoToPreviousScreen"},
                                                        {"PistolScript2", "GoToPreviousScreen"},
                                                        {"RPG", "GoToPreviousScreen"},
                                                        {"flamethrower", "GoToPreviousScreen"},
                                                        {"Minigun2", "LoadMainMenu"}};
const std::set<std::string> kLaunchScreens = {"SplashScreen", "SplashScript", "SplashScript2"};
const std::set<std::string> kLists = {"CategoryPistols", "CategoryLight", "CategoryHeavy"};
/// Operations that never load a scene.
const std::set<std::string> kStays = {"SlowMoToggle", "ToggleInfiniteAmmo", "ShowPrivacyPolicy",
                                      "DoReload",     "ButtonWasClicked",   "StartDrag",
                                      "EndDrag",      "OnBeginDrag",        "OnEndDrag",
                                      "ToggleSlow",   "NukeButtonPressed",  "SetTimeScale"};

/// The graph, and whatever in the content the model cannot account for.
struct Graph {
    std::vector<std::string> build;
    std::vector<Way> ways;
    std::vector<std::string> problems;

    std::vector<const Way*> from(const std::string& scene) const {
        std::vector<const Way*> out;
        for (const Way& w : ways)
            if (w.from == scene) out.push_back(&w);
        return out;
    }
    std::vector<const Way*> backKey(const std::string& scene) const {
        std::vector<const Way*> out;
        for (const Way* w : from(scene))
            if (w->kind == Way::BackKey) out.push_back(w);
        return out;
    }
};

/// One scene document with its objects by path and by (unique) name, as references name them.
class SceneDoc {
public:
    explicit SceneDoc(json doc) : doc_(std::move(doc)) {
        std::map<std::string, int> names;
        std::function<void(const json&, const std::string&)> walk = [&](const json& objects,
                                                                        const std::string& above) {
            for (const json& o : objects) {
                const std::string path = above + o.value("name", "");
                byPath_[path] = &o;
                byName_[o.value("name", "")] = &o;
                ++names[o.value("name", "")];
                walk(member(o, "children"), path + "/");
            }
        };
        walk(member(doc_, "objects"), "");
        for (const auto& [name, n] : names)
            if (n > 1) byName_.erase(name);
    }
    const json& doc() const { return doc_; }
    const json* object(const std::string& ref) const {
        if (auto it = byPath_.find(ref); it != byPath_.end()) return it->second;
        if (auto it = byName_.find(ref); it != byName_.end()) return it->second;
        return nullptr;
    }
    const json* component(const std::string& ref, const std::string& type) const {
        const json* o = object(ref);
        if (!o) return nullptr;
        for (const json& c : member(*o, "components"))
            if (c.value("type", "") == type) return &c;
        return nullptr;
    }

private:
    /// The array `key` of `o` itself (not a copy), or an empty one.
    static const json& member(const json& o, const char* key) {
        static const json none = json::array();
        const auto it = o.find(key);
        return it != o.end() ? *it : none;
    }

    json doc_;
    std::map<std::string, const json*> byPath_;
    std::map<std::string, const json*> byName_;
};

std::string atIndex(const std::vector<std::string>& build, long index) {
    return index >= 0 && index < static_cast<long>(build.size())
               ? build[static_cast<std::size_t>(index)]
               : "";
}

/// The scene a control's call loads; nullopt when the operation loads none. Unknown
/// operations, and calls whose target lacks the component, are problems of the graph.
std::optional<std::string> loadedBy(const SceneDoc& scene, const json& call,
                                    const std::vector<std::string>& build, std::string& problem) {
    const std::string name = call.value("call", "");
    const std::string type = name.substr(0, name.find('.'));
    const std::string op = name.substr(name.find('.') + 1);
    const json* component = scene.component(call.value("target", ""), type);
    if (!component) {
        problem = "calls " + name + " on " + call.value("target", "") + ", which has no " + type;
        return std::nullopt;
    }
    if (auto it = kLoadsByName.find(name); it != kLoadsByName.end()) return it->second;
    if (auto it = kLoadsByIndex.find(name); it != kLoadsByIndex.end())
        return atIndex(build, it->second);
    if (name == "SceneLink.Load") return call.value("arg", json("")).get<std::string>();
    if (name == "Categoriesb.LoadScene")
        return atIndex(build, call.value("arg", json(-2)).get<long>() + 1);
    if (kWeaponBack.count(type) && kWeaponBack.at(type) == op) return backTarget(*component, build);
    if (kLaunchScreens.count(type) && (op == "LoadMainMenu" || op == "StartTheNextScene"))
        return component->value("nextScene", kHome);
    if (kStays.count(op)) return std::nullopt;
    problem = "nothing says what " + name + " loads";
    return std::nullopt;
}

Graph readGraph() {
    Graph g;
    g.build = buildList();
    for (const std::string& name : g.build) {
        if (!authored(name)) continue;
        const SceneDoc scene(readScene(name));
        eachComponent(scene.doc(), [&](const json&, const json& c, const std::string& path) {
            const std::string type = c.value("type", "");
            for (const char* event : {"onClick", "onValueChanged"})
                for (const json& call : c.value(event, json::array())) {
                    std::string problem;
                    const auto to = loadedBy(scene, call, g.build, problem);
                    if (!problem.empty()) g.problems.push_back(name + ": " + path + " " + problem);
                    if (to)
                        g.ways.push_back({Way::Control, name, path, c.value("label", ""),
                                          c.value("sprite", ""), call.value("call", ""), *to});
                }
            // The back key, by each component that answers it (the nuke screen's does not).
            std::optional<std::string> back;
            if (kWeaponClasses.count(type)) back = backTarget(c, g.build);
            if (kLists.count(type)) back = "Categories";
            if (type == "DemoProbe" && !c.value("nextScene", "").empty())
                back = c.value("nextScene", "");
            if (type == "SceneLink" && !c.value("backScene", "").empty())
                back = c.value("backScene", "");
            if (type == "SceneLink" && c.contains("backControl")) {
                // The back key taps that control: it goes where the control goes.
                const json* button = scene.component(c["backControl"].get<std::string>(), "Button");
                std::string problem = button ? "" : "backControl names no button";
                if (button)
                    for (const json& call : button->value("onClick", json::array()))
                        if (const auto to = loadedBy(scene, call, g.build, problem)) back = *to;
                if (!problem.empty()) g.problems.push_back(name + ": " + path + " " + problem);
            }
            if (back) g.ways.push_back({Way::BackKey, name, path, "", "", type, *back});
            if (kLaunchScreens.count(type))
                g.ways.push_back(
                    {Way::GoesOn, name, path, "", "", type, c.value("nextScene", kHome)});
            // The grid's entries: entry i opens build index i + 2.
            if (type == "ItemList") {
                const json list = c.value("list", json::array());
                for (std::size_t i = 0; i < list.size(); ++i) {
                    const json* entry =
                        scene.component(list[i].get<std::string>(), "ItemDefinition");
                    if (!entry) {
                        g.problems.push_back(name + ": grid entry " + list[i].dump() +
                                             " has no ItemDefinition");
                        continue;
                    }
                    g.ways.push_back({Way::GridEntry, name, list[i].get<std::string>(),
                                      entry->value("text", ""), entry->value("icon", ""),
                                      "ItemTemplate.OnClick",
                                      atIndex(g.build, static_cast<long>(i) + 2)});
                }
            }
        });
    }
    return g;
}

/// Every scene from which `goal` is reached over the ways `use` takes.
std::set<std::string> leadingTo(const Graph& g, const std::string& goal,
                                const std::function<bool(const Way&)>& use) {
    std::set<std::string> reached = {goal};
    for (bool grew = true; grew;) {
        grew = false;
        for (const Way& w : g.ways)
            if (use(w) && reached.count(w.to) && reached.insert(w.from).second) grew = true;
    }
    return reached;
}

TEST(Navigation, TheModelKnowsWhatEveryCallOfTheContentLoads) {
    const Graph g = readGraph();
    EXPECT_TRUE(g.problems.empty()) << joined(g.problems);
    for (const Way& w : g.ways)
        EXPECT_TRUE(std::find(g.build.begin(), g.build.end(), w.to) != g.build.end())
            << describe(w) << ": not a scene of the build list";
}

TEST(Navigation, EveryScreenIsReachedFromHomeByTaps) {
    const Graph g = readGraph();
    std::set<std::string> reached = {kHome};
    std::deque<std::string> todo = {kHome};
    while (!todo.empty()) {
        const std::string at = todo.front();
        todo.pop_front();
        for (const Way* w : g.from(at))
            if (w->byTap() && reached.insert(w->to).second) todo.push_back(w->to);
    }
    std::vector<std::string> lost;
    for (const std::string& s : g.build)
        if (!reached.count(s) && !isStart(s, g.build) && !isEngineDemo(s)) lost.push_back(s);
    EXPECT_TRUE(lost.empty()) << "no taps lead from " << kHome << " to " << joined(lost);
}

TEST(Navigation, HomeIsReachedFromEveryScreenByTapsAloneAndByTheBackKeyAlone) {
    const Graph g = readGraph();
    const auto byTaps = leadingTo(g, kHome, [](const Way& w) { return w.byTap(); });
    // The launch screens have no back key: they go on by themselves (or by their play button,
    // after a launch ad).
    const auto byBack = leadingTo(
        g, kHome, [](const Way& w) { return w.kind == Way::BackKey || w.kind == Way::GoesOn; });
    std::vector<std::string> trappedTaps, trappedBack;
    for (const std::string& s : g.build) {
        if (isEngineDemo(s)) continue;
        if (!byTaps.count(s)) trappedTaps.push_back(s);
        if (!byBack.count(s)) trappedBack.push_back(s);
    }
    EXPECT_TRUE(trappedTaps.empty()) << "no taps lead home from " << joined(trappedTaps);
    EXPECT_TRUE(trappedBack.empty())
        << "the back key does not lead home from " << joined(trappedBack);
}

// Every screen but home answers the back key one way, and shows a Back control that goes the
// same way; on the weapon screens the control sits in one place and runs the weapon's own way
// back.
TEST(Navigation, EveryScreenButHomeHasABackControlThatGoesWhereItsBackKeyGoes) {
    const Graph g = readGraph();
    std::optional<json> weaponBackRect;
    for (const std::string& s : g.build) {
        if (s == kHome || isEngineDemo(s) || !authored(s)) continue;
        SCOPED_TRACE(s);
        const auto keys = g.backKey(s);
        if (isStart(s, g.build)) {
            EXPECT_TRUE(keys.empty()) << "a launch screen goes on by itself";
            continue;
        }
        ASSERT_EQ(keys.size(), 1u) << "components answering the back key";
        std::vector<const Way*> backs;
        for (const Way* w : g.from(s))
            if (w->kind == Way::Control && w->label == "Back") backs.push_back(w);
        ASSERT_EQ(backs.size(), 1u) << "Back controls";
        EXPECT_EQ(backs[0]->to, keys[0]->to)
            << describe(*backs[0]) << " but the back key goes to " << keys[0]->to;

        std::string weapon;
        eachComponent(readScene(s), [&](const json&, const json& c, const std::string&) {
            if (kWeaponClasses.count(c.value("type", "")) || c.value("type", "") == "PistolScript")
                weapon = c["type"];
        });
        if (weapon.empty()) continue;
        if (kWeaponBack.count(weapon)) {
            EXPECT_EQ(backs[0]->call, weapon + "." + kWeaponBack.at(weapon));
        }
        json rect;
        eachComponent(readScene(s), [&](const json&, const json& c, const std::string& path) {
            if (path == backs[0]->object && c.value("type", "") == "Button")
                for (const char* k : {"x", "y", "w", "h"}) rect[k] = c.value(k, 0.0);
        });
        if (!weaponBackRect) weaponBackRect = rect;
        EXPECT_EQ(rect, *weaponBackRect)
            << "the Back control's place and size on every weapon screen";
    }
}

// A control opens what it names. A "Back" control goes where the back key goes (above); one
// labelled with a page goes to that page; any other shows the picture of the scene it opens
// (a weapon's button opens that weapon), and each weapon is called by one name everywhere.
TEST(Navigation, EveryControlOpensTheSceneItsLabelAndPictureName) {
    const std::map<std::string, std::string> kPageLabels = {{"Pistols", "CategoryPistols"},
                                                            {"Light", "CategoryLight"},
                                                            {"Light weapons", "CategoryLight"},
                                                            {"Heavy", "CategoryHeavy"},
                                                            {"Heavy weapons", "CategoryHeavy"},
                                                            {"Lists", "Categories"},
                                                            {"Menu", "MainMenu"},
                                                            {"Grid", "CategoriesGrid"},
                                                            {"Play", kHome}};
    const json pictures = readJson(kContent / "art" / "pictures.json");
    const Graph g = readGraph();
    std::map<std::string, std::set<std::string>> labelsOf;
    for (const Way& w : g.ways) {
        if (w.kind != Way::Control && w.kind != Way::GridEntry) continue;
        SCOPED_TRACE(describe(w));
        if (w.label == "Back") continue;
        if (auto page = kPageLabels.find(w.label); page != kPageLabels.end()) {
            EXPECT_EQ(w.to, page->second) << "labelled \"" << w.label << "\"";
            continue;
        }
        EXPECT_EQ(w.sprite, w.to) << "labelled \"" << w.label << "\", it shows the picture of \""
                                  << w.sprite << "\"";
        labelsOf[w.sprite].insert(w.label);
        ASSERT_TRUE(pictures.contains(w.sprite)) << "no picture for " << w.sprite;
        EXPECT_TRUE(fs::exists(kContent / "art" / pictures[w.sprite].get<std::string>()))
            << pictures[w.sprite];
    }
    for (const auto& [sprite, labels] : labelsOf)
        EXPECT_EQ(labels.size(), 1u) << sprite << " is called " << labels.size() << " names";
}

// The hub's column is rows of three and remembers a button's row as its number / 3.1: each tile
// sits in the row its number names (snapped to that row, the tile lies across the middle of the
// view), no row is empty, and only the last row may be short.
TEST(Navigation, TheHubsTilesSitInTheRowsTheirNumbersName) {
    const SceneDoc hub(readScene(kHome));
    const json* categories = hub.component("Hub", "Categoriesb");
    ASSERT_NE(categories, nullptr);
    std::vector<float> anchors;
    for (const json& ref : categories->at("theTargets")) {
        const json* o = hub.object(ref.get<std::string>());
        ASSERT_NE(o, nullptr) << ref;
        anchors.push_back(o->value("position", json::array({0, 0, 0}))[1].get<float>());
    }
    const json* view = hub.component("ScrollView", "ScrollRect");
    ASSERT_NE(view, nullptr);
    // The centre marker, where a snapped row's anchor comes to rest, is the view's middle.
    const float middle = view->value("y", 0.0f) + view->value("h", 0.0f) / 2;
    ASSERT_FLOAT_EQ(
        hub.object("ScrollView")->value("position", json::array({0, 0, 0}))[1].get<float>(),
        middle);

    std::map<int, int> tilesInRow;
    eachComponent(hub.doc(), [&](const json& object, const json& c, const std::string&) {
        for (const json& call : c.value("onClick", json::array())) {
            if (call.value("call", "") != "Categoriesb.LoadScene") continue;
            const int number = call.value("arg", 0);
            const int row = static_cast<int>(static_cast<double>(number) / 3.1);
            ++tilesInRow[row];
            ASSERT_LT(row, static_cast<int>(anchors.size()))
                << object["name"] << " number " << number;
            const float centre = c.value("y", 0.0f) + c.value("h", 0.0f) / 2 -
                                 anchors[static_cast<std::size_t>(row)];
            EXPECT_LT(std::fabs(centre - middle), c.value("h", 0.0f) / 2)
                << object["name"] << " (number " << number << ", row " << row
                << ") is not in that row";
        }
    });
    ASSERT_EQ(tilesInRow.size(), anchors.size()) << "one anchor per row, no row without tiles";
    for (const auto& [row, n] : tilesInRow)
        if (row + 1 < static_cast<int>(anchors.size())) {
            EXPECT_EQ(n, 3) << "row " << row;
        }
}

// The graph against the game: each way taken in the running game, from a fresh load of its
// scene, lands where the graph says.
class NavigationWalkTest : public testing::GameFixture {
protected:
    /// Runs until the active scene changes, at most `limit` frames; its name.
    std::string landing(const std::string& from, int limit) {
        runUntil([&] { return engine().scenes().activeName() != from; }, limit);
        return engine().scenes().activeName();
    }
    /// The object at `path`, inactive ones included (a launch screen's play button).
    GameObject* objectAt(const std::string& path) {
        for (const auto& o : engine().activeScene()->objects())
            if (o->path() == path) return o.get();
        return nullptr;
    }
};

TEST_F(NavigationWalkTest, EveryWayOfTheGraphIsTheWayTheGameGoes) {
    const Graph g = readGraph();
    // When a launch screen goes on by itself depends on its ad and its dates (tests/launch); its
    // play button, walked here, loads the same next scene. The launch screens come last: their
    // ad controller stays for every scene after them.
    std::vector<const Way*> ways;
    for (const bool start : {false, true})
        for (const Way& w : g.ways)
            if (isStart(w.from, g.build) == start && w.kind != Way::GoesOn) ways.push_back(&w);
    for (const Way* w : ways) {
        SCOPED_TRACE(describe(*w));
        load(w->from);
        // A launch screen may go on in its first frame: its controls are used before it.
        if (!isStart(w->from, g.build)) frame();
        switch (w->kind) {
            case Way::Control: {
                GameObject* o = objectAt(w->object);
                ASSERT_NE(o, nullptr);
                auto* control = o->getComponent<UiControl>();
                ASSERT_NE(control, nullptr);
                control->activate();
                break;
            }
            case Way::GridEntry: {
                auto* grid = find<RecycleGrid>();
                ASSERT_NE(grid, nullptr);
                const int index =
                    static_cast<int>(std::find(g.build.begin(), g.build.end(), w->to) -
                                     g.build.begin()) -
                    2;
                grid->scrollToIndex(index);
                frames(30);
                GameObject* cell = nullptr;
                for (const GridListItem& item : grid->visible())
                    if (item.index == index) cell = item.cell;
                ASSERT_NE(cell, nullptr) << "entry " << index << " not in view";
                auto* button = cell->getComponentInChildren<Button>(true);
                ASSERT_NE(button, nullptr);
                button->activate();
                break;
            }
            case Way::BackKey:
                back();
                break;
            case Way::GoesOn:
                break;
        }
        EXPECT_EQ(landing(w->from, 10), w->to);
    }
}

}  // namespace
}  // namespace rd
