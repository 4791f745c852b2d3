// Reading an animation clip's tracks from its authored description:
//   "tracks": [ { "path": "Model/Bolt", "property": "position",
//                 "keys": [ [0, [0, 0, 0]], [0.03, [0, 0, -0.08]], [0.08, [0, 0, 0]] ] },
//               { "path": "Model/Magazine", "property": "active", "keys": [ [0, 1], [0.4, 0] ] } ]
// A key is [time in seconds, value]: three numbers for position (world units), rotation (Euler
// degrees) and scale (factors, none zero); a number or a boolean for active. Keys run in
// increasing time within the clip's length.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace rd {

struct AnimationClip;

/// Reads `tracks` into `clip` (whose length is already read). Returns an error text naming the
/// track and key, empty on success.
std::string readClipTracks(const nlohmann::json& tracks, AnimationClip& clip);

}  // namespace rd
