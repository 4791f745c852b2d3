// Vector artwork for the desktop: SVG documents under content/art, each moving part a group with
// an id. A part is rasterised once per picture scale into a texture and kept; a new scale (the
// window resized, or moved to a screen of another pixel density) drops the old textures and
// rasterises again on first use.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "engine/draw/draw_list.h"

namespace rd {

/// The largest artwork file read; the game's own are a few kilobytes.
inline constexpr std::uintmax_t kMaxArtBytes = 1u << 20;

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
    /// rasterised in steps of about 9 %, so a scaled object costs a few textures, not one per
    /// size; `unitsW` and `unitsH` stay in document units.
    const Part* part(const std::string& document, const std::string& id, float relativeX = 1.0f,
                     float relativeY = 1.0f);

    /// Number of rasterisations done so far (the cache at work, for tests).
    int rasterised() const { return rasterised_; }

private:
    struct Document;
    Document* document(const std::string& name);
    void dropTextures();

    SDL_Renderer* renderer_;
    std::filesystem::path dir_;
    float scale_ = 1.0f;
    int rasterised_ = 0;
    std::map<std::string, std::unique_ptr<Document>> documents_;
    std::map<std::tuple<std::string, std::string, int, int>, Part> parts_;
};

}  // namespace rd
