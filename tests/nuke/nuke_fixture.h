// A fixture for the nuke screen: the game fixture with a small nuke scene of its own (four
// one-box models, the blast, both walls, the ground churn, a wind zone, the button with its
// tween, the slow-motion toggle and the back button), loaded under "NukeTest". Build index 1 of
// the real content is where the back control leads.
#pragma once

#include <string>

#include "engine/core/engine.h"
#include "nuke/myNukeScript.h"
#include "support/game_fixture.h"

namespace rd::testing {

// Builds the scene as JSON and loads it late, so that each test can change the screen component's
// fields before any object exists. loadNuke patches a new copy of that JSON, loads it and keeps a
// pointer to the script it finds. screen() depends on that pointer, so loadNuke has to run first.
// After that, runToGameTime steps frames, and timesOf and realTimesOf read times back from the
// trace that the base fixture captures.
inline nlohmann::json nukeSceneJson() {
    // Objects refer to each other by name, so a rename has to be made at both ends: the buttons'
    // "target" is "Screen", and the screen's prefab fields hold template keys. The script must
    // stay the first component of "Screen", because loadNuke patches index 0.
    return nlohmann::json::parse(R"({
      "sounds": {
        "boom": { "length": 6 }, "alarm": { "length": 4 }, "wind": { "length": 8 },
        "boom_loop": { "length": 3 }, "nuke_click": { "length": 0.05 }
      },
      "templates": {
        "House": { "name": "House", "components": [ { "type": "Destructible", "size": [6, 4, 6], "cells": [2, 2, 2] } ] },
        "Car": { "name": "Car", "components": [ { "type": "Destructible", "size": [2, 1.5, 4], "cells": [2, 1, 2] } ] },
        "Tower": { "name": "Tower", "components": [ { "type": "Destructible", "size": [3, 12, 3], "cells": [1, 4, 1] } ] },
        "Trees": { "name": "Trees", "components": [ { "type": "Destructible", "size": [12, 6, 2], "cells": [4, 2, 1] } ] },
        "Blast": { "name": "Blast" },
        "Churn": { "name": "Churn", "components": [ { "type": "DestroyAfterNuke" } ] },
        "DustWall": { "name": "DustWall", "components": [
            { "type": "RigidBody", "mass": 0.094, "useGravity": false },
            { "type": "DustWall" }, { "type": "Lifetime", "seconds": 26 } ],
          "children": [ { "name": "Dust", "components": [ { "type": "ParticleSystem", "emissionRate": 0 } ] } ] },
        "ShockWall": { "name": "ShockWall", "components": [
            { "type": "RigidBody", "mass": 0.09, "useGravity": false },
            { "type": "ShockWall" }, { "type": "Lifetime", "seconds": 26 } ] }
      },
      "objects": [
        { "name": "Player", "tag": "Player", "position": [0, 2, 0],
          "components": [ { "type": "Camera" }, { "type": "CameraShake" } ] },
        { "name": "Debris", "components": [ { "type": "DestructionManager" } ] },
        { "name": "Wind", "active": false, "components": [ { "type": "WindZone", "strength": 3 } ] },
        { "name": "NukeAudio", "components": [ { "type": "AudioSource" } ] },
        { "name": "Screen", "components": [ {
            "type": "myNukeScript",
            "prefab1": "House", "prefab2": "Car", "prefab3": "Tower", "prefab4": "Trees",
            "prefabPos1": [0, 0, 60], "prefabPos2": [2, 0, 40], "prefabPos3": [-5, 0, 90], "prefabPos4": [0, 0, 70],
            "prefabRotation2": [0, 30, 0],
            "nukePrefab": "Blast", "shockWallPrefab": "ShockWall", "dustWallPrefab": "DustWall",
            "groundChurnPrefab": "Churn", "movingCloudPos": [0, 0, 1200],
            "windZone": "Wind",
            "nuclearAlarm": "alarm", "nuclearExplosion": "boom", "windSound": "wind", "boomLoop": "boom_loop",
            "myAS": "NukeAudio", "clickSound": "nuke_click",
            "theNukeButton": "NukeButton", "bannerBG": "BannerBG" } ] },
        { "name": "NukeButton", "components": [
            { "type": "Button", "label": "NUKE", "x": 0.3, "y": 0.7, "w": 0.4, "h": 0.1,
              "onClick": [ { "target": "Screen", "call": "myNukeScript.NukeButtonPressed" } ] },
            { "type": "Tween", "id": "nukeButtonTween", "kind": "moveY", "to": 1.2, "duration": 0.5 } ] },
        { "name": "SlowMoToggle", "components": [ { "type": "Toggle", "label": "Slow motion",
            "x": 0.55, "y": 0.85, "w": 0.4, "h": 0.06,
            "onValueChanged": [ { "target": "Screen", "call": "myNukeScript.SetTimeScale" } ] } ] },
        { "name": "BackButton", "components": [ { "type": "Button", "label": "Back",
            "x": 0.05, "y": 0.85, "w": 0.4, "h": 0.06,
            "onClick": [ { "target": "Screen", "call": "myNukeScript.GoToPreviousScreen" } ] } ] },
        { "name": "BannerBG", "components": [ { "type": "Image", "x": 0, "y": 0.93, "w": 1, "h": 0.07 } ] }
      ]
    })");
}

// Loading does not clear the trace, so after a second loadNuke the time lists still include the
// first run's events unless clearTrace is called between them. runToGameTime has no frame limit
// and needs game time to keep advancing. Its 1e-9 absorbs rounding: at 0.4999999999 a target of
// 0.5 counts as reached, which saves an extra frame.
class NukeFixture : public GameFixture {
protected:
    /// Loads the test scene with `overrides` merged into the screen's component.
    void loadNuke(const nlohmann::json& overrides = nlohmann::json::object()) {
        // The overrides follow JSON merge patch rules: a null removes the field, and an array
        // replaces the old one whole, so a new "prefabPos1" needs all three numbers.
        nlohmann::json scene = nukeSceneJson();
        for (auto& o : scene["objects"])
            if (o["name"] == "Screen") o["components"][0].merge_patch(overrides);
        // A fatal assertion returns only from the function it stands in, so without this wrapper a
        // failed load would carry on to the lookup below. loadText appends an unlisted name at the
        // end of the build list, which leaves the existing indices as they were.
        ASSERT_NO_FATAL_FAILURE(loadText("NukeTest", scene.dump()));
        // Looked up again on every load, since a pointer from an earlier scene must not be reused.
        screen_ = find<myNukeScript>();
        ASSERT_NE(screen_, nullptr);
    }
    // Dereferences without a check, so it is valid only once loadNuke has succeeded.
    myNukeScript& screen() { return *screen_; }

    /// Runs frames until game time reaches `seconds` (scaled).
    void runToGameTime(double seconds) {
        while (engine().time().gameSeconds() + 1e-9 < seconds) frame();
    }
    /// Game time of each event of a kind matching `match`, in order.
    std::vector<double> timesOf(const std::string& ev, const nlohmann::json& match = nlohmann::json::object()) const {
        std::vector<double> out;
        // Every matching event must carry a numeric "t"; an empty `match` accepts all events of
        // the kind.
        for (const auto& e : events(ev, match)) out.push_back(e["t"].get<double>());
        // Empty when nothing matched, so check the size before indexing.
        return out;
    }
    std::vector<double> realTimesOf(const std::string& ev, const nlohmann::json& match = nlohmann::json::object()) const {
        std::vector<double> out;
        // Visits the same events in the same order as timesOf, so for equal arguments the two
        // lists pair up index by index.
        for (const auto& e : events(ev, match)) out.push_back(e["rt"].get<double>());
        return out;
    }

private:
    // Borrowed from the engine and not deleted here; null until loadNuke finds the script.
    myNukeScript* screen_ = nullptr;
};

}  // namespace rd::testing
