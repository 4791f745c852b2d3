// The scene catalogue: names the game loads scenes by.
//
// The three ways of loading weapons (by name from the lists, by build index from the main menu,
// the hub and the grid) agree only when the weapon scenes start at build index 2 in one shared
// order; content/build.json holds that order.
#pragma once

#include <array>
#include <string_view>

namespace rd::scenes {

inline constexpr std::string_view kCategoriesB = "Categories_b";
inline constexpr std::string_view kCategories = "Categories";
inline constexpr std::string_view kCategoryPistols = "CategoryPistols";
inline constexpr std::string_view kCategoryLight = "CategoryLight";
inline constexpr std::string_view kCategoryHeavy = "CategoryHeavy";
inline constexpr std::string_view kMainMenu = "MainMenu";

inline constexpr std::array<std::string_view, 4> kPistols = {"9MMwArms", "Revolver", "40Cal", "pistolMark23"};
inline constexpr std::array<std::string_view, 9> kLightWeapons = {
    "AK47", "CQ16", "PDR", "SMG", "Sniper", "SCRifle", "M64C", "Carbine", "Commando"};
inline constexpr std::array<std::string_view, 5> kHeavyWeapons = {"HMG", "Minigun", "Thumper", "12GaugeSG", "ShotGun"};

/// Build indices 2 to 12: the eleven weapons of the main menu, in its order.
inline constexpr std::array<std::string_view, 11> kMainMenuWeapons = {
    "9MMwArms", "CQ16", "ShotGun", "SMG", "HMG", "Minigun", "M64C", "Sniper", "Revolver", "AK47", "PDR"};
inline constexpr int kFirstWeaponBuildIndex = 2;
inline constexpr int kLaunchBuildIndex = 0;

}  // namespace rd::scenes
