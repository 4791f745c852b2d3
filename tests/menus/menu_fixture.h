// Fixture for the menu screens: the real menu scenes, with helpers that read what a screen
// loaded and where its scroll view's content sits.
#pragma once

#include <string>

#include "engine/core/scene.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "support/game_fixture.h"

namespace rd::testing {

class MenuFixture : public GameFixture {
protected:
    std::string active() { return engine().scenes().activeName(); }
    int scrollPos() { return engine().settings().getInt("ScrollPos", -1); }
    void setScrollPos(int v) { engine().settings().setInt("ScrollPos", v); }
    /// Background loads asked for, as build indices in order.
    std::vector<int> asyncLoads() const {
        std::vector<int> out;
        for (const auto& e : events("scene", {{"mode", "async"}}))
            out.push_back(e["index"].get<int>());
        return out;
    }
    std::size_t clicks() const { return count("sound", {{"op", "oneshot"}, {"clip", "click"}}); }
    Vec3 content() { return engine().find("ScrollView/Content")->transform().localPosition(); }
    Vec3 local(const std::string& path) { return engine().find(path)->transform().localPosition(); }
    /// Whether the object at `path` (inactive ones included, which find() skips) is active itself.
    bool shown(const std::string& path) {
        for (const auto& o : engine().activeScene()->objects())
            if (o->path() == path) return o->activeSelf();
        ADD_FAILURE() << "no object " << path;
        return false;
    }
};

}  // namespace rd::testing
