/*
 * Turns a weapon scene's JSON into the line of text for that weapon's tile. showWeaponFacts takes
 * a tile's sprite as the scene name, readWeaponFacts parses the scene and draws on findWeapon and
 * cadence, and factsLine joins the parts that have a value. Nothing is kept between calls.
 */
#include "menus/WeaponFacts.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "platform/scenes.h"
#include "platform/ui.h"

namespace rd {

namespace {
using json = nlohmann::json;

// The weapon components a tile describes; a pistol's and a launcher's shots come a tap at a time.
struct WeaponKind {
    std::string_view type;
    bool perTap;
};
constexpr WeaponKind kKinds[] = {
    {"GenericShooter2", false}, {"Minigun2", false}, {"PistolScript2", true}, {"RPG", true}};

// The weapon screens run at 60 frames per second, and a shot waits for the first whole frame
// after its fire clip has played.
constexpr double kFramesPerSecond = 60.0;

// Walks the tree depth first, an object's components before its children, and returns the first
// component of a known type with a numeric clipSize. The result points into the parsed document
// and lives no longer than it. perTap is written only on success.
const json* findWeapon(const json& objects, bool& perTap) {
    if (!objects.is_array()) return nullptr;
    for (const json& o : objects) {
        if (!o.is_object()) continue;
        if (const auto cs = o.find("components"); cs != o.end() && cs->is_array())
            for (const json& c : *cs) {
                if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) continue;
                const std::string& type = c["type"].get_ref<const std::string&>();
                for (const WeaponKind& k : kKinds)
                    if (type == k.type && c.contains("clipSize") && c["clipSize"].is_number()) {
                        perTap = k.perTap;
                        return &c;
                    }
            }
        if (const auto ch = o.find("children"); ch != o.end())
            if (const json* w = findWeapon(*ch, perTap)) return w;
    }
    return nullptr;
}

/// Shots a minute of a weapon that fires as long as it is held: one per fire clip.
int cadence(const json& doc, const json& weapon) {
    if (!weapon.contains("fireAnim") || !weapon["fireAnim"].is_string() ||
        !weapon.contains("fireAnimSpeed") || !weapon["fireAnimSpeed"].is_number() ||
        !doc.contains("clips") || !doc["clips"].is_object())
        return 0;
    const json& clips = doc["clips"];
    const auto clip = clips.find(weapon["fireAnim"].get<std::string>());
    if (clip == clips.end() || !clip->is_object() || !clip->contains("length") ||
        !(*clip)["length"].is_number())
        return 0;
    const double speed = weapon["fireAnimSpeed"].get<double>();
    const double length = (*clip)["length"].get<double>();
    if (!(speed > 0.0) || !(length > 0.0)) return 0;
    // A 0.1 s clip at speed 1 takes 6 frames, which gives 3600 / 6 = 600 rounds a minute. The 1e-6
    // keeps rounding noise such as 6.0000001 from costing a seventh frame; the minimum of one
    // frame caps the result at 3600.
    const double frames = std::max(1.0, std::ceil(length / speed * kFramesPerSecond - 1e-6));
    return static_cast<int>(std::lround(60.0 * kFramesPerSecond / frames));
}
}  // namespace

bool readWeaponFacts(std::string_view text, WeaponFacts& facts, std::string& error) {
    // The last argument turns parse exceptions off: bad text gives a value that is no object and
    // ends in the error below.
    const json doc = json::parse(text.begin(), text.end(), nullptr, false);
    if (!doc.is_object()) {
        error = "not a scene";
        return false;
    }
    bool perTap = false;
    const json* weapon = doc.contains("objects") ? findWeapon(doc["objects"], perTap) : nullptr;
    if (!weapon) {
        error = "no weapon with a clip size";
        return false;
    }
    // Cleared only now, so a failed read leaves the caller's facts as they were.
    facts = {};
    if (doc.contains("calibre") && doc["calibre"].is_string())
        facts.calibre = doc["calibre"].get<std::string>();
    facts.rounds = static_cast<int>((*weapon)["clipSize"].get<double>());
    facts.perTap = perTap;
    facts.roundsPerMinute = perTap ? 0 : cadence(doc, *weapon);
    return true;
}

bool readWeaponFacts(const Scenes& scenes, std::string_view name, WeaponFacts& facts,
                     std::string& error) {
    std::string text;
    return scenes.sceneText(name, text, error) && readWeaponFacts(text, facts, error);
}

void showWeaponFacts(const Scenes& scenes, const std::vector<Button*>& tiles) {
    for (Button* b : tiles) {
        // Fresh for each tile, so no tile shows another's values; a failed read leaves the tile's
        // detail untouched.
        WeaponFacts facts;
        std::string error;
        if (b && !b->sprite.empty() && readWeaponFacts(scenes, b->sprite, facts, error))
            b->detail = factsLine(facts);
    }
}

std::string factsLine(const WeaponFacts& f) {
    std::string line = f.calibre;
    const auto part = [&line](const std::string& s) {
        if (!line.empty()) line += " \xC2\xB7 ";
        line += s;
    };
    if (f.rounds > 0) part(std::to_string(f.rounds) + (f.rounds == 1 ? " round" : " rounds"));
    // A pistol with 12 rounds reads "12 rounds" and "semi-auto", a launcher with one "1 round" and
    // "single shot".
    if (f.roundsPerMinute > 0)
        part(std::to_string(f.roundsPerMinute) + " rpm");
    else if (f.perTap)
        part(f.rounds == 1 ? "single shot" : "semi-auto");
    return line;
}

}  // namespace rd
