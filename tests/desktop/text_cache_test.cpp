// Texts are laid out once and kept until they change: a label drawn every frame is measured
// and rasterised once, a changed one again, and a bounded cache forgets the least recently used.
#include <gtest/gtest.h>

#include <SDL.h>

#include "desktop/text_cache.h"

namespace rd {
namespace {

class TextCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(surface_, nullptr);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(renderer_, nullptr);
    }
    void TearDown() override {
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

TEST_F(TextCacheTest, LaysATextOutOnlyWhenItChanges) {
    TextCache texts(renderer_);
    const Rgba white{255, 255, 255, 255}, red{255, 0, 0, 255};
    const TextCache::Text* first = texts.text("Comfort", 20, true, white);
    ASSERT_NE(first, nullptr) << "DejaVu Sans is installed with the game's packages";
    EXPECT_GT(first->w, 0);
    for (int frame = 0; frame < 10; ++frame) EXPECT_EQ(texts.text("Comfort", 20, true, white), first);
    EXPECT_EQ(texts.laidOut(), 1);
    // Each of text, size, font and colour is a change.
    ASSERT_NE(texts.text("Comfort!", 20, true, white), nullptr);
    ASSERT_NE(texts.text("Comfort", 21, true, white), nullptr);
    ASSERT_NE(texts.text("Comfort", 20, false, white), nullptr);
    ASSERT_NE(texts.text("Comfort", 20, true, red), nullptr);
    EXPECT_EQ(texts.laidOut(), 5);
    EXPECT_EQ(texts.text("", 20, true, white), nullptr) << "nothing to draw";

    int w = 0, h = 0, w2 = 0, h2 = 0;
    ASSERT_TRUE(texts.size("Range Day", 24, w, h));
    ASSERT_TRUE(texts.size("Range Day", 24, w2, h2));
    EXPECT_EQ(texts.laidOut(), 6) << "a measurement is kept as a raster is";
    EXPECT_EQ(w, w2);
    EXPECT_EQ(h, h2);
    EXPECT_GT(w, h);
}

TEST_F(TextCacheTest, ForgetsTheLeastRecentlyUsedTextWhenFull) {
    TextCache texts(renderer_, 2);
    const Rgba white{255, 255, 255, 255};
    ASSERT_NE(texts.text("1", 16, true, white), nullptr);
    ASSERT_NE(texts.text("2", 16, true, white), nullptr);
    ASSERT_NE(texts.text("1", 16, true, white), nullptr);  // "2" is now the older
    ASSERT_NE(texts.text("3", 16, true, white), nullptr);
    EXPECT_EQ(texts.laidOut(), 3);
    ASSERT_NE(texts.text("1", 16, true, white), nullptr);
    EXPECT_EQ(texts.laidOut(), 3) << "the text used last stays";
    ASSERT_NE(texts.text("2", 16, true, white), nullptr);
    EXPECT_EQ(texts.laidOut(), 4) << "the oldest went";
}

}  // namespace
}  // namespace rd
