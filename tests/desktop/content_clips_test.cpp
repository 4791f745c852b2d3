// Every track of the authored clips moves something: each names an object below the weapon
// that plays it (a renamed part would leave its track silently still).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/animation.h"
#include "support/game_fixture.h"

namespace rd {
namespace {

using ContentClipsTest = testing::GameFixture;

TEST_F(ContentClipsTest, EveryTrackOfEverySceneNamesAnObjectBelowItsPlayer) {
    int players = 0;
    for (const std::string& name : engine().buildList()) {
        if (!std::filesystem::exists(std::filesystem::path(RANGEDAY_CONTENT_DIR) / "scenes" / (name + ".json"))) continue;
        SCOPED_TRACE(name);
        load(name);
        for (const auto& o : engine().activeScene()->objects())
            if (auto* a = o->getComponent<Animation>()) {
                ++players;
                EXPECT_EQ(a->unboundTracks(), 0) << o->name();
            }
    }
    EXPECT_GT(players, 0);
}

}  // namespace
}  // namespace rd
