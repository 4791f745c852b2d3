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
// Anything wrong (syntax, unknown class or field, wrong type, dangling reference) refuses the
// whole file with one message naming the file, the object, the component and the field.
#pragma once

#include <memory>
#include <string>

namespace rd {

class Engine;
class Scene;
class Template;
class GameObject;

std::unique_ptr<Scene> readScene(Engine& engine, const std::string& name, int buildIndex,
                                 const std::string& text, const std::string& source,
                                 std::string& error);

/// Builds a copy of a template into `into` below `parent`; fields are set, no lifecycle has run.
GameObject* buildFromTemplate(Engine& engine, Template& tmpl, Scene& into, GameObject* parent);

/// Reads a sound library ({ "name": { "length": ..., "synth": ... }, ... }) into `into`.
bool readSoundLibrary(const std::string& text, const std::string& source, Scene& into,
                      std::string& error);

}  // namespace rd
