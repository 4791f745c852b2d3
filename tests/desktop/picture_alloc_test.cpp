// A picture like the last costs no allocation, the renderer's own or SDL's: its texts, outlines,
// rasters, turned parts and particles are kept from picture to picture, and each kept texture is
// copied the same way each time (SDL remakes, and allocates for, a copy that changes target,
// blend or tint). The window benchmark, bench/window_bench.cpp, counts the same for a window.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "desktop/offscreen.h"
#define RD_ALLOC_WATCH_C
#include "support/alloc_watch.h"
#include "support/game_fixture.h"

namespace rd {
namespace {

struct Screen {
    const char* scene;
    bool firing;  // shells turning in flight, a flash, smoke
};

class PictureAllocTest : public testing::GameFixture, public ::testing::WithParamInterface<Screen> {};

TEST_P(PictureAllocTest, ASteadyPictureAllocatesNothing) {
    if (!rd::testing::kAllocationsWatched) GTEST_SKIP() << "the sanitizer keeps the heap to itself";
    load(GetParam().scene);
    OffscreenView view(engine(), 450, 800);
    ASSERT_TRUE(view.ok());
    if (GetParam().firing) fireDown();
    for (int i = 0; i < 600; ++i) {  // ten seconds: the shells in flight reach their most
        frame();
        view.draw();
    }
    rd::testing::AllocationsSeen worst;
    for (int i = 0; i < 30; ++i) {
        frame();  // the game's own frame allocates nothing either, but is not what is watched
        rd::testing::startWatchingAllocations();
        view.draw();
        const rd::testing::AllocationsSeen seen = rd::testing::stopWatchingAllocations();
        if (seen.count > worst.count) worst = seen;
    }
    EXPECT_EQ(worst.count, 0) << "the largest was " << worst.largest << " bytes";
}

// The Minigun idle: its barrels turn; under fire its flashes come at many sizes and turns, and
// the rifles' and the Sniper's shells turn in flight among them, now into a layer, now not.
INSTANTIATE_TEST_SUITE_P(Screens, PictureAllocTest,
                         ::testing::Values(Screen{"Categories_b", false}, Screen{"Minigun", false}, Screen{"Minigun", true},
                                           Screen{"AK47", true}, Screen{"SMG", true}, Screen{"Sniper", true},
                                           Screen{"Flamethrower", true}),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                             return std::string(info.param.scene) + (info.param.firing ? "_firing" : "_idle");
                         });

}  // namespace
}  // namespace rd
