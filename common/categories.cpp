/*
 * Maps a category number to the scene that back navigation loads, with one stateless switch.
 */
#include "common/categories.h"

#include "common/scene_catalogue.h"

namespace rd {

std::optional<SceneTarget> categoryDestination(int categoryNo) {
    switch (categoryNo) {
        // The only target given by build index: its name is empty, while the others carry a name
        // and -1.
        case 0: return SceneTarget{{}, 1};
        case 1: return SceneTarget{std::string(scenes::kCategoryPistols), -1};
        case 2: return SceneTarget{std::string(scenes::kCategoryLight), -1};
        case 3: return SceneTarget{std::string(scenes::kCategoryHeavy), -1};
        case 99: return SceneTarget{std::string(scenes::kMainMenu), -1};
        case 100: return SceneTarget{std::string(scenes::kCategoriesB), -1};
        default: return std::nullopt;
    }
}

}  // namespace rd
