// Every sound of the authored content is heard: each clip names a recipe the
// synthesizer has (a misspelt one would only beep) and gives a clip that is not silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "engine/audio/synth.h"
#include "engine/core/scene.h"
#include "support/game_fixture.h"

namespace rd {
namespace {

using ContentSoundsTest = testing::GameFixture;

TEST_F(ContentSoundsTest, EveryClipOfEverySceneHasARecipeAndIsAudible) {
    int clips = 0;
    for (const std::string& name : engine().buildList()) {
        // Screens of the build list not authored yet have no file.
        if (!std::filesystem::exists(std::filesystem::path(RANGEDAY_CONTENT_DIR) / "scenes" / (name + ".json"))) continue;
        SCOPED_TRACE(name);
        load(name);
        for (const auto& [clipName, clip] : engine().activeScene()->sounds()) {
            SCOPED_TRACE(clipName);
            ++clips;
            EXPECT_TRUE(isRecipe(clip->synth)) << "recipe \"" << clip->synth << "\"";
            const std::vector<float> s = synthesize(*clip, 48000);
            ASSERT_FALSE(s.empty()) << "no length";
            float peak = 0.0f;
            for (float x : s) peak = std::max(peak, std::fabs(x));
            EXPECT_GT(peak, 0.01f);
        }
    }
    EXPECT_GT(clips, 0);
}

TEST_F(ContentSoundsTest, ShotsSoundFromTheMuzzleAndShellsFromThePort) {
    // The mixer places a voice where its source's object is as it starts: a weapon's sources
    // sit on the objects the sounds come from.
    int placed = 0;
    for (const std::string& name : engine().buildList()) {
        if (!std::filesystem::exists(std::filesystem::path(RANGEDAY_CONTENT_DIR) / "scenes" /
                                     (name + ".json")))
            continue;
        SCOPED_TRACE(name);
        load(name);
        for (const auto& [sound, from] :
             {std::pair{"FireAudio", "MuzzlePoint"}, std::pair{"WeaponAudio", "ShellPort"}}) {
            GameObject* source = engine().find(sound);
            GameObject* place = engine().find(from);
            if (!source || !place || !source->getComponent<AudioSource>()) continue;
            ++placed;
            const Vec3 d = source->transform().position() - place->transform().position();
            EXPECT_LT(d.x * d.x + d.y * d.y + d.z * d.z, 1e-8f) << sound << " is not at " << from;
        }
    }
    EXPECT_GT(placed, 20);
}

}  // namespace
}  // namespace rd
