/*
 * Looks up each string by a hash of its content and style, and on a miss gets the font, lays the
 * string out and stores the result. text() keeps textures and size() keeps measurements, in
 * separate caches that share the fonts from font(). Textures and fonts are released before SDL_ttf
 * shuts down.
 */
#include "desktop/text_cache.h"

#include <SDL_ttf.h>

namespace rd {

namespace {
constexpr const char* kBoldFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kRegularFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::uint64_t keyOf(std::string_view s, int pixelHeight, bool regular) {
    return hashValue(regular, hashValue(pixelHeight, hashText(s)));
}

void closeFont(TTF_Font*& f) {
    if (f) TTF_CloseFont(f);
    f = nullptr;
}
}  // namespace

TextCache::TextCache(SDL_Renderer* renderer, std::size_t capacity)
    : renderer_(renderer), started_(TTF_Init() == 0), rasters_(capacity), measures_(capacity) {}

TextCache::~TextCache() {
    rasters_.clear([](Raster& r) {
        if (r.drawn.texture) SDL_DestroyTexture(r.drawn.texture);
    });
    fonts_.clear(closeFont);
    if (started_) TTF_Quit();
}

TTF_Font* TextCache::font(int pixelHeight, bool regular) {
    if (!started_ || pixelHeight <= 0) return nullptr;
    const std::uint64_t key = keyOf({}, pixelHeight, regular);
    if (TTF_Font** f = fonts_.find(key)) return *f;
    // A font that fails to open is stored as null, so the file is not tried again while the entry
    // lasts; closeFont() accepts null.
    TTF_Font*& f = fonts_.put(key, closeFont);
    f = TTF_OpenFont(regular ? kRegularFontFile : kBoldFontFile, pixelHeight);
    return f;
}

// The pointer leads into the cache, so use it at once: a later call may evict the entry and
// destroy its texture.
const TextCache::Text* TextCache::text(std::string_view s, int pixelHeight, bool regular, Rgba color) {
    if (s.empty()) return nullptr;
    const std::uint64_t key = hashValue(color, keyOf(s, pixelHeight, regular));
    // Different strings can share a hash, so the stored fields are compared too; a mismatch counts
    // as a miss.
    if (const Raster* r = rasters_.find(key);
        r && r->text == s && r->pixelHeight == pixelHeight && r->regular == regular && r->color == color)
        return r->drawn.texture ? &r->drawn : nullptr;
    TTF_Font* f = font(pixelHeight, regular);
    if (!f) return nullptr;  // no font on this machine: labels stay blank
    // Clearing drawn keeps a destroyed texture from being returned if rasterising then fails.
    Raster& r = rasters_.put(key, [](Raster& old) {
        if (old.drawn.texture) SDL_DestroyTexture(old.drawn.texture);
        old.drawn = {};
    });
    r.text.assign(s);
    r.pixelHeight = pixelHeight;
    r.regular = regular;
    r.color = color;
    ++laidOut_;
    // A failure is kept too: the same text is not tried again every frame.
    if (SDL_Surface* surface = TTF_RenderUTF8_Blended(f, r.text.c_str(), {color.r, color.g, color.b, color.a})) {
        r.drawn = {SDL_CreateTextureFromSurface(renderer_, surface), surface->w, surface->h};
        SDL_FreeSurface(surface);
    }
    return r.drawn.texture ? &r.drawn : nullptr;
}

bool TextCache::size(std::string_view s, int pixelHeight, int& w, int& h) {
    const std::uint64_t key = keyOf(s, pixelHeight, false);
    const Measure* m = measures_.find(key);
    if (!m || m->text != s || m->pixelHeight != pixelHeight) {
        TTF_Font* f = font(pixelHeight, false);
        if (!f) return false;
        Measure& fresh = measures_.put(key, [](Measure&) {});
        fresh.text.assign(s);
        fresh.pixelHeight = pixelHeight;
        ++laidOut_;
        // The stored copy is measured because a string_view need not end in a null, which SDL_ttf
        // requires.
        fresh.ok = TTF_SizeUTF8(f, fresh.text.c_str(), &fresh.w, &fresh.h) == 0;
        m = &fresh;
    }
    w = m->w;
    h = m->h;
    return m->ok;
}

}  // namespace rd
