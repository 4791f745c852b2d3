// Vector artwork for the desktop: SVG documents under content/art, each moving part a group with
// an id. A part is rasterised once per picture scale into a texture and kept; a new scale (the
// window resized, or moved to a screen of another pixel density) drops the old textures and
// rasterises again on first use. A part drawn bigger, smaller or squeezed is rasterised at one of
// a bounded set of scales about that, and only so many rasters are kept (the least recently used
// goes first), so that a part that keeps changing size costs a few textures and no growth. A part
// asked for ahead (ready()) is rasterised on a thread of its own, away from the frames, and made a
// texture on the next collect(). On the software renderer a large raster is made several
// textures, each a band of its rows, and a few bands a frame at most: a texture's memory is
// cleared as it is made, and a backdrop's all at once would hold up its frame.
#pragma once

#include <SDL.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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
/// The pixels of a band of a large raster on the software renderer, about: its texture is made
/// in well under a millisecond.
inline constexpr std::size_t kTilePixels = std::size_t{1} << 18;
/// A part drawn at another size than the scale is rasterised at the nearest of the steps of
/// 2^(1/kStepsPerOctave), along each axis, from 2^kLowestOctave to 2^kHighestOctave times it.
inline constexpr int kStepsPerOctave = 4;
inline constexpr int kLowestOctave = -3;
inline constexpr int kHighestOctave = 2;
/// The steps of a part rasterised at its exact size (see part()).
inline constexpr int kExactStepsPerOctave = 1 << 14;

class VectorArt {
public:
    /// A band of a part's rows, [y, y + h), as a texture of its own.
    struct Tile {
        SDL_Texture* texture = nullptr;
        int y = 0;
        int h = 0;
    };
    /// A rasterised part: its texture and the rectangle of the document it covers, in document
    /// units (x right, y down, as in the SVG).
    struct Part {
        SDL_Texture* texture = nullptr;  // the first of `tiles`
        int w = 0;
        int h = 0;
        float x = 0.0f;
        float y = 0.0f;
        float unitsW = 0.0f;
        float unitsH = 0.0f;
        /// The texture's pixels, w x h, ARGB premultiplied by alpha (for a front end that turns
        /// them itself).
        std::vector<std::uint32_t> premultiplied;
        /// The textures that make it up, top to bottom (one unless it is large).
        std::vector<Tile> tiles;
        /// Tells this raster from any other made before or after it.
        std::uint64_t serial = 0;
    };

    VectorArt(SDL_Renderer* renderer, std::filesystem::path artDir);
    ~VectorArt();
    VectorArt(const VectorArt&) = delete;
    VectorArt& operator=(const VectorArt&) = delete;

    /// Pixels per document unit for what follows; a change drops every cached texture.
    void setScale(float pixelsPerUnit);
    /// A new picture begins: a part handed out since the last call stays until the next one,
    /// whatever the pixel budget, so a picture may hold on to all it asked for.
    void beginPicture() { ++picture_; }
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

    /// Whether part() would find this raster made (and so cost no rasterising); if not, it is
    /// rasterised on a thread of its own, away from the frame, and collect() brings it in.
    bool ready(const std::string& document, const std::string& id, float relativeX = 1.0f,
               float relativeY = 1.0f, bool exact = false);
    /// Keeps the rasters made away from the frame so far, spending about `seconds` on it past
    /// the first; true while some are still to come.
    bool collect(double seconds);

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
    using Documents = std::map<std::string, std::unique_ptr<Document>>;
    /// A part's pixels and where they lie, before they are a texture.
    struct Pixels {
        int w = 0, h = 0;
        float x = 0.0f, y = 0.0f, unitsW = 0.0f, unitsH = 0.0f;
        std::vector<std::uint32_t> premultiplied, straight;
    };
    /// A raster asked for away from the frame.
    struct Job {
        std::uint64_t key = 0;
        int stepX = 0, stepY = 0, per = 0;
        float scale = 0.0f;
        std::string document, id, why;
        bool drawn = false;
        Pixels pixels;
    };
    /// A raster and what it was made from.
    struct Kept {
        std::string document, id;
        int stepX = 0, stepY = 0, per = 0;
        bool made = false;
        std::uint64_t usedIn = 0;  // the picture it was last asked for in
        Part part;
    };
    /// The raster a size asks for, and the one kept for it (null: none yet).
    struct Wanted {
        std::uint64_t key = 0;
        int stepX = 0, stepY = 0, per = 0;
        Kept* kept = nullptr;
    };
    Wanted wanted(const std::string& document, const std::string& id, float relativeX, float relativeY, bool exact);
    Kept& keep(const Wanted& w, const std::string& document, const std::string& id);
    /// `k` made from `pixels`, counted; null when it cannot be a texture.
    const Part* kept(Kept& k, Pixels& pixels);
    /// `k`, its part made, counted and the pixel budget kept.
    const Part* counted(Kept& k);
    /// Rows of a band of a raster `width` across.
    int tileRows(int width) const;
    Document* document(const std::string& name);
    /// `name` read into `documents`, what is wrong with it reported when `reported`.
    Document* document(Documents& documents, const std::string& name, bool reported);
    void dropTextures();
    void drop(Kept& k);
    /// Rasterises part `id` at sx, sy pixels per unit; touches nothing but `doc`, so another
    /// thread may with its own. Why it cannot in `why` (empty: nothing drawn, nothing to report).
    static bool draw(Document& doc, const std::string& id, double sx, double sy, Pixels& out, std::string& why);
    bool upload(Pixels& pixels, Part& out);
    /// The next band of `pixels` made a texture of `out`; false when it cannot be.
    bool uploadTile(const Pixels& pixels, Part& out);
    /// The raster being made textures a few bands a frame, kept once all are made.
    void finishUpload();
    void dropUpload();
    static void destroy(Part& part);
    void work();

    SDL_Renderer* renderer_;
    std::filesystem::path dir_;
    float scale_ = 1.0f;
    std::uint64_t picture_ = 0;
    int rasterised_ = 0;
    std::size_t pixels_ = 0;
    Documents documents_;
    LruCache<Kept> parts_{kKeptRasters};
    std::vector<std::uint64_t> queued_;  // rasters asked for away from the frame, not yet kept
    Job taken_;
    std::uint64_t serials_ = 0;
    int tileRows_ = 0;  // rows of a band of a large raster; 0: one texture whatever its size
    Job uploading_;
    Part uploaded_;
    bool uploadingNow_ = false;
    // Shared with the thread that rasterises away from the frame.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_, done_;
    bool stopping_ = false;
    std::thread worker_;
};

}  // namespace rd
