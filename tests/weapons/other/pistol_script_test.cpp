// The multi-flash pistol on the authored ClassicPistol scene: the opening reload, the order in
// which the fifteen flashes are lit, the empty magazine and DoReload, the button picture swap;
// and the inert PistolScript_final.
#include "weapons/other/PistolScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/ui.h"
#include "support/game_fixture.h"
#include "weapons/other/PistolScript_final.h"

namespace rd {
namespace {

using nlohmann::json;

constexpr double kFrame = 1.0 / 60.0;
constexpr double kEps = 1e-6;

class ClassicPistolTest : public testing::GameFixture {
protected:
    void SetUp() override { load("ClassicPistol"); }

    PistolScript& pistol() { return *find<PistolScript>(); }

    /// Runs the first frame and waits out the opening reload clip.
    void startLoaded() {
        frame();
        ASSERT_TRUE(runUntil([&] { return !pistol().myAnim->isPlaying(); }, 120));
    }
    void tapThen(int gap) {
        tap();
        frame();
        frames(gap);
    }
    void taps(int n, int gap) {
        for (int i = 0; i < n; ++i) tapThen(gap);
    }

    std::size_t shots() const { return count("sound", {{"op", "play"}, {"clip", "classic_shot"}}); }
    std::size_t clicks() const { return count("sound", {{"op", "oneshot"}, {"clip", "classic_dry"}}); }
    std::size_t reloadSounds() const {
        return count("sound", {{"op", "oneshot"}, {"clip", "classic_reload"}});
    }
    std::vector<json> reloadClips() const {
        return events("anim", {{"op", "play"}, {"clip", "Classic_reload"}});
    }

    /// Muzzle-flash numbers in the order they were switched on.
    std::vector<int> litOrder() const {
        std::vector<int> out;
        for (const auto& e : events("active", {{"on", true}})) {
            const std::string name = e["object"];
            if (name.rfind("Muzzle", 0) == 0) out.push_back(std::stoi(name.substr(6)));
        }
        return out;
    }
    int litNow() {
        int n = 0;
        for (int i = 1; i <= PistolScript::kFlashCount; ++i) n += pistol().muzzle(i)->activeSelf() ? 1 : 0;
        return n;
    }
    static double t(const json& e) { return e["t"].get<double>(); }
};

TEST_F(ClassicPistolTest, OpensOnTheReloadAndIgnoresTapsUntilItEnds) {
    pistol().currentammo = 12;  // the authored count is the magazine size
    frame();
    EXPECT_EQ(pistol().clipSize, 12);
    EXPECT_EQ(engine().time().targetFrameRate(), 60);
    const auto reload = reloadClips();
    ASSERT_EQ(reload.size(), 1u);
    EXPECT_EQ(reload[0]["speed"], 2.1);
    EXPECT_EQ(count("sound", {{"op", "oneshot"}, {"clip", "classic_reload"}, {"volume", 0.7}}), 1u);

    tapThen(5);
    EXPECT_EQ(shots(), 0u);
    EXPECT_EQ(clicks(), 0u);
    EXPECT_EQ(pistol().currentammo, 12);

    // 2.1 s of clip at speed 2.1.
    ASSERT_TRUE(runUntil([&] { return !pistol().myAnim->isPlaying(); }, 120));
    EXPECT_NEAR(engine().time().gameSeconds(), 1.0, kFrame + kEps);
    tapThen(5);
    EXPECT_EQ(shots(), 1u);
    EXPECT_EQ(pistol().currentammo, 11);
}

TEST_F(ClassicPistolTest, AShotPlaysOnTheSourceAndMovesTheGunAMomentLater) {
    startLoaded();
    clearTrace();
    tapThen(10);
    const auto shot = events("sound", {{"op", "play"}, {"clip", "classic_shot"}});
    ASSERT_EQ(shot.size(), 1u);
    EXPECT_EQ(shot[0]["source"], "FireAudio");
    EXPECT_GE(shot[0]["pitch"].get<float>(), 0.9f);
    EXPECT_LE(shot[0]["pitch"].get<float>(), 1.0f);
    const auto fire = events("anim", {{"op", "play"}, {"clip", "Classic_fire"}});
    ASSERT_EQ(fire.size(), 1u);
    EXPECT_GE(t(fire[0]) - t(shot[0]), 0.05 - kEps);
    EXPECT_LT(t(fire[0]) - t(shot[0]), 0.05 + kFrame);
    EXPECT_EQ(count("haptic"), 0u);
}

TEST_F(ClassicPistolTest, FlashesAreLitInTurnStartingWithTheEighth) {
    startLoaded();
    taps(17, 6);  // wide enough apart that no object is still lit when its turn comes again
    const std::vector<int> want = {8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1};
    EXPECT_EQ(litOrder(), want);
    // The counter is 1 after the shot that used the fifteenth, one more after the next.
    EXPECT_EQ(pistol().timesPressed, 2);

    frames(60);
    for (int i = 1; i <= PistolScript::kFlashCount; ++i)
        EXPECT_FALSE(pistol().muzzle(i)->activeSelf()) << "muzzle " << i;
    EXPECT_EQ(litOrder().size(), count("active", {{"on", false}}));
}

TEST_F(ClassicPistolTest, EachFlashStaysUpSevenTenthsOfASecond) {
    startLoaded();
    // The very first shot uses the eighth object, which the ninth would use again; start after it.
    tapThen(60);
    clearTrace();
    for (int i = 0; i < 10; ++i) tapThen(1);  // ten taps within a third of a second
    EXPECT_EQ(litNow(), 10);

    const auto on = events("active", {{"object", "Muzzle1"}, {"on", true}});
    ASSERT_TRUE(runUntil([&] { return !pistol().muzzle1->activeSelf(); }, 120));
    const auto off = events("active", {{"object", "Muzzle1"}, {"on", false}});
    ASSERT_EQ(on.size(), 1u);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_GE(t(off[0]) - t(on[0]), 0.7 - kEps);
    EXPECT_LT(t(off[0]) - t(on[0]), 0.7 + kFrame);
}

// The eighth object is lit by the first and the ninth tap; the first tap's routine does not
// know about the second lighting and puts it out early.
TEST_F(ClassicPistolTest, AnObjectReusedEarlyIsPutOutByItsFirstRoutine) {
    startLoaded();
    clearTrace();
    tapThen(1);
    const double first = engine().time().gameSeconds();
    taps(8, 1);
    ASSERT_EQ(pistol().timesPressed, 9);  // the ninth tap lit the eighth object again
    ASSERT_TRUE(pistol().muzzle8->activeSelf());
    ASSERT_TRUE(runUntil([&] { return !pistol().muzzle8->activeSelf(); }, 120));
    EXPECT_NEAR(engine().time().gameSeconds() - first, 0.7, kFrame + kEps);
    frames(30);  // the second routine finds it off already
    EXPECT_EQ(count("active", {{"object", "Muzzle8"}, {"on", false}}), 1u);
}

TEST_F(ClassicPistolTest, EmptyMagazineOnlyClicksUntilDoReloadRefillsAtOnce) {
    startLoaded();
    taps(20, 3);
    EXPECT_EQ(shots(), 20u);
    EXPECT_EQ(pistol().currentammo, 0);
    const std::size_t lit = litOrder().size();

    tapThen(3);
    EXPECT_EQ(shots(), 20u);
    EXPECT_EQ(count("sound", {{"op", "oneshot"}, {"clip", "classic_dry"}, {"volume", 0.7}}), 1u);
    EXPECT_EQ(litOrder().size(), lit);
    frames(60);
    EXPECT_EQ(reloadClips().size(), 1u) << "an empty magazine never reloads by itself";

    const int counter = pistol().timesPressed;
    press("ReloadButton");
    frame();
    EXPECT_EQ(pistol().currentammo, 20);
    EXPECT_EQ(reloadSounds(), 2u);
    ASSERT_EQ(reloadClips().size(), 2u);
    EXPECT_EQ(reloadClips()[1]["speed"], 2.1);
    EXPECT_EQ(pistol().timesPressed, counter);

    // During the clip: taps do nothing, a second DoReload is refused.
    tapThen(3);
    pistol().DoReload();
    EXPECT_EQ(shots(), 20u);
    EXPECT_EQ(clicks(), 1u);
    EXPECT_EQ(reloadSounds(), 2u);
    EXPECT_EQ(reloadClips().size(), 2u);

    ASSERT_TRUE(runUntil([&] { return !pistol().myAnim->isPlaying(); }, 120));
    tapThen(3);
    EXPECT_EQ(shots(), 21u);
}

TEST_F(ClassicPistolTest, InfiniteButtonSwapsItsPictureAndLeavesTheCountBelowZero) {
    startLoaded();
    Button& button = *pistol().infiniteAmmoBtn;
    EXPECT_EQ(button.sprite, "infinite_ammo_off");
    clearTrace();

    press("InfiniteAmmoButton");
    frame();
    EXPECT_TRUE(pistol().infiniteAmmo);
    EXPECT_EQ(button.sprite, "infinite_ammo_on");
    EXPECT_EQ(count("sprite", {{"object", "InfiniteAmmoButton"}, {"sprite", "infinite_ammo_on"}}), 1u);
    EXPECT_EQ(count("sound"), 0u) << "no click";

    taps(25, 3);
    EXPECT_EQ(shots(), 25u);
    EXPECT_EQ(pistol().currentammo, -5);

    press("InfiniteAmmoButton");
    frame();
    EXPECT_FALSE(pistol().infiniteAmmo);
    EXPECT_EQ(button.sprite, "infinite_ammo_off");
    EXPECT_EQ(pistol().currentammo, -5);
    tapThen(3);
    EXPECT_EQ(shots(), 25u);
    EXPECT_EQ(clicks(), 1u);
    pistol().DoReload();
    EXPECT_EQ(pistol().currentammo, 20);
}

TEST_F(ClassicPistolTest, NothingFiresWhileAControlIsSelected) {
    startLoaded();
    engine().ui().setSelected(pistol().infiniteAmmoBtn);
    engine().input().setPointerDown();
    frame();
    EXPECT_EQ(shots(), 0u);
    EXPECT_EQ(clicks(), 0u);
    tapThen(3);  // a touch away from every control clears the selection
    EXPECT_EQ(shots(), 1u);
}

TEST(PistolScriptFinalTest, CarriesNothingAndDoesNothing) {
    ComponentRegistry registry;
    registerGameComponents(registry);
    const ClassInfo* info = registry.find("PistolScript_final");
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->fields.empty());
    EXPECT_TRUE(info->methods.empty());
    EXPECT_TRUE(info->routines.empty());
}

class PistolScriptFinalSceneTest : public testing::GameFixture {};

TEST_F(PistolScriptFinalSceneTest, AnObjectCarryingItIsUnaffected) {
    loadText("FinalOnly", R"({"objects": [ { "name": "Gun", "components": [ { "type": "PistolScript_final" } ] } ]})");
    ASSERT_NE(find<PistolScript_final>(), nullptr);
    clearTrace();
    frames(5);
    tap();
    back();
    frames(5);
    EXPECT_TRUE(trace().empty());
    EXPECT_TRUE(engine().find("Gun")->activeSelf());
}

}  // namespace
}  // namespace rd
