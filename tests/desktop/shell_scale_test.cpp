// Ejected cases to the scale of the weapon: the heavy machine gun's case in the air is drawn no
// longer than its belt of rounds is wide (each round of the belt lies across it).
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <string>

#include "desktop/vector_art.h"
#include "engine/draw/scene_draw.h"
#include "support/game_fixture.h"

namespace rd {
namespace {

class FixedMeasure : public TextMeasure {
public:
    float width(std::string_view text, int h) override { return static_cast<float>(text.size() * h) * 0.6f; }
    float lineHeight(std::string_view, int h) override { return static_cast<float>(h) * 1.2f; }
};

class ShellScaleTest : public testing::GameFixture {};

TEST_F(ShellScaleTest, TheHeavyCaseIsNoLongerThanItsBeltIsWide) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(surface, nullptr);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
    {
        VectorArt art(renderer, std::filesystem::path(engine().options().contentDir) / "art");
        const VectorArt::Part* heavy = art.part("shells.svg", "heavy");
        const VectorArt::Part* belt = art.part("hmg.svg", "belt");
        ASSERT_TRUE(heavy && belt);

        FixedMeasure measure;
        SceneDraw walk(engine(), measure);
        load("HMG");
        frames(20);
        fireDown();
        float caseLength = 0.0f, beltWidth = 0.0f;
        for (int i = 0; i < 120 && caseLength == 0.0f; ++i) {
            frame();
            const DrawList& l = walk.build(450, 800);
            for (const DrawCommand& c : l.commands) {
                if (c.op != DrawOp::Part) continue;
                // The command's scale: pixels per document unit along the part's own x.
                if (l.string(c.text2) == "heavy") caseLength = heavy->unitsW * c.w;
                if (l.string(c.text2) == "belt") beltWidth = belt->unitsW * c.w;
            }
        }
        ASSERT_GT(caseLength, 0.0f) << "no case was ejected";
        EXPECT_LE(caseLength, beltWidth);
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

}  // namespace
}  // namespace rd
