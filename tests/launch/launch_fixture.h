// A fixture for the launch screens: the real launch scenes of the content folder on a phone whose
// clock the test sets, with the simulated ad network told how to answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ads/AdController2.h"
#include "launch/LaunchClock.h"
#include "platform/scenes.h"
#include "support/game_fixture.h"

namespace rd::testing {

inline constexpr std::int64_t kDay = 86400;
/// 1 January 2026, 12:00 on the phone's clock: after every start date of the launch screens.
inline constexpr std::int64_t kAfterDates = kLaunchAdStartDate + 900 * kDay + 12 * 3600;

class LaunchFixture : public GameFixture {
protected:
    /// Loads `scene` (nothing runs yet): set fields or settings now, then call frame().
    void prepare(const std::string& scene, std::int64_t clock = kAfterDates) {
        engine().app().setLocalClockStart(clock);
        load(scene);
    }
    void network(AdBehaviour::Answer answer, double latency = 1.0) {
        engine().ads().setBehaviour(AdBehaviour{answer, latency, {}});
    }
    AdController2* ctrl() const { return AdController2::instance; }
    std::string active() { return engine().scenes().activeName(); }
    GameObject* object(const std::string& name) { return engine().find(name); }
    bool playButtonShown() {
        GameObject* o = object("PlayButton");
        return o && o->activeSelf();
    }
    bool loadingShown() {
        GameObject* o = object("LoadingCircle");
        return o && o->activeSelf();
    }
    /// Runs frames up to and including the one at real time `seconds`.
    void runTo(double seconds) {
        while (nextFrameTime() <= seconds + 1e-9) frame();
    }
    /// Real times of the scene loads asked for.
    std::vector<double> sceneLoads(const std::string& name) const {
        std::vector<double> out;
        for (const auto& e : events("scene", {{"name", name}})) out.push_back(e["rt"].get<double>());
        return out;
    }
    /// Time() of the launch variants at the phone's clock `clock` (the tests keep it in UTC).
    static int launchSeconds(std::int64_t clock) { return static_cast<int>(clock - 8 * 3600); }
    std::size_t logged(const std::string& text) const { return count("log", {{"text", text}}); }
};

}  // namespace rd::testing
