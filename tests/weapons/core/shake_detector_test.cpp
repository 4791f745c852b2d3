// ShakeDetector: which weapon a shake reloads, the real-time interval between accepted shakes,
// and the weapon scenes that rely on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/game_fixture.h"
#include "weapons/core/GenericShooter2.h"
#include "weapons/core/ShakeDetector.h"

namespace rd {
namespace {

using json = nlohmann::json;

// The five weapon classes, in the detector's order of preference, with the detector field that
// refers to each. The weapons sit disabled in the test scene: only their reload request runs,
// and every one of them answers it by disabling its slow-motion toggle.
struct Weapon {
    const char* object;
    const char* type;
    const char* field;
};
constexpr Weapon kWeapons[] = {
    {"Pistol", "PistolScript2", "PistolScript2"},
    {"Flame", "flamethrower", "flamethrowerScript"},
    {"Rpg", "RPG", "RpgScript"},
    {"Minigun", "Minigun2", "minigunScript"},
    {"Rifle", "GenericShooter2", "genericShooterScript"},
};

class ShakeDetectorTest : public testing::GameFixture {
protected:
    /// A scene with all five weapons and a detector that refers to those named in `refs`.
    void loadWith(const std::vector<std::string>& refs, float threshold = 2.5f, float interval = 1.0f) {
        json detector = {{"type", "ShakeDetector"}, {"ShakeDetectionThreshold", threshold}, {"MinShakeInterval", interval}};
        json objects = json::array();
        for (const Weapon& w : kWeapons) {
            const std::string toggle = std::string(w.object) + "SlowMo";
            objects.push_back({{"name", toggle}, {"components", {{{"type", "Toggle"}}}}});
            objects.push_back({{"name", w.object},
                               {"components", {{{"type", w.type}, {"enabled", false}, {"slowMoBtn_v2", toggle}}}}});
            for (const std::string& r : refs)
                if (r == w.object) detector[w.field] = w.object;
        }
        objects.push_back({{"name", "Detector"}, {"components", {detector}}});
        ASSERT_NO_FATAL_FAILURE(loadText("ShakeTest", json{{"objects", objects}}.dump()));
        det = find<ShakeDetector>();
        ASSERT_NE(det, nullptr);
    }

    Toggle& slowMo(const std::string& weapon) { return *engine().find(weapon + "SlowMo")->getComponent<Toggle>(); }

    /// Which weapons were asked to reload since the last call (and makes them askable again).
    std::vector<std::string> asked() {
        std::vector<std::string> out;
        for (const Weapon& w : kWeapons) {
            if (!slowMo(w.object).interactable) out.push_back(w.object);
            slowMo(w.object).setInteractable(true);
        }
        return out;
    }

    ShakeDetector* det = nullptr;
};

TEST_F(ShakeDetectorTest, OnlyTheFirstSetReferenceInOrderOfPreferenceIsReloaded) {
    struct Case {
        std::vector<std::string> refs;
        const char* reloaded;
    };
    const Case cases[] = {
        {{"Rifle", "Pistol"}, "Pistol"},
        {{"Rifle", "Minigun", "Rpg", "Flame"}, "Flame"},
        {{"Minigun", "Rpg"}, "Rpg"},
        {{"Rifle", "Minigun"}, "Minigun"},
        {{"Rifle"}, "Rifle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reloaded);
        loadWith(c.refs);
        frames(70);  // past the first interval
        EXPECT_TRUE(asked().empty()) << "the phone at rest (1 g) is no shake";
        shake(3.0f);
        frame();
        EXPECT_EQ(asked(), std::vector<std::string>{c.reloaded});
    }
}

TEST_F(ShakeDetectorTest, AShakeWithNothingSetStillStartsAnInterval) {
    loadWith({});
    frames(90);  // 1.5 s
    shake(3.0f);
    frame();
    EXPECT_NEAR(det->timeSinceLastShake, 1.5f, 0.02f);

    det->genericShooterScript = find<GenericShooter2>();
    frames(29);  // 2.0 s: within the interval the first shake began
    shake(3.0f);
    frame();
    EXPECT_TRUE(asked().empty());
    frames(35);  // 2.6 s
    shake(3.0f);
    frame();
    EXPECT_EQ(asked(), std::vector<std::string>{"Rifle"});
}

class ShakeIntervalTest : public ShakeDetectorTest, public ::testing::WithParamInterface<float> {};

TEST_P(ShakeIntervalTest, ThresholdZeroAsksOncePerIntervalOfRealTime) {
    loadWith({"Rifle"}, 0.0f, 1.0f);
    engine().time().setTimeScale(GetParam());
    std::vector<double> when;
    while (engine().time().realSeconds() < 3.5) {
        frame();
        if (!asked().empty()) when.push_back(engine().time().realSeconds());
    }
    // The interval counts from real time 0, so the first request comes a second in.
    ASSERT_EQ(when.size(), 3u);
    for (std::size_t i = 0; i < when.size(); ++i) EXPECT_NEAR(when[i], 1.0 + static_cast<double>(i), 0.02);
}

INSTANTIATE_TEST_SUITE_P(TimeScales, ShakeIntervalTest, ::testing::Values(1.0f, 0.25f),
                         [](const auto& info) { return info.param == 1.0f ? "NormalSpeed" : "SlowMotion"; });

// The weapons without a shake test of their own reload on a shake in their own scenes.
TEST_F(ShakeDetectorTest, ShakingReloadsThePistolTheRocketLauncherAndTheFlamethrower) {
    const std::pair<const char*, const char*> scenes[] = {
        {"9MMwArms", "9mm_reload"}, {"Thumper", "rpg_reload"}, {"Flamethrower", "flame_reload"}};
    for (const auto& [scene, sound] : scenes) {
        SCOPED_TRACE(scene);
        load(scene);
        frames(70);
        const std::size_t before = events("sound", {{"op", "oneshot"}, {"clip", sound}}).size();
        shake(3.2f);
        frames(3);
        EXPECT_EQ(events("sound", {{"op", "oneshot"}, {"clip", sound}}).size(), before + 1);
    }
}

}  // namespace
}  // namespace rd
