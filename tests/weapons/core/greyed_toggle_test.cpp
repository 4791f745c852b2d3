// The slow-motion toggle is greyed out (not interactable) from the reload request until the
// refill. A tap on it then must not take the UI selection: the selection holds fire back, so a
// weapon whose fire input stayed down through the reload would stay silent afterwards until the
// finger was lifted and put down again. Run on the real rifle and minigun scenes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/animation.h"
#include "platform/ui.h"
#include "support/game_fixture.h"

namespace rd {
namespace {

struct Screen {
    const char* scene;
    const char* weaponClass;
    const char* reloadClip;
};

void PrintTo(const Screen& s, std::ostream* os) {
    *os << s.scene;
}

constexpr Screen kScreens[] = {
    {"AK47", "GenericShooter2", "AK47_reload"},
    {"Minigun", "Minigun2", "Minigun_reload"},
};

class GreyedToggleTest : public testing::GameFixture, public ::testing::WithParamInterface<Screen> {
protected:
    Toggle& slowMoToggle() { return *engine().find("SlowMoToggle")->getComponent<Toggle>(); }
    Animation& player() {
        return *engine().findComponent(GetParam().weaponClass)->getComponent<Animation>();
    }
    bool reloadClipPlaying() { return player().isPlaying(GetParam().reloadClip); }
    std::size_t shotsSoFar() const { return count("haptic", {{"kind", "medium"}}); }
};

TEST_P(GreyedToggleTest, ATapOnTheGreyedToggleDuringAReloadLeavesHeldFireFiringAfterIt) {
    ASSERT_NO_FATAL_FAILURE(load(GetParam().scene));
    frame();
    fireDown();
    ASSERT_TRUE(runUntil([&] { return shotsSoFar() > 0; }, 300)) << "the held finger fires";

    engine().findComponent(GetParam().weaponClass)->call("DoReload");
    ASSERT_TRUE(runUntil([&] { return reloadClipPlaying(); }, 10));
    ASSERT_FALSE(slowMoToggle().interactable);

    press("SlowMoToggle");  // a second finger; the first still holds fire
    frame();
    EXPECT_EQ(engine().ui().selected(), nullptr) << "a greyed-out control takes no selection";
    EXPECT_FALSE(slowMoToggle().isOn) << "nor does it flip";

    ASSERT_TRUE(runUntil([&] { return slowMoToggle().interactable; }, 600)) << "the reload ends";
    const std::size_t before = shotsSoFar();
    frames(120);
    EXPECT_GT(shotsSoFar(), before) << "fire held through the reload fires again after it";
}

INSTANTIATE_TEST_SUITE_P(Screens, GreyedToggleTest, ::testing::ValuesIn(kScreens));

}  // namespace
}  // namespace rd
