// What a weapon's tile on the menus says of it: its calibre, its rounds and its rate of fire, read
// from the weapon's own scene (its component's clip size and fire clip, and the scene's
// "calibre"), so that nothing is typed twice.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rd {

class Button;
class Scenes;

struct WeaponFacts {
    std::string calibre;      // empty: the scene names none
    int rounds = 0;           // the magazine, belt or tube: the component's clip size
    int roundsPerMinute = 0;  // 0: a shot per tap (or per launch), no cadence of its own
    bool perTap = false;      // a pistol or a launcher: fired a shot at a time
};

/// The facts of the weapon scene `text` (its authored JSON). False with `error` when the scene
/// carries no weapon with a clip size.
bool readWeaponFacts(std::string_view text, WeaponFacts& facts, std::string& error);
/// The same, for the scene `name` of the build.
bool readWeaponFacts(const Scenes& scenes, std::string_view name, WeaponFacts& facts,
                     std::string& error);

/// Gives each weapon's tile among `tiles` (a button whose picture names a weapon scene) its
/// facts line; a weapon whose scene is not authored yet shows its name alone.
void showWeaponFacts(const Scenes& scenes, const std::vector<Button*>& tiles);

/// One line: "7.62x39 mm · 30 rounds · 600 rpm" (the parts a scene does not give left out).
std::string factsLine(const WeaponFacts& facts);

}  // namespace rd
