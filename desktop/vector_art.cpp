#include "desktop/vector_art.h"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/quote.h"

namespace rd {

struct VectorArt::Document {
    RsvgHandle* handle = nullptr;
    RsvgRectangle viewBox{0, 0, 0, 0};
    /// Each part's ink as the library reports it, in document units from the viewBox's corner
    /// (empty: none, or not known).
    std::map<std::string, RsvgRectangle> ink;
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
    : renderer_(renderer), dir_(std::move(artDir)) {
    SDL_RendererInfo info{};
    // Another renderer filters a stretched copy across a texture's edge, so it keeps one.
    if (SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE)) tileRows_ = -1;
}

VectorArt::~VectorArt() {
    if (worker_.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        worker_.join();
    }
    dropTextures();
}

void VectorArt::destroy(Part& part) {
    for (Tile& t : part.tiles)
        if (t.texture) SDL_DestroyTexture(t.texture);
    part = {};
}

void VectorArt::drop(Kept& k) {
    destroy(k.part);
    pixels_ -= 2 * static_cast<std::size_t>(k.part.w) * static_cast<std::size_t>(k.part.h);
    k.part = {};
    k.made = false;
}

void VectorArt::dropTextures() {
    dropUpload();
    parts_.clear([this](Kept& k) { drop(k); });
}

void VectorArt::dropUpload() {
    if (!uploadingNow_) return;
    destroy(uploaded_);
    std::erase(queued_, uploading_.key);
    uploadingNow_ = false;
}

void VectorArt::setScale(float pixelsPerUnit) {
    if (!(pixelsPerUnit > 0.0f)) return;
    // Within a thousandth the old textures are as sharp as new ones would be.
    if (std::abs(pixelsPerUnit - scale_) <= scale_ * 1e-3f) return;
    scale_ = pixelsPerUnit;
    dropTextures();
}

namespace {

namespace fs = std::filesystem;

/// The file `name` names inside `dir`, or why it is refused: names stay inside the art folder,
/// as sound names stay inside the sound folder (no absolute path, no "..", and no link on the
/// way that leads out of it).
fs::path artFile(const fs::path& dir, const std::string& name, std::string& why) {
    const fs::path rel = fs::path(name).lexically_normal();
    if (name.empty() || !rel.is_relative() || rel.has_root_name() || *rel.begin() == "..") {
        why = "names a file outside the art folder";
        return {};
    }
    std::error_code ec;
    const fs::path file = dir / rel;
    if (!fs::exists(file, ec)) {
        why = "no such file in the art folder";
        return {};
    }
    const fs::path realDir = fs::canonical(dir, ec);
    const fs::path real = ec ? fs::path() : fs::canonical(file, ec);
    const auto [d, f] = std::mismatch(realDir.begin(), realDir.end(), real.begin(), real.end());
    if (ec || d != realDir.end()) {
        why = "leads out of the art folder";
        return {};
    }
    return real;
}

/// Why the text of an artwork file is not handed to the SVG library, empty when it may be. A
/// document type with declarations of its own can define entities that expand to billions of
/// bytes (and the parser's way out of that leaks); artwork needs none, so it is refused before
/// parsing. The text must be UTF-8 (or plain ASCII), so that what is searched here is what the
/// parser reads.
std::string refusedText(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return "is not UTF-8 text";
    std::string_view t = text;
    if (t.starts_with("\xef\xbb\xbf")) t.remove_prefix(3);
    const std::size_t first = t.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || t[first] != '<') return "is not UTF-8 text";
    if (t.substr(first).starts_with("<?xml")) {
        const std::string_view declaration = t.substr(first, t.find("?>", first) - first);
        if (const std::size_t at = declaration.find("encoding"); at != std::string_view::npos) {
            const std::size_t open = declaration.find_first_of("\"'", at);
            const std::size_t close = open == std::string_view::npos ? open : declaration.find(declaration[open], open + 1);
            std::string value(close == std::string_view::npos ? std::string_view() : declaration.substr(open + 1, close - open - 1));
            for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (value != "utf-8" && value != "us-ascii") return "declares an encoding other than UTF-8";
        }
    }
    if (text.find("<!ENTITY") != std::string_view::npos) return "declares entities";
    for (std::size_t at = text.find("<!DOCTYPE"); at != std::string_view::npos; at = text.find("<!DOCTYPE", at + 1)) {
        const std::size_t end = text.find_first_of("[>", at);
        if (end != std::string_view::npos && text[end] == '[') return "has a document type with declarations of its own";
    }
    return {};
}

void report(const std::string& name, const std::string& what) {
    std::fprintf(stderr, "artwork %s: %s\n", quote(name).c_str(), what.c_str());
}

}  // namespace

VectorArt::Document* VectorArt::document(const std::string& name) { return document(documents_, name, true); }

VectorArt::Document* VectorArt::document(Documents& documents, const std::string& name, bool reported) {
    if (auto it = documents.find(name); it != documents.end()) return it->second.get();
    auto doc = std::make_unique<Document>();
    std::string why;
    const fs::path file = artFile(dir_, name, why);
    std::string text;
    if (why.empty()) {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(file, ec);
        if (ec || !fs::is_regular_file(file, ec)) why = "cannot be read";
        else if (size > kMaxArtBytes) why = "is larger than " + std::to_string(kMaxArtBytes) + " bytes";
    }
    if (why.empty()) {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) why = "cannot be read";
        else if (text.size() > kMaxArtBytes) why = "is larger than " + std::to_string(kMaxArtBytes) + " bytes";
        else why = refusedText(text);
    }
    if (why.empty()) {
        GError* error = nullptr;
        doc->handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error);
        if (!doc->handle) why = error ? printable(error->message) : "cannot be read";
        if (error) g_error_free(error);
    }
    if (doc->handle) {
        gboolean hasW = FALSE, hasH = FALSE, hasBox = FALSE;
        RsvgLength w{}, h{};
        rsvg_handle_get_intrinsic_dimensions(doc->handle, &hasW, &w, &hasH, &h, &hasBox, &doc->viewBox);
        if (!hasBox) {
            why = "the document has no viewBox";
            g_object_unref(doc->handle);
            doc->handle = nullptr;
        }
    }
    if (!why.empty() && reported) report(name, why);
    return documents.emplace(name, std::move(doc)).first->second.get();
}

int VectorArt::scaleStep(float relative) {
    if (!(relative > 0.0f) || std::abs(relative - 1.0f) <= 1e-3f) return 0;
    return static_cast<int>(std::lround(
        std::clamp(std::log2(relative), static_cast<float>(kLowestOctave), static_cast<float>(kHighestOctave)) *
        kStepsPerOctave));
}

namespace {
/// A size as rasterised exactly: in steps fine enough that a part a screen wide lands within
/// half a pixel of it.
int exactStep(float relative) {
    if (!(relative > 0.0f) || std::abs(relative - 1.0f) <= 1e-5f) return 0;
    return static_cast<int>(std::lround(std::clamp(std::log2(relative), -12.0f, 4.0f) * kExactStepsPerOctave));
}
}  // namespace

VectorArt::Wanted VectorArt::wanted(const std::string& documentName, const std::string& id, float relativeX,
                                     float relativeY, bool exact) {
    Wanted w;
    w.per = exact ? kExactStepsPerOctave : kStepsPerOctave;
    w.stepX = exact ? exactStep(relativeX) : scaleStep(relativeX);
    w.stepY = exact ? exactStep(relativeY) : scaleStep(relativeY);
    w.key = hashValue(w.per, hashValue(w.stepY, hashValue(w.stepX, hashText(id, hashText(documentName)))));
    if (Kept* k = parts_.find(w.key); k && k->stepX == w.stepX && k->stepY == w.stepY && k->per == w.per &&
                                            k->id == id && k->document == documentName) {
        w.kept = k;
        k->usedIn = picture_;
    }
    return w;
}

VectorArt::Kept& VectorArt::keep(const Wanted& w, const std::string& documentName, const std::string& id) {
    Kept& k = parts_.put(w.key, [this](Kept& old) { drop(old); });
    k.document.assign(documentName);
    k.id.assign(id);
    k.stepX = w.stepX;
    k.stepY = w.stepY;
    k.per = w.per;
    k.made = true;
    k.usedIn = picture_;
    return k;
}

const VectorArt::Part* VectorArt::kept(Kept& k, Pixels& pixels) {
    if (!upload(pixels, k.part)) return nullptr;
    return counted(k);
}

const VectorArt::Part* VectorArt::counted(Kept& k) {
    ++rasterised_;
    pixels_ += 2 * static_cast<std::size_t>(k.part.w) * static_cast<std::size_t>(k.part.h);  // and their copy
    // Over the pixel budget: the least recently used go, never one this picture asked for (the
    // picture holds its parts until it is drawn, and the one just made is among them).
    while (pixels_ > kKeptRasterPixels && parts_.size() > 1) {
        const Kept* old = parts_.oldest();
        if (old == &k || (picture_ > 0 && old->usedIn == picture_)) break;
        parts_.dropOldest([this](Kept& gone) { drop(gone); });
    }
    return &k.part;
}

const VectorArt::Part* VectorArt::part(const std::string& documentName, const std::string& id, float relativeX,
                                       float relativeY, bool exact) {
    const Wanted w = wanted(documentName, id, relativeX, relativeY, exact);
    if (w.kept) return w.kept->part.texture ? &w.kept->part : nullptr;  // a failure is remembered too: reported once
    Kept& k = keep(w, documentName, id);
    Document* doc = document(documentName);
    Pixels pixels;
    std::string why;
    if (!doc->handle) return nullptr;
    if (!draw(*doc, id, scale_ * std::exp2(static_cast<double>(w.stepX) / w.per),
              scale_ * std::exp2(static_cast<double>(w.stepY) / w.per), pixels, why)) {
        if (!why.empty()) report(documentName, why);
        return nullptr;
    }
    return kept(k, pixels);
}

bool VectorArt::ready(const std::string& documentName, const std::string& id, float relativeX, float relativeY,
                      bool exact) {
    const Wanted w = wanted(documentName, id, relativeX, relativeY, exact);
    if (w.kept) return true;
    if (std::find(queued_.begin(), queued_.end(), w.key) != queued_.end()) return false;
    queued_.push_back(w.key);
    Job job;
    job.key = w.key;
    job.stepX = w.stepX;
    job.stepY = w.stepY;
    job.per = w.per;
    job.scale = scale_;
    job.document = documentName;
    job.id = id;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
    wake_.notify_one();
    return false;
}

bool VectorArt::collect(double seconds) {
    const Uint64 start = SDL_GetPerformanceCounter();
    const Uint64 budget = static_cast<Uint64>(static_cast<double>(SDL_GetPerformanceFrequency()) * seconds);
    bool any = false;
    while (!queued_.empty()) {
        if (any && SDL_GetPerformanceCounter() - start >= budget) break;
        if (uploadingNow_) {
            if (!uploadTile(uploading_.pixels, uploaded_)) dropUpload();
            else if (uploaded_.tiles.back().y + uploaded_.tiles.back().h == uploaded_.h) finishUpload();
            any = true;
            continue;
        }
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (done_.empty()) break;
            taken_ = std::move(done_.front());
            done_.pop_front();
        }
        if (taken_.scale != scale_) {  // made for another scale: of no use
            std::erase(queued_, taken_.key);
            continue;
        }
        if (const Kept* k = parts_.find(taken_.key); k && k->stepX == taken_.stepX && k->stepY == taken_.stepY &&
                                                      k->per == taken_.per && k->id == taken_.id &&
                                                      k->document == taken_.document) {
            std::erase(queued_, taken_.key);
            continue;  // made meanwhile
        }
        if (taken_.drawn && tileRows_ != 0 && taken_.pixels.h > tileRows(taken_.pixels.w)) {
            // Still asked for (ready() says no) until its last band is a texture.
            uploading_ = std::move(taken_);
            uploaded_ = Part{nullptr, uploading_.pixels.w, uploading_.pixels.h, uploading_.pixels.x,
                             uploading_.pixels.y, uploading_.pixels.unitsW, uploading_.pixels.unitsH, {}, {}};
            uploadingNow_ = true;
            continue;
        }
        std::erase(queued_, taken_.key);
        const Wanted w{taken_.key, taken_.stepX, taken_.stepY, taken_.per, nullptr};
        Kept& k = keep(w, taken_.document, taken_.id);
        if (!taken_.drawn) {
            // Remembered as part() remembers it, and reported once from here (the document's
            // own faults by reading it here).
            if (document(taken_.document)->handle && !taken_.why.empty()) report(taken_.document, taken_.why);
            continue;
        }
        kept(k, taken_.pixels);
        any = true;
    }
    return !queued_.empty();
}

void VectorArt::finishUpload() {
    uploadingNow_ = false;
    std::erase(queued_, uploading_.key);
    const Job& j = uploading_;
    if (const Kept* k = parts_.find(j.key);
        k && k->stepX == j.stepX && k->stepY == j.stepY && k->per == j.per && k->id == j.id && k->document == j.document) {
        destroy(uploaded_);  // made meanwhile
        return;
    }
    Kept& k = keep(Wanted{j.key, j.stepX, j.stepY, j.per, nullptr}, j.document, j.id);
    uploaded_.premultiplied = std::move(uploading_.pixels.premultiplied);
    uploaded_.serial = ++serials_;
    k.part = std::move(uploaded_);
    uploaded_ = {};
    counted(k);
}

void VectorArt::work() {
    // Its own documents: a document's handle is not shared between threads.
    Documents documents;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        Document* doc = document(documents, job.document, false);
        job.drawn = doc->handle &&
                    draw(*doc, job.id, job.scale * std::exp2(static_cast<double>(job.stepX) / job.per),
                         job.scale * std::exp2(static_cast<double>(job.stepY) / job.per), job.pixels, job.why);
        lock.lock();
        done_.push_back(std::move(job));
    }
}

bool VectorArt::draw(Document& doc, const std::string& id, double sx, double sy, Pixels& out, std::string& why) {
    const std::string layer = id.empty() ? std::string() : "#" + id;
    const char* layerId = id.empty() ? nullptr : layer.c_str();
    if (layerId && !rsvg_handle_has_sub(doc.handle, layerId)) {
        why = "no part " + quote(id);
        return false;
    }
    const RsvgRectangle box = doc.viewBox;
    // The part is drawn into a canvas about its own ink, with a margin, and cropped to its
    // pixels: the library's ink rectangles are off for stroked curves and for groups with
    // opacity. Ink found at the canvas's edge means they were off by more than the margin: the
    // part is drawn again on a canvas of the whole document.
    auto found = doc.ink.find(id);
    if (found == doc.ink.end()) {
        RsvgRectangle ink{0, 0, 0, 0}, logical{0, 0, 0, 0};
        const RsvgRectangle unit{0.0, 0.0, box.width, box.height};
        if (!rsvg_handle_get_geometry_for_layer(doc.handle, layerId, &unit, &ink, &logical, nullptr))
            ink = {0, 0, 0, 0};
        found = doc.ink.emplace(id, ink).first;
    }
    const RsvgRectangle ink = found->second;
    for (const bool whole : {false, true}) {
        double ox = 0.0, oy = 0.0, w0 = box.width * sx, h0 = box.height * sy;
        if (!whole && ink.width > 0.0 && ink.height > 0.0) {
            const double marginX = 4.0 + 0.1 * ink.width * sx, marginY = 4.0 + 0.1 * ink.height * sy;
            ox = std::max(0.0, std::floor(ink.x * sx - marginX));
            oy = std::max(0.0, std::floor(ink.y * sy - marginY));
            w0 = std::min(box.width * sx, (ink.x + ink.width) * sx + marginX) - ox;
            h0 = std::min(box.height * sy, (ink.y + ink.height) * sy + marginY) - oy;
        } else if (!whole) {
            continue;
        }
        const int cw = static_cast<int>(std::ceil(w0)), ch = static_cast<int>(std::ceil(h0));
        if (cw <= 0 || ch <= 0 || cw > 8192 || ch > 8192) return false;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cw, ch);
        cairo_t* cr = cairo_create(surface);
        cairo_translate(cr, -ox, -oy);
        // The document keeps its proportions in the viewport; a squeezed part is squeezed by cairo.
        cairo_scale(cr, 1.0, sy / sx);
        const RsvgRectangle placed{0.0, 0.0, box.width * sx, box.height * sx};
        GError* error = nullptr;
        const bool drawn = rsvg_handle_render_layer(doc.handle, cr, layerId, &placed, &error);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        if (!drawn) {
            why = "part " + quote(id) + " cannot be drawn" + (error ? ": " + printable(error->message) : "");
            if (error) g_error_free(error);
            cairo_surface_destroy(surface);
            return false;
        }
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        auto row = [&](int y) {
            return reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        };
        int x0 = cw, y0 = ch, x1 = -1, y1 = -1;
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
                if (row(y)[x] >> 24) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
        const bool clipped = x1 >= 0 && ((ox > 0 && x0 == 0) || (oy > 0 && y0 == 0) ||
                                         (x1 == cw - 1 && ox + cw < box.width * sx - 0.5) ||
                                         (y1 == ch - 1 && oy + ch < box.height * sy - 0.5));
        if (!whole && (clipped || x1 < 0)) {  // the ink lies elsewhere than reported: look everywhere
            cairo_surface_destroy(surface);
            continue;
        }
        if (x1 < 0) {  // nothing drawn
            cairo_surface_destroy(surface);
            return false;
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
        out.premultiplied = pixels;
        unpremultiply(pixels.data(), pixels.size());
        out.straight = std::move(pixels);
        out.w = w;
        out.h = h;
        out.x = static_cast<float>(box.x + (ox + x0) / sx);
        out.y = static_cast<float>(box.y + (oy + y0) / sy);
        out.unitsW = static_cast<float>(w / sx);
        out.unitsH = static_cast<float>(h / sy);
        return true;
    }
    return false;
}

bool VectorArt::upload(Pixels& pixels, Part& out) {
    out = Part{nullptr, pixels.w, pixels.h, pixels.x, pixels.y, pixels.unitsW, pixels.unitsH, {}, {}};
    while (out.tiles.empty() || out.tiles.back().y + out.tiles.back().h < out.h)
        if (!uploadTile(pixels, out)) {
            destroy(out);
            return false;
        }
    out.premultiplied = std::move(pixels.premultiplied);
    out.serial = ++serials_;
    return true;
}

int VectorArt::tileRows(int width) const {
    if (tileRows_ == 0 || width <= 0) return std::numeric_limits<int>::max();
    return std::max(1, static_cast<int>(kTilePixels / static_cast<std::size_t>(width)));
}

bool VectorArt::uploadTile(const Pixels& pixels, Part& out) {
    const int y = out.tiles.empty() ? 0 : out.tiles.back().y + out.tiles.back().h;
    const int h = std::min(pixels.h - y, tileRows(pixels.w));
    SDL_Texture* tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, pixels.w, h);
    if (!tex) return false;
    SDL_UpdateTexture(tex, nullptr, pixels.straight.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(pixels.w),
                      pixels.w * 4);
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(tex, SDL_ScaleModeLinear);
    out.tiles.push_back({tex, y, h});
    out.texture = out.tiles.front().texture;
    return true;
}

}  // namespace rd
