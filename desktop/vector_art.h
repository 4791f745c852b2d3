// Vector artwork for the desktop: SVG documents under content/art, each moving part a group with
// an id. A part is rasterised once per picture scale into a texture and kept; a new scale (the
// window resized, or moved to a screen of another pixel density) drops the old textures and
// rasterises again on first use. A part drawn bigger, smaller or squeezed is rasterised at one of
// a bounded set of scales about that, and only so many rasters are kept (the least recently used
// goes first), so that a part that keeps changing size costs a few textures and no growth.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "desktop/lru_cache.h"
#include "engine/draw/draw_list.h"

namespace rd {

/// The largest artwork file read; the game's own are a few kilobytes.
inline constexpr std::uintmax_t kMaxArtBytes = 1u << 20;
/// Rasters kept, at most, and the pixels they may take together (4 bytes each, the texture's
/// and its copy counted).
inline constexpr std::size_t kKeptRasters = 512;
inline constexpr std::size_t kKeptRasterPixels = std::size_t{16} << 20;
/// A part drawn at another size than the scale is rasterised at the nearest of the steps of
/// 2^(1/kStepsPerOctave), along each axis, from 2^kLowestOctave to 2^kHighestOctave times it.
inline constexpr int kStepsPerOctave = 4;
inline constexpr int kLowestOctave = -3;
inline constexpr int kHighestOctave = 2;
/// The steps of a part rasterised at its exact size (see part()).
inline constexpr int kExactStepsPerOctave = 1 << 14;

class VectorArt {
public:
    /// A rasterised part: its texture and the rectangle of the document it covers, in document
    /// units (x right, y down, as in the SVG).
    struct Part {
        SDL_Texture* texture = nullptr;
        int w = 0;
        int h = 0;
        float x = 0.0f;
        float y = 0.0f;
        float unitsW = 0.0f;
        float unitsH = 0.0f;
        /// The texture's pixels, w x h, ARGB premultiplied by alpha (for a front end that turns
        /// them itself).
        std::vector<std::uint32_t> premultiplied;
    };

    VectorArt(SDL_Renderer* renderer, std::filesystem::path artDir);
    ~VectorArt();
    VectorArt(const VectorArt&) = delete;
    VectorArt& operator=(const VectorArt&) = delete;

    /// Pixels per document unit for what follows; a change drops every cached texture.
    void setScale(float pixelsPerUnit);
    float scale() const { return scale_; }

    /// The part `id` of `document` ("ak47.svg"), the whole document for an empty id; null when
    /// the document or the part is missing or empty (reported once on standard error). A
    /// document is read only from inside the art folder (no absolute name, no "..", no link
    /// leading out), only up to kMaxArtBytes, and only when it declares no entities (no
    /// document type with declarations of its own) and is UTF-8. A part
    /// drawn bigger or smaller than the scale (`relativeX` across, `relativeY` up and down) is
    /// rasterised at the nearest step (see kStepsPerOctave), so a scaled object costs a few
    /// textures, not one per size; `unitsW` and `unitsH` stay in document units. `exact`: at
    /// the size asked for, for a part that keeps its size and is drawn pixel for pixel (kept
    /// in the same bounded cache). The part is valid until the next call.
    const Part* part(const std::string& document, const std::string& id, float relativeX = 1.0f,
                     float relativeY = 1.0f, bool exact = false);

    /// Number of rasterisations done so far (the cache at work, for tests).
    int rasterised() const { return rasterised_; }
    /// Rasters kept now, and their pixels.
    std::size_t kept() const { return parts_.size(); }
    std::size_t keptPixels() const { return pixels_; }

    /// The step a relative size is rasterised at: 0 for 1, else whole steps of kStepsPerOctave
    /// per octave, within kLowestOctave .. kHighestOctave.
    static int scaleStep(float relative);

private:
    struct Document;
    /// A raster and what it was made from.
    struct Kept {
        std::string document, id;
        int stepX = 0, stepY = 0, per = 0;
        bool made = false;
        Part part;
    };
    Document* document(const std::string& name);
    void dropTextures();
    void drop(Kept& k);
    bool rasterise(Document& doc, const std::string& documentName, const std::string& id, double relativeX,
                   double relativeY, Part& out);

    SDL_Renderer* renderer_;
    std::filesystem::path dir_;
    float scale_ = 1.0f;
    int rasterised_ = 0;
    std::size_t pixels_ = 0;
    std::map<std::string, std::unique_ptr<Document>> documents_;
    LruCache<Kept> parts_{kKeptRasters};
};

}  // namespace rd
