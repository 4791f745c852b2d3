#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <nlohmann/json.hpp>

#include "common/categories.h"
#include "common/scene_catalogue.h"

namespace rd {
namespace {

TEST(CategoryDestination, EveryNumberOfTheTable) {
    struct Case {
        int categoryNo;
        std::optional<SceneTarget> expected;
    };
    const Case cases[] = {
        {0, SceneTarget{{}, 1}},
        {1, SceneTarget{"CategoryPistols", -1}},
        {2, SceneTarget{"CategoryLight", -1}},
        {3, SceneTarget{"CategoryHeavy", -1}},
        {99, SceneTarget{"MainMenu", -1}},
        {100, SceneTarget{"Categories_b", -1}},
        {4, std::nullopt},
        {7, std::nullopt},
        {-1, std::nullopt},
        {101, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(categoryDestination(c.categoryNo), c.expected) << "categoryNo " << c.categoryNo;
}

// The main menu, the hub and the grid load weapons by build index, the lists by name: they agree
// only if the build list holds the main menu's weapons at 2 to 12 in its order.
TEST(BuildList, MainMenuWeaponsSitAtTheirBuildIndices) {
    std::ifstream in(std::string(RANGEDAY_CONTENT_DIR) + "/build.json");
    const auto list = nlohmann::json::parse(in);
    ASSERT_GE(list.size(), 13u);
    for (std::size_t i = 0; i < scenes::kMainMenuWeapons.size(); ++i)
        EXPECT_EQ(list[i + scenes::kFirstWeaponBuildIndex].get<std::string>(), scenes::kMainMenuWeapons[i]);
    std::set<std::string> all;
    for (const auto& n : list) EXPECT_TRUE(all.insert(n.get<std::string>()).second) << "twice: " << n;
    for (auto group : {std::vector<std::string_view>(scenes::kPistols.begin(), scenes::kPistols.end()),
                       std::vector<std::string_view>(scenes::kLightWeapons.begin(), scenes::kLightWeapons.end()),
                       std::vector<std::string_view>(scenes::kHeavyWeapons.begin(), scenes::kHeavyWeapons.end())})
        for (std::string_view n : group) EXPECT_TRUE(all.count(std::string(n))) << n << " missing from the build list";
}

}  // namespace
}  // namespace rd
