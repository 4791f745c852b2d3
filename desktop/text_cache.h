// Text as SDL_ttf lays it out and rasterises it, kept until it changes: each string is measured
// and rasterised once per font, size and colour, and drawn from its texture after that. Both
// caches are bounded (the least recently used string goes first), so a label that changes every
// frame costs a rasterisation a change and no growth.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "desktop/lru_cache.h"
#include "engine/draw/draw_list.h"

typedef struct _TTF_Font TTF_Font;

namespace rd {

class TextCache {
public:
    struct Text {
        SDL_Texture* texture = nullptr;
        int w = 0, h = 0;
    };

    /// `capacity` strings of each kind (textures and measurements) are kept.
    explicit TextCache(SDL_Renderer* renderer, std::size_t capacity = 512);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    /// The texture of `s` in DejaVu Sans Bold (`regular`: DejaVu Sans) of `pixelHeight` pixels, in
    /// `color`; null when there is no such font here or nothing to draw.
    const Text* text(std::string_view s, int pixelHeight, bool regular, Rgba color);
    /// How big `s` comes out in the bold font at `pixelHeight`; false without the font.
    bool size(std::string_view s, int pixelHeight, int& w, int& h);

    /// Strings laid out so far, to measure or to rasterise (the cache at work, for tests).
    int laidOut() const { return laidOut_; }

private:
    struct Raster {
        std::string text;
        int pixelHeight = 0;
        bool regular = false;
        Rgba color{};
        Text drawn{};
    };
    struct Measure {
        std::string text;
        int pixelHeight = 0;
        bool ok = false;
        int w = 0, h = 0;
    };

    TTF_Font* font(int pixelHeight, bool regular);

    SDL_Renderer* renderer_;
    bool started_ = false;
    int laidOut_ = 0;
    LruCache<TTF_Font*> fonts_{32};
    LruCache<Raster> rasters_;
    LruCache<Measure> measures_;
};

}  // namespace rd
