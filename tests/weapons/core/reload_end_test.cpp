// The frame in which a reload ends, on the real weapon scenes. The animation player lets the
// reload clip go at the start of that frame, before the weapons' updates; the refill comes due
// later in the same frame. Until the refill the weapon is still reloading: a tap then must not
// click dry and start a second reload of a full magazine, and held fire must not get a shot out
// of the old count that the refill then forgets.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "platform/animation.h"
#include "platform/ui.h"
#include "support/game_fixture.h"
#include "weapons/other/PistolScript2.h"

namespace rd {
namespace {

using nlohmann::json;

class ReloadEndTest : public testing::GameFixture {
protected:
    Animation& player(const char* weaponClass) {
        return *engine().findComponent(weaponClass)->getComponent<Animation>();
    }
    std::size_t plays(const std::string& clip) const {
        return count("anim", {{"op", "play"}, {"clip", clip}});
    }
    std::size_t oneShots(const std::string& clip) const {
        return count("sound", {{"op", "oneshot"}, {"clip", clip}});
    }
};

TEST_F(ReloadEndTest, APistolTapInTheFrameItsReloadEndsFiresFromTheFullMagazine) {
    ASSERT_NO_FATAL_FAILURE(load("9MMwArms"));
    frame();
    auto& pistol = *find<PistolScript2>();
    pistol.currentammo = 0;
    tap();
    frame();  // dry pull: click, slide back, reload asked for 0.3 s later
    ASSERT_EQ(oneShots("9mm_dry"), 1u);
    ASSERT_TRUE(runUntil([&] { return player("PistolScript2").isPlaying("9MM_reload"); }, 60));

    // A tap in every frame from here: those during the clip do nothing, the first after it fires.
    const std::size_t shotsBefore = oneShots("9mm_shot");
    for (int i = 0; i < 150 && oneShots("9mm_shot") == shotsBefore; ++i) {
        tap();
        frame();
    }
    frames(60);
    EXPECT_EQ(oneShots("9mm_shot"), shotsBefore + 1) << "the first tap after the reload fires";
    EXPECT_EQ(oneShots("9mm_dry"), 1u) << "no dry click once the reload has run";
    EXPECT_FALSE(pistol.slideLock);
    EXPECT_EQ(plays("9MM_reload"), 1u) << "no second reload of the full magazine";
    EXPECT_EQ(pistol.currentammo, pistol.clipSize - 1);
}

struct Automatic {
    const char* scene;
    const char* weaponClass;
    const char* reloadClip;
    const char* shotOp;  // how the shot sound starts: the rifle layers it, the minigun restarts it
    const char* shotClip;
    int clipSize;
};

void PrintTo(const Automatic& a, std::ostream* os) {
    *os << a.scene;
}

constexpr Automatic kAutomatics[] = {
    {"AK47", "GenericShooter2", "AK47_reload", "oneshot", "ak47_shot", 30},
    {"Minigun", "Minigun2", "Minigun_reload", "play", "minigun_shot", 100},
};

class AutomaticReloadEndTest : public ReloadEndTest,
                               public ::testing::WithParamInterface<Automatic> {
protected:
    std::size_t shotsSoFar() const {
        return count("sound", {{"op", GetParam().shotOp}, {"clip", GetParam().shotClip}});
    }
};

TEST_P(AutomaticReloadEndTest, HeldFireGetsExactlyOneFullClipOutOfAReloadAskedForMidClip) {
    const Automatic& a = GetParam();
    ASSERT_NO_FATAL_FAILURE(load(a.scene));
    frame();
    fireDown();
    ASSERT_TRUE(runUntil([&] { return shotsSoFar() >= 3; }, 300));

    engine().findComponent(a.weaponClass)->call("DoReload");
    ASSERT_TRUE(runUntil([&] { return player(a.weaponClass).isPlaying(a.reloadClip); }, 10));
    const std::size_t before = shotsSoFar();
    // Fire stays held: the clip refilled by this reload empties and the next reload begins.
    ASSERT_TRUE(runUntil([&] { return plays(a.reloadClip) == 2; }, 6000));
    EXPECT_EQ(shotsSoFar() - before, static_cast<std::size_t>(a.clipSize));
}

INSTANTIATE_TEST_SUITE_P(Automatics, AutomaticReloadEndTest, ::testing::ValuesIn(kAutomatics));

}  // namespace
}  // namespace rd
