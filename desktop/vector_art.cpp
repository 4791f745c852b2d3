#include "desktop/vector_art.h"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace rd {

struct VectorArt::Document {
    RsvgHandle* handle = nullptr;
    RsvgRectangle viewBox{0, 0, 0, 0};
    ~Document() {
        if (handle) g_object_unref(handle);
    }
};

namespace {
// A transparent margin lets a turned part's edges fade out instead of ending sharp.
constexpr int kPad = 1;

/// cairo keeps colour premultiplied by alpha; SDL's standard blend modes expect it straight.
void unpremultiply(std::uint32_t* px, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t p = px[i];
        const std::uint32_t a = p >> 24;
        if (a == 0 || a == 255) continue;
        auto ch = [&](int shift) { return std::min<std::uint32_t>(255, (((p >> shift) & 0xff) * 255 + a / 2) / a); };
        px[i] = a << 24 | ch(16) << 16 | ch(8) << 8 | ch(0);
    }
}
}  // namespace

VectorArt::VectorArt(SDL_Renderer* renderer, std::filesystem::path artDir)
    : renderer_(renderer), dir_(std::move(artDir)) {}

VectorArt::~VectorArt() { dropTextures(); }

void VectorArt::dropTextures() {
    for (auto& [key, p] : parts_)
        if (p.texture) SDL_DestroyTexture(p.texture);
    parts_.clear();
}

void VectorArt::setScale(float pixelsPerUnit) {
    if (!(pixelsPerUnit > 0.0f)) return;
    // Within a thousandth the old textures are as sharp as new ones would be.
    if (std::abs(pixelsPerUnit - scale_) <= scale_ * 1e-3f) return;
    scale_ = pixelsPerUnit;
    dropTextures();
}

VectorArt::Document* VectorArt::document(const std::string& name) {
    if (auto it = documents_.find(name); it != documents_.end()) return it->second.get();
    auto doc = std::make_unique<Document>();
    const std::string file = (dir_ / name).string();
    GError* error = nullptr;
    doc->handle = rsvg_handle_new_from_file(file.c_str(), &error);
    if (!doc->handle) {
        std::fprintf(stderr, "artwork %s: %s\n", file.c_str(), error ? error->message : "cannot be read");
        if (error) g_error_free(error);
    } else {
        gboolean hasW = FALSE, hasH = FALSE, hasBox = FALSE;
        RsvgLength w{}, h{};
        rsvg_handle_get_intrinsic_dimensions(doc->handle, &hasW, &w, &hasH, &h, &hasBox, &doc->viewBox);
        if (!hasBox) {
            std::fprintf(stderr, "artwork %s: the document has no viewBox\n", file.c_str());
            g_object_unref(doc->handle);
            doc->handle = nullptr;
        }
    }
    return documents_.emplace(name, std::move(doc)).first->second.get();
}

namespace {
int scaleStep(float relative) {
    if (!(relative > 0.0f) || std::abs(relative - 1.0f) <= 1e-3f) return 0;
    return static_cast<int>(std::lround(std::clamp(std::log2(relative), -12.0f, 4.0f) * 8.0f));
}
}  // namespace

const VectorArt::Part* VectorArt::part(const std::string& documentName, const std::string& id, float relativeX,
                                       float relativeY) {
    const int stepX = scaleStep(relativeX), stepY = scaleStep(relativeY);
    const auto key = std::make_tuple(documentName, id, stepX, stepY);
    if (auto it = parts_.find(key); it != parts_.end()) return it->second.texture ? &it->second : nullptr;
    Part& out = parts_[key];  // a failure is remembered too: reported once, never retried
    Document* doc = document(documentName);
    if (!doc->handle) return nullptr;

    const std::string layer = id.empty() ? std::string() : "#" + id;
    const char* layerId = id.empty() ? nullptr : layer.c_str();
    if (layerId && !rsvg_handle_has_sub(doc->handle, layerId)) {
        std::fprintf(stderr, "artwork %s: no part \"%s\"\n", documentName.c_str(), id.c_str());
        return nullptr;
    }
    // The part is drawn into a canvas of the whole document and cropped to its pixels: the
    // library's own ink rectangles are off for stroked curves and for groups with opacity.
    const double sx = scale_ * std::exp2(stepX / 8.0), sy = scale_ * std::exp2(stepY / 8.0);
    const RsvgRectangle box = doc->viewBox;
    const int cw = static_cast<int>(std::ceil(box.width * sx)), ch = static_cast<int>(std::ceil(box.height * sy));
    if (cw <= 0 || ch <= 0 || cw > 8192 || ch > 8192) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cw, ch);
    cairo_t* cr = cairo_create(surface);
    // The document keeps its proportions in the viewport; a squeezed part is squeezed by cairo.
    cairo_scale(cr, 1.0, sy / sx);
    const RsvgRectangle placed{0.0, 0.0, box.width * sx, box.height * sx};
    GError* error = nullptr;
    const bool drawn = rsvg_handle_render_layer(doc->handle, cr, layerId, &placed, &error);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (!drawn) {
        std::fprintf(stderr, "artwork %s: part \"%s\" cannot be drawn%s%s\n", documentName.c_str(), id.c_str(),
                     error ? ": " : "", error ? error->message : "");
        if (error) g_error_free(error);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    auto row = [&](int y) { return reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride); };
    int x0 = cw, y0 = ch, x1 = -1, y1 = -1;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
            if (row(y)[x] >> 24) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) {  // nothing drawn
        cairo_surface_destroy(surface);
        return nullptr;
    }
    x0 = std::max(0, x0 - kPad);
    y0 = std::max(0, y0 - kPad);
    x1 = std::min(cw - 1, x1 + kPad);
    y1 = std::min(ch - 1, y1 + kPad);
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
        std::copy_n(row(y0 + y) + x0, static_cast<std::size_t>(w),
                    pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w));
    cairo_surface_destroy(surface);
    unpremultiply(pixels.data(), pixels.size());

    SDL_Texture* tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!tex) return nullptr;
    SDL_UpdateTexture(tex, nullptr, pixels.data(), w * 4);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    ++rasterised_;
    out = Part{tex, w, h, static_cast<float>(box.x + x0 / sx), static_cast<float>(box.y + y0 / sy),
               static_cast<float>(w / sx), static_cast<float>(h / sy)};
    return &out;
}

}  // namespace rd
