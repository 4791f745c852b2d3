// Reading an animation clip's tracks from its authored description:
//   "tracks": [ { "path": "Model/Bolt", "property": "position",
//                 "keys": [ [0, [0, 0, 0]], [0.03, [0, 0, -0.08]], [0.08, [0, 0, 0]] ] },
//               { "path": "Model/Magazine", "property": "active", "keys": [ [0, 1], [0.4, 0] ] } ]
// A key is [time in seconds, value]: three numbers for position (world units), rotation (Euler
// degrees) and scale (factors, none zero); a number or a boolean for active. Keys run in
// increasing time within the clip's length.
//
// Its sounds, timed by its own moments:
//   "events": [ { "time": 0.5, "sound": "shotgun_pump_back", "at": "Model/Pump", "volume": 0.9 } ]
// "time" in seconds within the clip's length, in time order (two may share one); "sound" a sound
// of the scene or of the shared library; "at" (optional) the part it is heard from; "volume"
// (optional, 0 to 4, default 1) its share of the source's volume.
#pragma once

#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace rd {

struct AnimationClip;
struct AudioClip;

/// Reads `tracks` into `clip` (whose length is already read). Returns an error text naming the
/// track and key, empty on success.
std::string readClipTracks(const nlohmann::json& tracks, AnimationClip& clip);

/// Reads `events` into `clip` (whose length is already read); `soundNamed` finds a sound by
/// name, null for none. Returns an error text naming the event, empty on success.
std::string readClipEvents(const nlohmann::json& events, AnimationClip& clip,
                           const std::function<AudioClip*(const std::string&)>& soundNamed);

}  // namespace rd
