#include "desktop/renderer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "desktop/comfort.h"
#include "desktop/row_bands.h"
#include "desktop/text_cache.h"
#include "desktop/vector_art.h"
#include "engine/core/engine.h"

namespace rd {

namespace {
// Outlines kept triangulated: a screen shows a few dozen at most.
constexpr std::size_t kKeptOutlines = 256;
// Sizes of parts remembered, to tell a part that keeps its size from one that keeps changing.
constexpr std::size_t kKeptSizes = 256;
constexpr int kSteadyPictures = 30;
// Outline points are compared at this fraction of a pixel, relative to the first point: a
// shape moved by whole or part pixels keeps its triangles.
constexpr float kOutlineGrid = 64.0f;

SDL_Color sdl(Rgba c) {
    return {c.r, c.g, c.b, c.a};
}

SDL_BlendMode sdl(Blend b) {
    switch (b) {
        case Blend::Add:
            return SDL_BLENDMODE_ADD;
        case Blend::None:
            return SDL_BLENDMODE_NONE;
        default:
            return SDL_BLENDMODE_BLEND;
    }
}

constexpr int kSoftDotSize = 64;
// The largest texture turned parts are resampled into, across and down.
constexpr int kLargestTurn = 4096;
// Turned parts are resampled on the helpers too, in bands of so many rows.
constexpr int kResampleBand = 8;
constexpr unsigned kResampleHelpers = 4;
// Pixels added to a turned part's texture made ahead, as it turns further.
constexpr int kTurnMargin = 16;
// Turned parts at most this many pixels across are taken to spin (flashes, shells).
constexpr int kSpinningTurn = 256;
// Textures kept for turned parts: a screen turns a dozen, some copied two ways (faded or not).
constexpr std::size_t kKeptTurns = 48;

int resampleHelpers() {
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::min(kResampleHelpers, cores > 1 ? cores - 1 : 0u));
}
// Particles drawn from a disc of their own size, at most so many pixels across, so many sizes kept.
constexpr int kLargestDot = 512;
constexpr std::size_t kKeptDots = 128;

// Commands SDL keeps ready to queue: it makes one whenever a picture queues more than any
// before, which a busy moment under fire does long after the screen settled.
constexpr int kQueuedAhead = 4096;

/// Queues and runs kQueuedAhead copies into a texture of its own, so that the renderer keeps the
/// commands and their room from then on; the picture is untouched.
void queueAhead(SDL_Renderer* renderer) {
    SDL_Texture* spot = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 1, 1);
    SDL_Texture* dot = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 1, 1);
    SDL_Texture* const was = SDL_GetRenderTarget(renderer);
    if (spot && dot && SDL_SetRenderTarget(renderer, spot) == 0) {
        const SDL_Rect one{0, 0, 1, 1};
        for (int i = 0; i < kQueuedAhead; ++i) SDL_RenderCopy(renderer, dot, &one, &one);
        SDL_RenderFlush(renderer);
        SDL_SetRenderTarget(renderer, was);
    }
    if (dot) SDL_DestroyTexture(dot);
    if (spot) SDL_DestroyTexture(spot);
}
#if defined(__SSE2__)
/// Four pixels of SceneRenderer::sample at once, lane by lane the same products, sums and
/// roundings, into out[0 .. 4).
void sampleFour(const std::uint32_t* px, int w, int h, __m128 u, __m128 v, std::uint32_t* out) {
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 inside = _mm_and_ps(
        _mm_and_ps(_mm_cmpge_ps(u, _mm_set1_ps(-1.0f)), _mm_cmpge_ps(v, _mm_set1_ps(-1.0f))),
        _mm_and_ps(_mm_cmplt_ps(u, _mm_set1_ps(static_cast<float>(w))), _mm_cmplt_ps(v, _mm_set1_ps(static_cast<float>(h)))));
    if (_mm_movemask_ps(inside) == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_setzero_si128());
        return;
    }
    u = _mm_and_ps(u, inside);  // lanes off the raster sample (0, 0) and are cleared at the end
    v = _mm_and_ps(v, inside);
    __m128i iu = _mm_cvttps_epi32(u), iv = _mm_cvttps_epi32(v);
    iu = _mm_add_epi32(iu, _mm_castps_si128(_mm_cmplt_ps(u, _mm_cvtepi32_ps(iu))));
    iv = _mm_add_epi32(iv, _mm_castps_si128(_mm_cmplt_ps(v, _mm_cvtepi32_ps(iv))));
    const __m128 du = _mm_sub_ps(u, _mm_cvtepi32_ps(iu)), dv = _mm_sub_ps(v, _mm_cvtepi32_ps(iv));
    const __m128 weights[4] = {_mm_mul_ps(_mm_sub_ps(one, du), _mm_sub_ps(one, dv)),
                               _mm_mul_ps(du, _mm_sub_ps(one, dv)), _mm_mul_ps(_mm_sub_ps(one, du), dv),
                               _mm_mul_ps(du, dv)};
    alignas(16) std::int32_t xs[4], ys[4];
    alignas(16) std::uint32_t q[4][4];  // q[tap][lane]
    _mm_store_si128(reinterpret_cast<__m128i*>(xs), iu);
    _mm_store_si128(reinterpret_cast<__m128i*>(ys), iv);
    const int in = _mm_movemask_ps(inside);
    for (int lane = 0; lane < 4; ++lane) {
        const int x = xs[lane], y = ys[lane];
        if (!(in & (1 << lane))) {
            q[0][lane] = q[1][lane] = q[2][lane] = q[3][lane] = 0;
        } else if (x >= 0 && y >= 0 && x + 1 < w && y + 1 < h) {
            const std::uint32_t* at = px + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
            q[0][lane] = at[0];
            q[1][lane] = at[1];
            q[2][lane] = at[w];
            q[3][lane] = at[w + 1];
        } else {
            for (int k = 0; k < 4; ++k) {
                const int xx = x + (k & 1), yy = y + (k >> 1);
                q[k][lane] = xx >= 0 && yy >= 0 && xx < w && yy < h
                                 ? px[static_cast<std::size_t>(yy) * static_cast<std::size_t>(w) + static_cast<std::size_t>(xx)]
                                 : 0u;
            }
        }
    }
    const __m128i bytes = _mm_set1_epi32(0xff);
    __m128 a = _mm_setzero_ps(), r = a, g = a, b = a;
    for (int k = 0; k < 4; ++k) {
        const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(q[k]));
        a = _mm_add_ps(a, _mm_mul_ps(weights[k], _mm_cvtepi32_ps(_mm_srli_epi32(t, 24))));
        r = _mm_add_ps(r, _mm_mul_ps(weights[k], _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(t, 16), bytes))));
        g = _mm_add_ps(g, _mm_mul_ps(weights[k], _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(t, 8), bytes))));
        b = _mm_add_ps(b, _mm_mul_ps(weights[k], _mm_cvtepi32_ps(_mm_and_si128(t, bytes))));
    }
    const __m128 half = _mm_set1_ps(0.5f), full = _mm_set1_ps(255.0f);
    const __m128i shown = _mm_castps_si128(_mm_and_ps(inside, _mm_cmpge_ps(a, half)));
    auto channel = [&](__m128 premultiplied) {
        return _mm_cvttps_epi32(_mm_min_ps(_mm_add_ps(_mm_div_ps(_mm_mul_ps(premultiplied, full), a), half), full));
    };
    __m128i argb = _mm_slli_epi32(_mm_cvttps_epi32(_mm_add_ps(a, half)), 24);
    argb = _mm_or_si128(argb, _mm_slli_epi32(channel(r), 16));
    argb = _mm_or_si128(argb, _mm_slli_epi32(channel(g), 8));
    argb = _mm_or_si128(argb, channel(b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_and_si128(argb, shown));
}
#endif

float cross2(DrawPoint o, DrawPoint a, DrawPoint b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}
}  // namespace

SceneRenderer::SceneRenderer(SDL_Renderer* renderer, Engine& engine)
    : renderer_(renderer),
      engine_(engine),
      walk_(engine, *this),
      art_(std::make_unique<VectorArt>(
          renderer, std::filesystem::path(engine.options().contentDir) / "art")),
      texts_(std::make_unique<TextCache>(renderer)),
      outlines_(kKeptOutlines),
      sizes_(kKeptSizes),
      softDots_(kKeptDots),
      partsSeen_(kKeptSizes) {
    // Filled as parts come at sizes not seen before, as a flash does under fire.
    sizes_.makeAhead();
    partsSeen_.makeAhead();
    SDL_RendererInfo info{};
    software_ = SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    if (software_) bands_ = std::make_unique<RowBands>(resampleHelpers());
    turnTextures_.reserve(kKeptTurns);  // handed out by pointer, and never grown in a frame
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    queueAhead(renderer_);
}

SceneRenderer::~SceneRenderer() {
    if (softDot_) SDL_DestroyTexture(softDot_);
    if (white_) SDL_DestroyTexture(white_);
    softDots_.clear([](SDL_Texture*& t) {
        if (t) SDL_DestroyTexture(t);
    });
    for (Turn& t : turnTextures_)
        if (t.texture) SDL_DestroyTexture(t.texture);
    for (LayerTextures& l : layers_)
        for (SDL_Texture* t : {l.layer, l.steady})
            if (t) SDL_DestroyTexture(t);
}

bool SceneRenderer::draw(int width, int height) {
    walk_.comfort.reducedFlashing = comfort_ && comfort_->options.reducedFlashing;
    walk_.comfort.noShake = comfort_ && comfort_->options.noShake;
    const DrawList& list = walk_.build(width, height);
    if (preparing()) {
        // The last picture stays up while the new screen's parts are rasterised away from the
        // frames; it shows on a frame that found them all made.
        if (!prepare(list)) return false;
        shownScene_ = engine_.activeScene();
    }
    execute(list);
    return true;
}

bool SceneRenderer::preparing() const { return prepareSeconds_ > 0.0 && engine_.activeScene() != shownScene_; }

void SceneRenderer::execute(const DrawList& list) {
    picture_ = SDL_GetRenderTarget(renderer_);
    ++turnPass_;
    ++pictures_;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    art_->setScale(list.artScale);
    art_->beginPicture();  // the turned parts gathered below are held until they are drawn
    if (bands_) resampleAhead(list);
    for (const DrawCommand& c : list.commands) {
        switch (c.op) {
            case DrawOp::Clear:
                SDL_SetRenderDrawColor(renderer_, c.color.r, c.color.g, c.color.b, c.color.a);
                SDL_RenderClear(renderer_);
                break;
            case DrawOp::Rect:
                fillRect(c.x, c.y, c.w, c.h, c.color);
                break;
            case DrawOp::Frame:
                fillRect(c.x, c.y, c.w, c.size, c.color);
                fillRect(c.x, c.y + c.h - c.size, c.w, c.size, c.color);
                fillRect(c.x, c.y, c.size, c.h, c.color);
                fillRect(c.x + c.w - c.size, c.y, c.size, c.h, c.color);
                break;
            case DrawOp::Polygon: {
                if (c.count < 3) break;
                const DrawPoint* p = list.points.data() + c.first;
                verts_.clear();
                for (std::uint32_t i = 0; i < c.count; ++i)
                    verts_.push_back({{p[i].x, p[i].y}, sdl(c.color), {0.5f, 0.5f}});
                const std::vector<int>& triangles = outline(p, c.count);
                if (!triangles.empty())
                    SDL_RenderGeometry(renderer_, white(), verts_.data(),
                                       static_cast<int>(verts_.size()), triangles.data(),
                                       static_cast<int>(triangles.size()));
                break;
            }
            case DrawOp::Polyline: {
                SDL_SetRenderDrawColor(renderer_, c.color.r, c.color.g, c.color.b, c.color.a);
                const DrawPoint* p = list.points.data() + c.first;
                for (std::uint32_t i = 1; i < c.count; ++i)
                    SDL_RenderDrawLineF(renderer_, p[i - 1].x, p[i - 1].y, p[i].x, p[i].y);
                break;
            }
            case DrawOp::Gradient: {
                const SDL_Color a = sdl(c.color), b = sdl(c.color2);
                const float x1 = c.x + c.w, y1 = c.y + c.h;
                const SDL_Vertex v[4] = {{{c.x, c.y}, a, {0.5f, 0.5f}},
                                         {{x1, c.y}, a, {0.5f, 0.5f}},
                                         {{x1, y1}, b, {0.5f, 0.5f}},
                                         {{c.x, y1}, b, {0.5f, 0.5f}}};
                const int idx[6] = {0, 1, 2, 0, 2, 3};
                SDL_RenderGeometry(renderer_, white(), v, 4, idx, 6);
                break;
            }
            case DrawOp::Part:
                part(list, c);
                break;
            case DrawOp::Particles:
                particles(list, c);
                break;
            case DrawOp::Text:
                text(list, c);
                break;
            case DrawOp::LayerBegin:
                beginLayer(list, c);
                break;
            case DrawOp::LayerEnd:
                SDL_SetRenderTarget(renderer_, picture_);
                break;
            case DrawOp::LayerComposite:
                compositeLayer(c);
                break;
            case DrawOp::Clip: {
                const SDL_Rect r{static_cast<int>(c.x), static_cast<int>(c.y),
                                 static_cast<int>(c.w), static_cast<int>(c.h)};
                SDL_RenderSetClipRect(renderer_, r.w > 0 && r.h > 0 ? &r : nullptr);
                break;
            }
        }
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
}

void SceneRenderer::fillRect(float x, float y, float w, float h, Rgba color) {
    SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
    const SDL_FRect r{x, y, w, h};
    SDL_RenderFillRectF(renderer_, &r);
}

const VectorArt::Part* SceneRenderer::artPart(const std::string& id, float relativeX, float relativeY, bool exact) {
    if (preparing_ && !art_->ready(document_, id, relativeX, relativeY, exact)) {
        unready_ = true;
        return nullptr;
    }
    return art_->part(document_, id, relativeX, relativeY, exact);
}

SceneRenderer::Raster SceneRenderer::raster(const DrawList& list, const DrawCommand& c) {
    document_.assign(list.string(c.text));
    id_.assign(list.string(c.text2));
    const float scale = art_->scale();
    if (c.flags & kFitted) {
        if (c.w <= 1.0f || c.h <= 1.0f) return {};
        // The whole document, fitted into the box with its own proportions and centred in it.
        const VectorArt::Part* whole = artPart("", 1.0f, 1.0f, false);
        if (!whole || whole->unitsW <= 0.0f || whole->unitsH <= 0.0f) return {};
        const float fit = std::min(c.w / whole->unitsW, c.h / whole->unitsH);
        const float relative = fit / scale;
        return {artPart("", relative, relative, !onStep(relative, relative) && steady(relative, relative)), fit};
    }
    const float perUnitX = c.w, perUnitY = c.h;
    if (!(perUnitX > 0.0f) || !(perUnitY > 0.0f) || !(scale > 0.0f)) return {};
    const bool aligned = c.flags & kPixelAligned;
    const float relativeX = perUnitX / scale, relativeY = perUnitY / scale;
    const bool exact = aligned && !onStep(relativeX, relativeY) && steady(relativeX, relativeY);
    // A part drawn from the steps is rasterised at its larger scale along both axes and squashed
    // as it is drawn (a flash turned about the barrel by a random angle, a flaring glow): one
    // raster for every turn at a size, not one for each pair of steps the turns and sizes
    // reach, so the first shots make every raster that firing will use.
    float rasterX = relativeX, rasterY = relativeY;
    if (!exact && relativeX != relativeY) rasterX = rasterY = std::max(relativeX, relativeY);
    return {artPart(id_, rasterX, rasterY, exact), 0.0f};
}

void SceneRenderer::part(const DrawList& list, const DrawCommand& c) {
    const Raster r = raster(list, c);
    const VectorArt::Part* p = r.part;
    if (!p) return;
    // Laid over or added at no strength (a light switched off), a part changes no pixel: its
    // raster is still looked up above, so that its sizes are followed as when it shows.
    if (c.color.a == 0 && c.blend != Blend::None) return;
    if (c.flags & kFitted) {
        const float fit = r.fit;
        const float dw = p->unitsW * fit, dh = p->unitsH * fit;
        SDL_FRect dst{std::round(c.x + (c.w - dw) / 2), std::round(c.y + (c.h - dh) / 2), dw, dh};
        if (std::abs(dw - static_cast<float>(p->w)) < 0.5f && std::abs(dh - static_cast<float>(p->h)) < 0.5f)
            dst = {std::round(c.x + (c.w - static_cast<float>(p->w)) / 2),
                   std::round(c.y + (c.h - static_cast<float>(p->h)) / 2), static_cast<float>(p->w),
                   static_cast<float>(p->h)};
        if (pass_ == Pass::Draw) copyPart(*p, dst, c);
        return;
    }
    const Affine& t = c.transform;
    const float perUnitX = c.w, perUnitY = c.h;
    const bool aligned = c.flags & kPixelAligned;
    // Where the part's rectangle lands when nothing turns it.
    SDL_FRect dst{t.tx + (p->x - c.x) * perUnitX, t.ty + (p->y - c.y) * perUnitY, p->unitsW * perUnitX,
                  p->unitsH * perUnitY};
    if (aligned && std::abs(dst.w - static_cast<float>(p->w)) < 0.5f &&
        std::abs(dst.h - static_cast<float>(p->h)) < 0.5f)
        dst = {std::round(dst.x), std::round(dst.y), static_cast<float>(p->w),
               static_cast<float>(p->h)};
    const bool stretched = dst.w != static_cast<float>(p->w) || dst.h != static_cast<float>(p->h);
    if (aligned && !(software_ && stretched)) {
        if (pass_ == Pass::Draw) copyPart(*p, dst, c);
        return;
    }
    if (pass_ == Pass::Draw) SDL_SetTextureBlendMode(p->texture, sdl(c.blend));
    turned(*p, c);
}

bool SceneRenderer::prepare(const DrawList& list) {
    art_->setScale(list.artScale);
    const int before = art_->rasterised();
    art_->collect(prepareSeconds_);
    preparing_ = true;
    unready_ = false;
    for (const DrawCommand& c : list.commands)
        if (c.op == DrawOp::Part) raster(list, c);
    preparing_ = false;
    if (unready_ || art_->rasterised() != before) return false;
    if (sizedScene_ == engine_.activeScene()) return true;
    // Its parts all made, the textures its turned parts are resampled into are made too while
    // the last picture stays up (a frame later if any was), a margin given for their turning.
    sizedScene_ = engine_.activeScene();
    const int made = turnTexturesMade_, laid = texts_->laidOut();
    pass_ = Pass::Size;
    ++turnPass_;
    for (const DrawCommand& c : list.commands) {
        if (c.op == DrawOp::Part) part(list, c);
        if (c.op == DrawOp::Text) laidOut(list, c);  // its texts too
    }
    pass_ = Pass::Draw;
    return turnTexturesMade_ == made && texts_->laidOut() == laid;
}

void SceneRenderer::turned(const VectorArt::Part& p, const DrawCommand& c) {
    const Affine& t = c.transform;
    // Texel (u, v) of the raster lands at A·(corner + (u / su, v / sv) − origin) + t.
    const float su = static_cast<float>(p.w) / p.unitsW, sv = static_cast<float>(p.h) / p.unitsH;
    auto screen = [&](float u, float v) {
        const float qx = p.x + u / su - c.x, qy = p.y + v / sv - c.y;
        return SDL_FPoint{t.a * qx + t.c * qy + t.tx, t.b * qx + t.d * qy + t.ty};
    };
    const SDL_FPoint corners[4] = {screen(0, 0), screen(static_cast<float>(p.w), 0),
                                   screen(static_cast<float>(p.w), static_cast<float>(p.h)),
                                   screen(0, static_cast<float>(p.h))};
    if (!software_) {
        if (pass_ != Pass::Draw) return;
        // The renderer's own triangles, filtered as the texture asks.
        const SDL_Color tint = sdl(c.color);
        const SDL_Vertex quad[4] = {{corners[0], tint, {0, 0}},
                                    {corners[1], tint, {1, 0}},
                                    {corners[2], tint, {1, 1}},
                                    {corners[3], tint, {0, 1}}};
        static constexpr int kQuad[6] = {0, 1, 2, 0, 2, 3};
        SDL_RenderGeometry(renderer_, p.texture, quad, 4, kQuad, 6);
        return;
    }
    // The software renderer turns or stretches a copy through a new surface each time, and its
    // triangles take the nearest texel: the part is resampled here, smoothly, into a kept texture.
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const SDL_FPoint& q : corners) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    const int left = static_cast<int>(std::floor(x0)), top = static_cast<int>(std::floor(y0));
    const int w = static_cast<int>(std::ceil(x1)) - left, h = static_cast<int>(std::ceil(y1)) - top;
    const float det = t.a * t.d - t.b * t.c;
    if (w <= 0 || h <= 0 || w > kLargestTurn || h > kLargestTurn || !(std::abs(det) > 1e-12f) || p.premultiplied.empty()) return;
    if (pass_ == Pass::Size) {
        turnTexture(w + w / 4 + kTurnMargin, h + h / 4 + kTurnMargin, c);
        return;
    }
    Turn* made = turnTexture(w, h, c);
    if (!made) return;
    Turn& slot = *made;
    SDL_Texture* texture = slot.texture;
    const Resample job{&p, &c, texture, nullptr, 0, left, top, w, h, det};
    // A part placed as in the last picture (a weapon held still) keeps what was resampled.
    std::uint64_t holds = hashValue(p.serial, hashValue(left, hashValue(top, hashValue(w, hashValue(h, 1)))));
    for (const float f : {t.a, t.b, t.c, t.d, t.tx, t.ty, c.x, c.y}) holds = hashValue(f, holds);
    const bool unchanged = holds != 0 && slot.holds == holds && slot.left == left && slot.top == top &&
                           slot.usedW == w && slot.usedH == h;
    if (unchanged && pass_ == Pass::Gather) {
        slot.resampledFor = pictures_;
        return;
    }
    const bool ahead = unchanged || (slot.resampledFor == pictures_ && slot.left == left && slot.top == top &&
                                     slot.usedW == w && slot.usedH == h);
    if (!ahead) {
        const SDL_Rect area{0, 0, w, h};
        Resample locked = job;
        if (SDL_LockTexture(texture, &area, &locked.pixels, &locked.pitch) != 0) return;
        slot.left = left;
        slot.top = top;
        slot.usedW = w;
        slot.usedH = h;
        slot.holds = holds;
        if (pass_ == Pass::Gather) {
            // Resampled with the picture's other turned parts, all at once, before it is drawn.
            slot.resampledFor = pictures_;
            resamples_.push_back(locked);
            return;
        }
        resampleRows(locked, 0, h);
        SDL_UnlockTexture(texture);
    }
    SDL_SetTextureBlendMode(texture, sdl(c.blend));
    const SDL_Rect from{0, 0, w, h};
    const SDL_FRect to{static_cast<float>(left), static_cast<float>(top), static_cast<float>(w), static_cast<float>(h)};
    SDL_SetTextureAlphaMod(texture, c.color.a);
    SDL_SetTextureColorMod(texture, c.color.r, c.color.g, c.color.b);
    SDL_RenderCopyF(renderer_, texture, &from, &to);
}

void SceneRenderer::resampleRows(const Resample& j, int firstRow, int lastRow) {
    const VectorArt::Part& p = *j.part;
    const DrawCommand& c = *j.command;
    const Affine& t = c.transform;
    const float su = static_cast<float>(p.w) / p.unitsW, sv = static_cast<float>(p.h) / p.unitsH;
    const int left = j.left, top = j.top, w = j.w;
    // Back from a pixel's centre to the texel it samples: (u, v) = S·(A⁻¹·(X − t) + origin − corner).
    const float det = j.det;
    const float ia = t.d / det, ib = -t.b / det, ic = -t.c / det, id = t.a / det;
    const std::uint32_t* src = p.premultiplied.data();
    // u and v are linear along a row: only the span whose texels can reach the raster is
    // sampled (a turned part's box is mostly empty), widened by two pixels against rounding.
    const double du = static_cast<double>(ia) * su, dv = static_cast<double>(ib) * sv;
    for (int y = firstRow; y < lastRow; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(j.pixels) + static_cast<std::ptrdiff_t>(y) * j.pitch);
        const float sy = static_cast<float>(top + y) + 0.5f - t.ty;
        auto at = [&](int x, float& u, float& v) {
            const float sx = static_cast<float>(left + x) + 0.5f - t.tx;
            u = (ia * sx + ic * sy + c.x - p.x) * su - 0.5f;
            v = (ib * sx + id * sy + c.y - p.y) * sv - 0.5f;
        };
        float u0 = 0, v0 = 0;
        at(0, u0, v0);
        double from = 0, to = w;
        auto within = [&](double start, double slope, double hi) {
            // Where start + slope·x lies in [-1, hi): outside it every tap is off the raster.
            if (slope == 0.0) {
                if (start < -1.0 || start >= hi) to = from;
                return;
            }
            double a = (-1.0 - start) / slope, b = (hi - start) / slope;
            if (a > b) std::swap(a, b);
            from = std::max(from, a);
            to = std::min(to, b);
        };
        within(u0, du, p.w);
        within(v0, dv, p.h);
        const int first = to > from ? std::clamp(static_cast<int>(std::floor(from)) - 2, 0, w) : w;
        const int last = to > from ? std::clamp(static_cast<int>(std::ceil(to)) + 2, first, w) : w;
        std::fill(row, row + first, 0u);
        int x = first;
#if defined(__SSE2__)
        const __m128 icsy = _mm_set1_ps(ic * sy), idsy = _mm_set1_ps(id * sy), half = _mm_set1_ps(0.5f);
        for (; x + 4 <= last; x += 4) {
            // As at(), four pixels at a time.
            const __m128 sx = _mm_sub_ps(
                _mm_add_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(left + x), _mm_set_epi32(3, 2, 1, 0))), half),
                _mm_set1_ps(t.tx));
            const __m128 u = _mm_sub_ps(
                _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(ia), sx), icsy), _mm_set1_ps(c.x)),
                                      _mm_set1_ps(p.x)),
                           _mm_set1_ps(su)),
                half);
            const __m128 v = _mm_sub_ps(
                _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(ib), sx), idsy), _mm_set1_ps(c.y)),
                                      _mm_set1_ps(p.y)),
                           _mm_set1_ps(sv)),
                half);
            sampleFour(src, p.w, p.h, u, v, row + x);
        }
#endif
        for (; x < last; ++x) {
            float u = 0, v = 0;
            at(x, u, v);
            row[x] = sample(src, p.w, p.h, u, v);
        }
        std::fill(row + last, row + w, 0u);
    }
}

void SceneRenderer::resampleAhead(const DrawList& list) {
    // Every turned part of the picture found first and resampled together, a band of rows to
    // each thread that takes one, so that no part waits on the one before it.
    pass_ = Pass::Gather;
    resamples_.clear();
    ++turnPass_;
    for (const DrawCommand& c : list.commands)
        if (c.op == DrawOp::Part) part(list, c);
    pass_ = Pass::Draw;
    ++turnPass_;
    if (resamples_.empty()) return;
    int rows = 0;
    for (const Resample& r : resamples_) rows += r.h;
    auto body = [this](int first, int last) {
        int start = 0;
        for (const Resample& r : resamples_) {
            const int from = std::max(first, start), to = std::min(last, start + r.h);
            if (from < to) resampleRows(r, from - start, to - start);
            start += r.h;
        }
    };
    bands_->run(rows, kResampleBand, body);
    for (const Resample& r : resamples_) SDL_UnlockTexture(r.texture);
}

std::uint32_t SceneRenderer::sample(const std::uint32_t* px, int w, int h, float u, float v) {
    // Bilinear between premultiplied texels (outside the raster: transparent), straight alpha out.
    if (!(u >= -1.0f && v >= -1.0f && u < static_cast<float>(w) && v < static_cast<float>(h)))
        return 0;
    // floor, without the library's range test: u and v are within the raster here.
    int iu = static_cast<int>(u), iv = static_cast<int>(v);
    iu -= u < static_cast<float>(iu);
    iv -= v < static_cast<float>(iv);
    const float du = u - static_cast<float>(iu), dv = v - static_cast<float>(iv);
    const float weights[4] = {(1.0f - du) * (1.0f - dv), du * (1.0f - dv), (1.0f - du) * dv, du * dv};
    std::uint32_t q[4] = {0, 0, 0, 0};  // texels off the raster are clear
    if (iu >= 0 && iv >= 0 && iu + 1 < w && iv + 1 < h) {
        const std::uint32_t* at = px + static_cast<std::size_t>(iv) * static_cast<std::size_t>(w) + static_cast<std::size_t>(iu);
        q[0] = at[0];
        q[1] = at[1];
        q[2] = at[w];
        q[3] = at[w + 1];
        // Four clear texels are clear and four of one opaque colour are that colour, as the
        // filter below gives them.
        if ((q[0] | q[1] | q[2] | q[3]) == 0) return 0;
        if (q[0] == q[1] && q[0] == q[2] && q[0] == q[3] && (q[0] >> 24) == 0xff) return q[0];
    } else {
        for (int k = 0; k < 4; ++k) {
            const int xx = iu + (k & 1), yy = iv + (k >> 1);
            if (xx >= 0 && yy >= 0 && xx < w && yy < h)
                q[k] = px[static_cast<std::size_t>(yy) * static_cast<std::size_t>(w) + static_cast<std::size_t>(xx)];
        }
    }
#if defined(__SSE2__)
    // The four channels side by side: the same products and sums as one channel at a time.
    const __m128i zero = _mm_setzero_si128();
    __m128 acc = _mm_setzero_ps();  // blue, green, red, alpha
    for (int k = 0; k < 4; ++k) {
        const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(q[k])), zero), zero);
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(weights[k]), _mm_cvtepi32_ps(wide)));
    }
    const float alpha = _mm_cvtss_f32(_mm_shuffle_ps(acc, acc, _MM_SHUFFLE(3, 3, 3, 3)));
    if (alpha < 0.5f) return 0;
    const __m128 straight = _mm_min_ps(
        _mm_add_ps(_mm_div_ps(_mm_mul_ps(acc, _mm_set1_ps(255.0f)), _mm_set1_ps(alpha)), _mm_set1_ps(0.5f)),
        _mm_set1_ps(255.0f));
    __m128i bytes = _mm_cvttps_epi32(straight);
    bytes = _mm_packus_epi16(_mm_packs_epi32(bytes, bytes), zero);
    return static_cast<std::uint32_t>(alpha + 0.5f) << 24 |
           (static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes)) & 0xffffffu);
#else
    float acc[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        acc[0] += weights[k] * static_cast<float>(q[k] >> 24);
        acc[1] += weights[k] * static_cast<float>((q[k] >> 16) & 0xff);
        acc[2] += weights[k] * static_cast<float>((q[k] >> 8) & 0xff);
        acc[3] += weights[k] * static_cast<float>(q[k] & 0xff);
    }
    if (acc[0] < 0.5f) return 0;
    auto channel = [&](float premultipliedValue) {
        return static_cast<std::uint32_t>(std::min(255.0f, premultipliedValue * 255.0f / acc[0] + 0.5f));
    };
    return static_cast<std::uint32_t>(acc[0] + 0.5f) << 24 | channel(acc[1]) << 16 | channel(acc[2]) << 8 | channel(acc[3]);
#endif
}

SceneRenderer::Turn* SceneRenderer::turnTexture(int w, int h, const DrawCommand& c) {
    // A texture per turned part (document_, id_, and which of its kind in the picture) and way
    // of copying it, kept from picture to picture and grown to fit: a part that comes and goes
    // leaves the others' textures as they were, and a texture always copied the same way (into
    // one target, with one blend, tinted or not, faded or not) keeps its blit, which SDL remakes
    // and allocates for whenever one of these changes.
    const bool tinted = (c.color.r & c.color.g & c.color.b) != 0xff, faded = c.color.a != 0xff;
    std::uint64_t key = hashText(id_, hashText(document_));
    key = hashValue(reinterpret_cast<std::uintptr_t>(SDL_GetRenderTarget(renderer_)), key);
    key = hashValue(static_cast<int>(c.blend) * 4 + (tinted ? 2 : 0) + (faded ? 1 : 0), key);
    Turn* slot = nullptr;
    for (bool found = true; found;) {
        found = false;
        for (Turn& t : turnTextures_)
            if (t.key == key) {
                found = true;
                if (t.pass != turnPass_) slot = &t;
                break;
            }
        if (slot) break;
        if (found) ++key;  // another of its kind has that one in this picture
    }
    if (!slot) {
        // The one unused longest, unless there are few yet.
        for (Turn& t : turnTextures_)
            if (t.pass != turnPass_ && (!slot || t.pass < slot->pass)) slot = &t;
        if (!slot || turnTextures_.size() < kKeptTurns) {
            turnTextures_.push_back({});
            slot = &turnTextures_.back();
        }
        slot->key = key;
        slot->resampledFor = -1;
        slot->holds = 0;
    }
    slot->pass = turnPass_;
    if (slot->w < w || slot->h < h) {
        if (slot->texture) SDL_DestroyTexture(slot->texture);
        // A part that outgrows its texture (a flash flaring) may grow again: half as much again
        // as it needs, so that it stops growing within a few pictures. A small one (a flash, a
        // shell) spins, and its box changes shape as it does: square, it fits every turn.
        const auto grown = [](int have, int need) { return have >= need ? have : std::min(kLargestTurn, need + need / 2); };
        const int side = std::max(w, h) <= kSpinningTurn ? std::max(w, h) : 0;
        slot->w = grown(slot->w, std::max(w, side));
        slot->h = grown(slot->h, std::max(h, side));
        slot->texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, slot->w, slot->h);
        ++turnTexturesMade_;
        slot->resampledFor = -1;
        slot->holds = 0;
        if (!slot->texture) {
            slot->w = slot->h = 0;
            return nullptr;
        }
        SDL_SetTextureScaleMode(slot->texture, SDL_ScaleModeNearest);
    }
    return slot->texture ? slot : nullptr;
}

bool SceneRenderer::onStep(float relativeX, float relativeY) {
    // Within a thousandth of the scale the raster of step 0 is drawn pixel for pixel.
    return std::abs(relativeX - 1.0f) <= 1e-3f && std::abs(relativeY - 1.0f) <= 1e-3f;
}

bool SceneRenderer::steady(float relativeX, float relativeY) {
    // A size kept for kSteadyPictures pictures in a row is kept: the part is rasterised at it
    // exactly and drawn pixel for pixel (a stretched copy costs the software renderer a surface
    // each time). A size that keeps changing, as a flaring flash's or a growing button's, is
    // drawn from the nearest step.
    // A part seen for the first time is taken at its word: most keep the size they come in at,
    // and its first raster costs the same either way.
    const std::uint64_t part = hashText(id_, hashText(document_));
    const bool known = partsSeen_.find(part) != nullptr;
    if (!known) partsSeen_.put(part, [](char&) {});
    const std::uint64_t key = hashValue(relativeY, hashValue(relativeX, part));
    Seen* seen = sizes_.find(key);
    if (!seen) {
        sizes_.put(key, [](Seen&) {}) = {pictures_, known ? 1 : kSteadyPictures};
        return !known;
    }
    if (seen->last != pictures_) seen->run = seen->last + 1 == pictures_ ? seen->run + 1 : 1;
    seen->last = pictures_;
    return seen->run >= kSteadyPictures;
}

void SceneRenderer::copyPart(const VectorArt::Part& p, const SDL_FRect& dst, const DrawCommand& c) {
    // A large part is bands of rows, each its own texture: each band to its share of `dst`.
    const float perRow = dst.h / static_cast<float>(p.h);
    for (const VectorArt::Tile& tile : p.tiles) {
        SDL_SetTextureBlendMode(tile.texture, sdl(c.blend));
        if (p.tiles.size() == 1) {
            copy(tile.texture, dst, c.color);
            break;
        }
        const SDL_FRect band{dst.x, dst.y + static_cast<float>(tile.y) * perRow, dst.w, static_cast<float>(tile.h) * perRow};
        copy(tile.texture, band, c.color);
    }
}

void SceneRenderer::copy(SDL_Texture* texture, const SDL_FRect& dst, Rgba color) {
    SDL_SetTextureAlphaMod(texture, color.a);
    SDL_SetTextureColorMod(texture, color.r, color.g, color.b);
    SDL_RenderCopyF(renderer_, texture, nullptr, &dst);
}

void SceneRenderer::particles(const DrawList& list, const DrawCommand& c) {
    const DrawParticle* p = list.particles.data() + c.first;
    if (!(c.flags & kSoft)) {
        for (std::uint32_t i = 0; i < c.count; ++i) {
            SDL_SetRenderDrawColor(renderer_, p[i].color.r, p[i].color.g, p[i].color.b,
                                   p[i].color.a);
            const SDL_FRect r{p[i].x - p[i].size / 2, p[i].y - p[i].size / 2, p[i].size, p[i].size};
            SDL_RenderFillRectF(renderer_, &r);
        }
        return;
    }
    if (software_) {
        // Each particle from a disc made at its size, copied pixel for pixel: the software
        // renderer stretches a copy through a surface it makes each time.
        for (std::uint32_t i = 0; i < c.count; ++i) {
            const int n = std::clamp(static_cast<int>(std::lround(p[i].size)), 1, kLargestDot);
            const std::uint64_t key = static_cast<std::uint64_t>(n);
            SDL_Texture** dot = softDots_.find(key);
            if (!dot) {
                SDL_Texture*& made = softDots_.put(key, [](SDL_Texture*& old) {
                    if (old) SDL_DestroyTexture(old);
                    old = nullptr;
                });
                made = makeSoftDot(n);
                dot = &made;
            }
            if (!*dot) continue;
            SDL_SetTextureBlendMode(*dot, sdl(c.blend));
            const float half = static_cast<float>(n) * 0.5f;
            copy(*dot, {std::round(p[i].x - half), std::round(p[i].y - half), static_cast<float>(n), static_cast<float>(n)},
                 p[i].color);
        }
        return;
    }
    if (!softDot_) softDot_ = makeSoftDot(kSoftDotSize);
    if (!softDot_ || c.count == 0) return;
    verts_.clear();
    indices_.clear();
    for (std::uint32_t i = 0; i < c.count; ++i) {
        const SDL_Color col = sdl(p[i].color);
        const float h = p[i].size * 0.5f, x = p[i].x, y = p[i].y;
        const int first = static_cast<int>(verts_.size());
        verts_.push_back({{x - h, y - h}, col, {0, 0}});
        verts_.push_back({{x + h, y - h}, col, {1, 0}});
        verts_.push_back({{x + h, y + h}, col, {1, 1}});
        verts_.push_back({{x - h, y + h}, col, {0, 1}});
        indices_.insert(indices_.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }
    SDL_SetTextureBlendMode(softDot_, sdl(c.blend));
    SDL_RenderGeometry(renderer_, softDot_, verts_.data(), static_cast<int>(verts_.size()),
                       indices_.data(), static_cast<int>(indices_.size()));
}

SDL_Texture* SceneRenderer::white() {
    // Plain shapes go through the textured path: the software renderer blends untextured
    // triangles through a surface it makes for each call.
    if (white_) return white_;
    const std::uint32_t px[4] = {0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu};
    white_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 2, 2);
    if (!white_) return nullptr;
    SDL_UpdateTexture(white_, nullptr, px, 2 * 4);
    SDL_SetTextureBlendMode(white_, SDL_BLENDMODE_BLEND);
    return white_;
}

SDL_Texture* SceneRenderer::makeSoftDot(int n) {
    // A white disc whose alpha falls off smoothly to nothing at its rim.
    std::vector<std::uint32_t> px(static_cast<std::size_t>(n * n));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f) / n * 2.0f - 1.0f,
                        dy = (static_cast<float>(y) + 0.5f) / n * 2.0f - 1.0f;
            const float r = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
            const float a = std::pow(1.0f - r * r, 2.0f);
            px[static_cast<std::size_t>(y * n + x)] =
                static_cast<std::uint32_t>(a * 255.0f + 0.5f) << 24 | 0xffffffu;
        }
    SDL_Texture* t =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, n, n);
    if (!t) return nullptr;
    SDL_UpdateTexture(t, nullptr, px.data(), n * 4);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    return t;
}

bool SceneRenderer::beginLayer(const DrawList& list, const DrawCommand& c) {
    if (c.tag >= std::size(layers_) || list.width <= 0 || list.height <= 0) return false;
    LayerTextures& l = layers_[c.tag];
    if (!l.layer || !l.steady || l.w != list.width || l.h != list.height) {
        for (SDL_Texture* t : {l.layer, l.steady})
            if (t) SDL_DestroyTexture(t);
        l.layer = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                    list.width, list.height);
        l.steady = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                     list.width, list.height);
        l.w = list.width;
        l.h = list.height;
    }
    // No render targets here: the layer is drawn straight into the picture.
    if (!l.layer || !l.steady || SDL_SetRenderTarget(renderer_, l.layer) != 0) return false;
    if (c.flags & kClear) {
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    return true;
}

void SceneRenderer::compositeLayer(const DrawCommand& c) {
    if (c.tag >= std::size(layers_)) return;
    LayerTextures& l = layers_[c.tag];
    if (!l.layer || !l.steady) return;
    SDL_SetRenderTarget(renderer_, l.steady);
    SDL_SetTextureBlendMode(l.layer, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(l.layer, c.color.a);
    SDL_RenderCopy(renderer_, l.layer, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, picture_);
    SDL_SetTextureBlendMode(l.steady, sdl(c.blend));
    SDL_RenderCopy(renderer_, l.steady, nullptr, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

void SceneRenderer::triangulate(const DrawPoint* poly, std::size_t count, std::vector<int>& out,
                                std::vector<int>& v) {
    // Ear clipping: fine for the few dozen points of a weapon outline.
    out.clear();
    const int n = static_cast<int>(count);
    if (n < 3) return;
    float area = 0.0f;
    for (int i = 0; i < n; ++i) {
        const DrawPoint a = poly[i], b = poly[(i + 1) % n];
        area += a.x * b.y - b.x * a.y;
    }
    v.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = area > 0 ? i : n - 1 - i;
    auto P = [&](int i) { return poly[i]; };
    int guard = 0;
    while (v.size() > 2 && guard++ < 4 * n * n) {
        bool clipped = false;
        const int m = static_cast<int>(v.size());
        for (int i = 0; i < m; ++i) {
            const int a = v[static_cast<std::size_t>((i + m - 1) % m)],
                      b = v[static_cast<std::size_t>(i)],
                      c = v[static_cast<std::size_t>((i + 1) % m)];
            if (cross2(P(a), P(b), P(c)) <= 0.0f) continue;  // reflex corner
            bool inside = false;
            for (int j = 0; j < m && !inside; ++j) {
                const int q = v[static_cast<std::size_t>(j)];
                if (q == a || q == b || q == c) continue;
                inside = cross2(P(a), P(b), P(q)) >= 0 && cross2(P(b), P(c), P(q)) >= 0 &&
                         cross2(P(c), P(a), P(q)) >= 0;
            }
            if (inside) continue;
            out.insert(out.end(), {a, b, c});
            v.erase(v.begin() + i);
            clipped = true;
            break;
        }
        if (!clipped) break;  // degenerate outline: draw what we have
    }
}

std::vector<int> SceneRenderer::triangulate(const std::vector<SDL_FPoint>& polygon) {
    std::vector<DrawPoint> points;
    for (SDL_FPoint p : polygon) points.push_back({p.x, p.y});
    std::vector<int> out, scratch;
    triangulate(points.data(), points.size(), out, scratch);
    return out;
}

const std::vector<int>& SceneRenderer::outline(const DrawPoint* p, std::uint32_t count) {
    // The shape relative to its first point, on a fine grid: its key and what a hit must match.
    grid_.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        grid_.push_back(static_cast<std::int32_t>(std::lround((p[i].x - p[0].x) * kOutlineGrid)));
        grid_.push_back(static_cast<std::int32_t>(std::lround((p[i].y - p[0].y) * kOutlineGrid)));
    }
    const std::uint64_t key = hashBytes(grid_.data(), grid_.size() * sizeof(std::int32_t));
    if (const Outline* kept = outlines_.find(key); kept && kept->grid == grid_) return kept->triangles;
    Outline& fresh = outlines_.put(key, [](Outline&) {});
    fresh.grid.assign(grid_.begin(), grid_.end());  // the storage of an outline given over is reused
    triangulate(p, count, fresh.triangles, scratch_);
    ++triangulated_;
    return fresh.triangles;
}

float SceneRenderer::width(std::string_view s, int pixelHeight) {
    int w = 0, h = 0;
    return texts_->size(s, pixelHeight, w, h) ? static_cast<float>(w) : -1.0f;
}

float SceneRenderer::lineHeight(std::string_view s, int pixelHeight) {
    int w = 0, h = 0;
    return texts_->size(s, pixelHeight, w, h) ? static_cast<float>(h) : 0.0f;
}

const TextCache::Text* SceneRenderer::laidOut(const DrawList& list, const DrawCommand& c) {
    // Bold labels are rasterised once in white and tinted; the card's plain texts in their own
    // colour, whose edges come out a little differently.
    const bool regular = c.flags & kRegularFont;
    return texts_->text(list.string(c.text), static_cast<int>(c.size), regular, regular ? c.color : Rgba{255, 255, 255, 255});
}

void SceneRenderer::text(const DrawList& list, const DrawCommand& c) {
    const TextCache::Text* t = laidOut(list, c);
    if (!t) return;
    const bool regular = c.flags & kRegularFont;
    const Rgba white{255, 255, 255, 255};
    const Rgba tint = regular ? white : c.color;
    SDL_SetTextureColorMod(t->texture, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(t->texture, tint.a);
    // At whole pixels the glyphs keep the hinting they were rendered with.
    const SDL_FRect dst{std::round(c.x - static_cast<float>(t->w) / 2),
                        std::round(c.y - static_cast<float>(t->h) / 2), static_cast<float>(t->w),
                        static_cast<float>(t->h)};
    SDL_RenderCopyF(renderer_, t->texture, nullptr, &dst);
}

}  // namespace rd

