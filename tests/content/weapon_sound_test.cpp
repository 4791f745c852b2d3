// Every weapon heard as a player hears it, one shot rendered as `--audio` renders it: each
// mechanism's sound at its fire clip's key and loud enough against the shot, the shot from the
// muzzle end and off the middle of the stereo picture, the rocket's motor going away, the
// minigun's servo following the barrels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "platform/audio.h"
#include "platform/visual.h"
#include "support/sound_fixture.h"

namespace {

using nlohmann::json;

json sceneJson(const std::string& scene) {
    std::ifstream in(std::filesystem::path(RANGEDAY_CONTENT_DIR) / "scenes" / (scene + ".json"));
    return json::parse(in);
}

/// The weapon component of a scene: the one that names a fire clip.
json* weaponOf(json& node) {
    if (node.contains("components"))
        for (json& c : node["components"])
            if (c.contains("fireAnim")) return &c;
    if (node.contains("children"))
        for (json& child : node["children"])
            if (json* w = weaponOf(child)) return w;
    return nullptr;
}
json* weaponOfScene(json& doc) {
    for (json& o : doc["objects"])
        if (json* w = weaponOf(o)) return w;
    return nullptr;
}

/// The scenes whose fire clip sounds its mechanism.
std::vector<std::string> weaponsWithMechanics() {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(
             std::filesystem::path(RANGEDAY_CONTENT_DIR) / "scenes")) {
        if (e.path().extension() != ".json") continue;
        const std::string name = e.path().stem().string();
        json doc = sceneJson(name);
        json* w = weaponOfScene(doc);
        if (!w || !(*w)["fireAnim"].is_string()) continue;
        const json& clip = doc["clips"][(*w)["fireAnim"].get<std::string>()];
        if (clip.contains("events") && !clip["events"].empty()) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

class WeaponSoundTest : public rd::testing::SoundFixture,
                        public ::testing::WithParamInterface<std::string> {
protected:
    /// The scene with nothing else sounding: no shell drops, background or distant explosions.
    json quietScene() {
        json doc = sceneJson(GetParam());
        json& w = *weaponOfScene(doc);
        for (const char* flag : {"playShellDropSound", "playBackgroundSound", "playExplosionSounds",
                                 "playARandomSoundOnReload"})
            if (w.contains(flag)) w[flag] = false;
        return doc;
    }
    std::vector<json> fireEvents() {
        json doc = sceneJson(GetParam());
        return doc["clips"][(*weaponOfScene(doc))["fireAnim"].get<std::string>()]["events"]
            .get<std::vector<json>>();
    }
    std::string fireClip() {
        json doc = sceneJson(GetParam());
        return (*weaponOfScene(doc))["fireAnim"].get<std::string>();
    }

    /// Loads `doc`, waits for any clip it plays first (a ready clip, a reload), fires one shot the
    /// player's way and listens for `seconds`; returns the sample at which the fire clip started
    /// and its speed.
    std::size_t fireOnce(const json& doc, double seconds, double& speed) {
        loadText(GetParam(), doc.dump());
        soundFrames(150);
        clearTrace();
        const std::string cls = (*weaponOfScene(const_cast<json&>(doc)))["type"].get<std::string>();
        if (cls == "PistolScript2" || cls == "PistolScript") {
            tap();
            soundFrame();
        } else {
            fireDown();
            soundFrame();
            fireUp();
        }
        soundFrames(static_cast<int>(seconds * kFps));
        const auto plays = events("anim", {{"op", "play"}, {"clip", fireClip()}});
        EXPECT_FALSE(plays.empty()) << "the weapon did not fire";
        if (plays.empty()) return 0;
        speed = plays.front()["speed"].get<double>();
        return sampleOfFrame(plays.front()["f"].get<std::int64_t>());
    }
};

TEST_P(WeaponSoundTest, EachMechanismSoundsAtItsKeyAndIsHeardAgainstTheShot) {
    const std::vector<json> keys = fireEvents();
    // The shot alone.
    json shotOnly = quietScene();
    shotOnly["clips"][fireClip()].erase("events");
    double speed = 1.0;
    const std::size_t shotStart = fireOnce(shotOnly, 1.6, speed);
    const auto shots = events("sound", {{"clip", (*weaponOfScene(shotOnly))["fireSound"]}});
    ASSERT_FALSE(shots.empty());
    const std::size_t shotOnset = onset(sampleOfFrame(shots.front()["f"].get<std::int64_t>()));
    const std::vector<double> shotBand = band(1000.0, 6000.0);
    const std::size_t window = sampleAt(0.005);
    const double shotPeak = loudestDb(shotBand, shotOnset, shotOnset + sampleAt(0.05), window);
    // Left and right differ: the muzzle is not where the screen's middle is.
    const double left = rms(0, shotOnset, shotOnset + sampleAt(0.05)),
                 right = rms(1, shotOnset, shotOnset + sampleAt(0.05));
    EXPECT_GT(std::fabs(20.0 * std::log10(right / left)), 1.0) << "the shot sits in the middle";

    for (std::size_t k = 0; k < keys.size(); ++k) {
        const double key = keys[k]["time"].get<double>();
        const std::string sound = keys[k]["sound"].get<std::string>();
        SCOPED_TRACE(sound + " at " + std::to_string(key) + " s");
        json alone = quietScene();
        json& w = *weaponOfScene(alone);
        w["fireSound"] = nullptr;
        alone["clips"][fireClip()]["events"] = json::array({keys[k]});
        const std::size_t start = fireOnce(alone, key / speed + 0.2, speed);
        const std::size_t expected = start + sampleAt(key / speed);
        const std::size_t heard = onset(start);
        EXPECT_NEAR(static_cast<double>(heard), static_cast<double>(expected), 0.002 * kRate)
            << "heard " << (static_cast<double>(heard) - static_cast<double>(start)) / kRate
            << " s after the shot";

        // Heard: within a few dB of the shot's loudest in the mechanism's band, or standing well
        // out of what is left of the shot by then; and never louder than the shot.
        const std::vector<double> mine = band(1000.0, 6000.0);
        const double level = loudestDb(mine, heard, heard + sampleAt(0.03), window);
        const std::size_t then = shotStart + sampleAt(key / speed);
        const double shotThen = loudestDb(shotBand, then, then + sampleAt(0.03), window);
        ::testing::Test::RecordProperty(
            sound, std::to_string(level - shotPeak) + " dB to the shot's loudest, " +
                       std::to_string(level - shotThen) + " dB to its remains");
        EXPECT_TRUE(level > shotPeak - 8.0 || level > shotThen + 10.0)
            << "at " << level - shotPeak << " dB to the shot's loudest and " << level - shotThen
            << " dB to what is left of it then";
        EXPECT_LT(level, shotPeak + 1.0) << "a mechanism louder than the shot";
    }
}

INSTANTIATE_TEST_SUITE_P(Content, WeaponSoundTest, ::testing::ValuesIn(weaponsWithMechanics()),
                         [](const auto& info) { return info.param; });

class RangeSoundTest : public rd::testing::SoundFixture {};

TEST_F(RangeSoundTest, EveryShotIsHeardFromTheMuzzleEndAndTheRangeFromTheMiddle) {
    // A source left at the scene's origin sits at the grip, heard off to one side of the view.
    int screens = 0;
    for (const std::string& name : engine().buildList()) {
        load(name);
        frame();
        const auto* camera = engine().findComponent<rd::Camera>();
        rd::GameObject* fire = engine().find("FireAudio");
        if (!camera || !fire || !(camera->frameMax.z > camera->frameMin.z)) continue;
        ++screens;
        const auto panAt = [&](rd::Vec3 p) { return engine().audio().placeOf(engine(), p).pan; };
        const rd::Vec3 eye = camera->transform().position();
        const float middle = 0.5f * (camera->frameMin.z + camera->frameMax.z);
        EXPECT_GT(panAt(fire->transform().position()), panAt({eye.x, eye.y, middle}))
            << name << ": the shot heard behind the weapon's middle";
        if (rd::GameObject* range = engine().find("BackgroundAudio")) {
            EXPECT_NEAR(panAt(range->transform().position()), 0.0f, 0.05f) << name;
        }
    }
    EXPECT_GE(screens, 18);
}

TEST_F(RangeSoundTest, TheRocketsMotorGoesAwayWithTheRocket) {
    json doc = sceneJson("Thumper");
    json& w = *weaponOfScene(doc);
    // The motor alone: no launch, no reload after it, no explosion downrange.
    w["fireSound"] = nullptr;
    w["reloadSound"] = nullptr;
    w["ExplosionSounds"] = json::array();
    loadText("Thumper", doc.dump());
    soundFrames(45);
    clearTrace();
    fireDown();
    soundFrame();
    fireUp();
    soundFrames(60);
    const auto motor = events("sound", {{"clip", "rpg_motor"}});
    ASSERT_EQ(motor.size(), 1u) << "the rocket carries its motor";
    const std::size_t lit = sampleOfFrame(motor.front()["f"].get<std::int64_t>());
    // Heard against the motor's own samples, so its flutter does not count.
    const rd::AudioClip* clip = engine().activeScene()->sound("rpg_motor");
    ASSERT_NE(clip, nullptr);
    const std::vector<float>& own = *mixer().samplesFor(*clip);
    const auto at = [&](int side, double from) {
        return rms(side, lit + sampleAt(from), lit + sampleAt(from + 0.1));
    };
    const auto heard = [&](double from) {
        double sum = 0.0;
        for (std::size_t i = sampleAt(from); i < sampleAt(from + 0.1); ++i)
            sum += static_cast<double>(own[i]) * own[i];
        return at(2, from) / std::sqrt(sum / static_cast<double>(sampleAt(0.1)));
    };
    EXPECT_LT(heard(0.55), 0.5 * heard(0.1)) << "its level falls as it flies off";
    EXPECT_GT(at(1, 0.55) / at(0, 0.55), at(1, 0.1) / at(0, 0.1)) << "downrange, to the right";
}

TEST_F(RangeSoundTest, AShellIsHeardWhereItFallsNotAtThePort) {
    json doc = sceneJson("AK47");
    json& w = *weaponOfScene(doc);
    w["fireSound"] = nullptr;  // the shell alone
    doc["clips"][w["fireAnim"].get<std::string>()].erase("events");
    loadText("AK47", doc.dump());
    soundFrames(45);
    clearTrace();
    fireDown();
    soundFrame();
    fireUp();
    soundFrames(40);
    const auto drops = events("sound", {{"source", "WeaponAudio"}, {"op", "oneshot"}});
    ASSERT_EQ(drops.size(), 1u);
    const std::size_t at = sampleOfFrame(drops.front()["f"].get<std::int64_t>());
    const double left = rms(0, at, at + sampleAt(0.2)), right = rms(1, at, at + sampleAt(0.2));
    ASSERT_GT(left + right, 0.0);
    // Constant power: the pan whose gains give these two sides.
    const double heard = 4.0 / 3.141592653589793 * std::atan2(right, left) - 1.0;
    const double port =
        engine().audio().placeOf(engine(), engine().find("ShellPort")->transform().position()).pan;
    EXPECT_GT(std::fabs(heard - port), 0.05) << "heard at " << heard << ", the port at " << port;
}

TEST_F(RangeSoundTest, TheMinigunsServoFollowsTheBarrels) {
    json doc = sceneJson("Minigun");
    (*weaponOfScene(doc))["fireSound"] = nullptr;  // the servo alone
    loadText("Minigun", doc.dump());
    soundFrames(10);
    const std::size_t down = length();
    fireDown();
    soundFrames(90);
    const std::size_t up = length();
    fireUp();
    soundFrames(150);
    // 100 ms windows: louder and higher as the barrels spin up, quieter and lower as they stop.
    const auto level = [&](std::size_t from, double t) {
        return rms(2, from + sampleAt(t), from + sampleAt(t + 0.1));
    };
    const auto crossings = [&](std::size_t from, double t) {
        int n = 0;
        const std::vector<float>& s = out();
        for (std::size_t i = from + sampleAt(t); i < from + sampleAt(t + 0.1); ++i)
            n += (s[2 * i] < 0.0f) != (s[2 * i + 2] < 0.0f);
        return n;
    };
    EXPECT_GT(level(down, 0.1), 0.0) << "the servo starts with the spin";
    EXPECT_GT(level(down, 1.3), 1.5 * level(down, 0.1)) << "it swells as the barrels come up";
    EXPECT_GT(crossings(down, 1.3), 2 * crossings(down, 0.1)) << "and rises";
    EXPECT_LT(level(up, 2.0), 0.7 * level(up, 0.1)) << "it dies away as they run down";
}

}  // namespace
