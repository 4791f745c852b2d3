/*
 * Reads a clip's tracks and events from JSON and checks each value on the way. The two public
 * readers work alike: they clear the list, let a helper fill one entry at a time, and stop at the
 * first error. Error texts grow from the inside out, as in "track 2: key 3: times must increase",
 * and an empty text means success. The clip's length has to be set first, because times are
 * checked against it. After an error the entries before the bad one remain in the clip.
 */
#include "engine/motion/clip_loader.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "engine/base/quote.h"
#include "platform/animation.h"

namespace rd {

namespace {

// The type test has to come first: get<double> throws on a value that is not a number.
bool finiteNumber(const nlohmann::json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

std::string readTrack(const nlohmann::json& t, float length, AnimationTrack& out) {
    if (!t.is_object()) return "must be an object";
    // Refusing unknown keys turns a misspelt optional key into an error instead of a silent
    // default.
    for (auto it = t.begin(); it != t.end(); ++it)
        if (it.key() != "path" && it.key() != "property" && it.key() != "keys") return "unknown key " + quote(it.key());
    if (t.contains("path")) {
        if (!t["path"].is_string()) return "\"path\" must be a text";
        out.path = t["path"].get<std::string>();
    }
    // contains guards each lookup: on a const object, [] with a missing key is undefined
    // behaviour.
    if (!t.contains("property") || !t["property"].is_string()) return "\"property\" must be one of position, rotation, scale, active";
    const std::string p = t["property"].get<std::string>();
    using P = AnimationTrack::Property;
    // Settled before the keys are read, because it decides what form their values take.
    if (p == "position") out.property = P::Position;
    else if (p == "rotation") out.property = P::Rotation;
    else if (p == "scale") out.property = P::Scale;
    else if (p == "active") out.property = P::Active;
    else return "unknown property " + quote(p) + " (position, rotation, scale or active)";
    if (!t.contains("keys") || !t["keys"].is_array() || t["keys"].empty()) return "\"keys\" must be a list of [time, value]";
    for (std::size_t i = 0; i < t["keys"].size(); ++i) {
        const nlohmann::json& k = t["keys"][i];
        const std::string at = "key " + std::to_string(i + 1) + ": ";
        if (!k.is_array() || k.size() != 2 || !finiteNumber(k[0])) return at + "must be [time, value]";
        AnimationKey key;
        // Compared as a float, like the length. As a double, 0.7 would lie just past a length of
        // 0.7f and a key on the clip's last moment would be refused.
        key.time = k[0].get<float>();
        if (key.time < 0.0f || key.time > length)
            return at + "time " + k[0].dump() + " lies outside the clip (0 to " + nlohmann::json(length).dump() + " s)";
        // Strictly increasing, since AnimationTrack::sample searches the keys by time and divides
        // by the gap between neighbours. Negating > refuses equal times too.
        if (!out.keys.empty() && !(key.time > out.keys.back().time)) return at + "times must increase";
        const nlohmann::json& v = k[1];
        // Active uses x alone and is stored as exactly 0 or 1: a number above 0.5, such as 0.7,
        // becomes 1.
        if (out.property == P::Active) {
            if (v.is_boolean()) key.value.x = v.get<bool>() ? 1.0f : 0.0f;
            else if (finiteNumber(v)) key.value.x = v.get<float>() > 0.5f ? 1.0f : 0.0f;
            else return at + "an active value is true, false, 1 or 0";
        } else {
            if (!v.is_array() || v.size() != 3 || !finiteNumber(v[0]) || !finiteNumber(v[1]) || !finiteNumber(v[2]))
                return at + "the value must be a list of three numbers";
            key.value = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
            // Animation divides by the applied factor to take a pose off again, so a zero key
            // could not be undone.
            if (out.property == P::Scale && (key.value.x == 0.0f || key.value.y == 0.0f || key.value.z == 0.0f))
                return at + "a scale must not be zero";
        }
        out.keys.push_back(key);
    }
    return {};
}

std::string readEvent(const nlohmann::json& e, const AnimationClip& clip,
                      const std::function<AudioClip*(const std::string&)>& soundNamed,
                      AnimationEvent& out) {
    if (!e.is_object()) return "must be an object";
    for (auto it = e.begin(); it != e.end(); ++it)
        if (it.key() != "time" && it.key() != "sound" && it.key() != "at" && it.key() != "volume")
            return "unknown key " + quote(it.key());
    if (!e.contains("time") || !finiteNumber(e["time"]))
        return "\"time\" must be a number of seconds";
    out.time = e["time"].get<float>();
    if (out.time < 0.0f || out.time > clip.length)
        return "time " + e["time"].dump() + " lies outside the clip (0 to " +
               nlohmann::json(clip.length).dump() + " s)";
    // Equal times pass here, unlike for keys: events are played one by one and their gaps are not
    // divided by.
    if (!clip.events.empty() && out.time < clip.events.back().time)
        return "times must not decrease";
    if (!e.contains("sound") || !e["sound"].is_string()) return "\"sound\" must be a sound's name";
    out.sound = soundNamed(e["sound"].get<std::string>());
    // A loaded event therefore has a sound, and playback need not test for null.
    if (!out.sound) return "no sound named " + quote(e["sound"].get<std::string>());
    if (e.contains("at")) {
        if (!e["at"].is_string()) return "\"at\" must be a text";
        out.path = e["at"].get<std::string>();
    }
    if (e.contains("volume")) {
        if (!finiteNumber(e["volume"]) || e["volume"].get<double>() < 0.0 ||
            e["volume"].get<double>() > 4.0)
            return "\"volume\" must be a number from 0 to 4";
        // Left out, the volume keeps the default the event was built with.
        out.volume = e["volume"].get<float>();
    }
    return {};
}

}  // namespace

std::string readClipEvents(const nlohmann::json& events, AnimationClip& clip,
                           const std::function<AudioClip*(const std::string&)>& soundNamed) {
    if (!events.is_array()) return "\"events\" must be a list";
    // Clearing first makes a second read replace the events instead of adding to them.
    clip.events.clear();
    for (std::size_t i = 0; i < events.size(); ++i) {
        AnimationEvent event;
        if (std::string e = readEvent(events[i], clip, soundNamed, event); !e.empty())
            return "event " + std::to_string(i + 1) + ": " + e;
        // Added only once it has passed, and before the next is read: readEvent checks the time
        // order against the last event in the clip.
        clip.events.push_back(std::move(event));
    }
    return {};
}

std::string readClipTracks(const nlohmann::json& tracks, AnimationClip& clip) {
    if (!tracks.is_array()) return "\"tracks\" must be a list";
    clip.tracks.clear();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // A fresh track each turn: readTrack appends to its keys and checks their order against
        // those already there.
        AnimationTrack track;
        if (std::string e = readTrack(tracks[i], clip.length, track); !e.empty())
            return "track " + std::to_string(i + 1) + ": " + e;
        clip.tracks.push_back(std::move(track));
    }
    return {};
}

}  // namespace rd
