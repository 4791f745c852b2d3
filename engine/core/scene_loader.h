// Reading authored scenes (JSON) into objects, components and assets.
//
// A scene file:
//   {
//     "sounds":    { "ak_shot": { "length": 0.35, "synth": "gunshot", "params": {...} } },
//     "clips":     { "ak_fire": { "length": 0.1 } },
//     "templates": { "Shell": { <object> } },
//     "objects":   [ <object>, ... ]
//   }
//   <object> = { "name": "AK47", "tag": "Player", "active": true,
//                "position": [x, y, z], "rotation": [x, y, z] (Euler degrees), "scale": [x, y, z],
//                "components": [ { "type": "GenericShooter2", "enabled": true,
//                                  "clipSize": 30, "fireSound": "ak_shot", "muzzle": "Muzzle" } ],
//                "children": [ <object>, ... ] }
// Fields are set by their declared names; a field the file leaves out keeps the component's
// default. References name objects (by unique name or "A/B" path), sounds, clips and templates;
// a component reference names the object that carries a component of the field's class.
// Controls' calls are written { "target": "AK47", "call": "GenericShooter2.SlowMoToggle" }.
//
// Numbers must be finite and within the float range wherever they are written; a number field
// whose description gives a range (FieldRange) takes only values in it, so a slow-motion speed
// of 0 or a negative clip size is refused like a wrong type.
//
// Limits, so that no file can exhaust the stack, however it is nested:
//   - objects nest at most kMaxObjectDepth deep (a root object is depth 1), templates included;
//   - brackets ([ and {) nest at most kMaxJsonDepth deep anywhere in the file.
//
// Anything wrong (syntax, unknown class or field, wrong type, a number out of range, a dangling
// reference, nesting too deep) refuses the whole file with one message naming the file, the
// object, the component and the field; nothing of a refused file is loaded. Text from the file
// is quoted in messages with its control bytes escaped, so a message stays one line.
//
// Loading takes time linear in the size of the file: references are looked up by name and path
// in an index built as the objects are.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace rd {

inline constexpr int kMaxObjectDepth = 100;
inline constexpr int kMaxJsonDepth = 512;

class Engine;
class Scene;
class Template;
class GameObject;

/// Reads a scene from the JSON `text`; `source` (a file name) heads every message. Returns
/// null with `error` set when the text is refused. The text needs no file: Engine::loadFromText
/// loads one from memory and makes it the active scene.
std::unique_ptr<Scene> readScene(Engine& engine, const std::string& name, int buildIndex,
                                 const std::string& text, const std::string& source,
                                 std::string& error);

/// A scene's JSON text parsed ahead of building it, or why it is refused.
struct ParsedScene;
std::shared_ptr<ParsedScene> parseScene(const std::string& text, const std::string& source);
/// As above, from text parsed ahead (used up: build it once).
std::unique_ptr<Scene> readScene(Engine& engine, const std::string& name, int buildIndex, ParsedScene& parsed,
                                 const std::string& source, std::string& error);

/// Builds a copy of a template into `into` below `parent`; fields are set, no lifecycle has run.
GameObject* buildFromTemplate(Engine& engine, Template& tmpl, Scene& into, GameObject* parent);

/// Reads a sound library ({ "name": { "length": ..., "synth": ... }, ... }) into `into`.
bool readSoundLibrary(const std::string& text, const std::string& source, Scene& into,
                      std::string& error);

}  // namespace rd
