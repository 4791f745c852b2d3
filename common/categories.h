// Category numbers: where a weapon screen's back navigation leads.
#pragma once

#include <optional>
#include <string>

namespace rd {

/// A scene to load, by name or (when `name` is empty) by build index.
struct SceneTarget {
    std::string name;
    int buildIndex = -1;

    bool operator==(const SceneTarget&) const = default;
};

/// 0 the scene at build index 1, 1 "CategoryPistols", 2 "CategoryLight", 3 "CategoryHeavy",
/// 99 "MainMenu", 100 "Categories_b"; any other number leads nowhere.
std::optional<SceneTarget> categoryDestination(int categoryNo);

}  // namespace rd
