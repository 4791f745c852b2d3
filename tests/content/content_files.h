// The content folder as the content checks read it: the build list, scene documents, and where
// a weapon component's back navigation leads by its authored data.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "common/categories.h"

namespace rd::content {

namespace fs = std::filesystem;
using nlohmann::json;

inline const fs::path kContent = RANGEDAY_CONTENT_DIR;

inline json readJson(const fs::path& p) {
    std::ifstream in(p);
    return json::parse(in);
}

inline std::vector<std::string> buildList() {
    return readJson(kContent / "build.json").get<std::vector<std::string>>();
}

inline bool authored(const std::string& scene) {
    return fs::exists(kContent / "scenes" / (scene + ".json"));
}

inline json readScene(const std::string& scene) {
    return readJson(kContent / "scenes" / (scene + ".json"));
}

/// Calls `f` for every component of every object of a scene document, children included, with
/// the object's path ("A/B/C").
inline void eachComponent(const json& scene,
                          const std::function<void(const json& object, const json& component,
                                                   const std::string& path)>& f) {
    std::function<void(const json&, const std::string&)> walk = [&](const json& objects,
                                                                    const std::string& above) {
        for (const json& o : objects) {
            const std::string path = above + o.value("name", "");
            for (const json& c : o.value("components", json::array())) f(o, c, path);
            walk(o.value("children", json::array()), path + "/");
        }
    };
    walk(scene.value("objects", json::array()), "");
}

/// The weapon components a weapon screen is driven by.
inline const std::set<std::string> kWeaponClasses = {"GenericShooter2", "Minigun2", "PistolScript2",
                                                     "RPG", "flamethrower"};

/// Where a weapon component's back navigation leads, as a build-list name; empty when it leads
/// nowhere. The minigun goes by its `previousScene`, the others by their category number.
inline std::string backTarget(const json& weapon, const std::vector<std::string>& build) {
    if (weapon.value("type", "") == "Minigun2") return weapon.value("previousScene", "");
    const auto target = categoryDestination(weapon.value("categoryNo", 0));
    if (!target) return {};
    if (!target->name.empty()) return target->name;
    if (target->buildIndex < 0 || target->buildIndex >= static_cast<int>(build.size())) return {};
    return build[static_cast<std::size_t>(target->buildIndex)];
}

/// Names in one line, for messages.
inline std::string joined(const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names) s += (s.empty() ? "" : ", ") + n;
    return s;
}

}  // namespace rd::content
