// One picture as a list of drawing commands, in the order they are drawn, in pixels of the
// output (x right, y down, from the top left). The core fills it each frame (engine/draw/scene_draw.h);
// a front end only executes it: the desktop with SDL (desktop/renderer.cpp), the browser with a
// 2D canvas reading the flat form below out of the WebAssembly memory.
//
// Colours are bytes, already rounded as they are to be shown; `color.a` is the opacity. Every
// command is one fixed-size record; what varies in length (outlines, particles, strings) lies in
// arrays of the list that a record points into. The storage is kept from picture to picture:
// once it has grown to a scene's size, filling a list allocates nothing.
//
// Per command (fields not named are zero):
//   Clear           the whole output (or layer) set to `color`, blending nothing.
//   Rect            a filled box x, y, w, h in `color`, alpha-blended.
//   Frame           four bands `size` pixels thick just inside the box x, y, w, h, drawn top,
//                   bottom, left, right, in `color`.
//   Polygon         the simple polygon (either winding) points[first .. first+count) filled.
//   Polyline        lines one pixel wide from each of points[first .. first+count) to the next.
//   Gradient        the box x, y, w, h shaded from `color` at its top to `color2` at its bottom.
//   Part            artwork: the group `text2` (empty: the whole drawing) of the SVG document
//                   `text` under content/art, tinted by color.rgb (white: as drawn) at opacity
//                   color.a, blended as `blend`. Placed (no kFitted): a point q of the document,
//                   in its own units (x right, y down), lands at transform·(q − (x, y)) + (tx, ty).
//                   The same map taken apart, for a front end that draws a turned, scaled box:
//                   w and h are the pixels per document unit along the document's x and y,
//                   `size` the turn in degrees clockwise, mirrored when the determinant is
//                   negative (the document's y flipped before the turn).
//                   kPixelAligned: the transform neither turns nor mirrors; a part whose raster
//                   is as big as it is drawn goes on whole pixels, keeping its rasterised edges.
//                   kFitted: the whole drawing, as far as it has ink, scaled to fit the box x, y,
//                   w, h keeping its proportions, centred, its top left on whole pixels (the ink's
//                   extent is known only to the rasteriser).
//   Particles       particles[first .. first+count), each a square of its size about its
//                   centre, blended as `blend`: with kSoft a white disc fading to nothing at its
//                   rim tinted by the particle's colour, else a plain square.
//   Text            the string `text` in DejaVu Sans Bold (kRegularFont: DejaVu Sans) of `size`
//                   pixels, centred on x, y, on whole pixels, in `color`; `w` is the width it was
//                   fitted to (0: none), `tag` its TextRole.
//   LayerBegin      what follows, up to LayerEnd, goes into the off-screen layer `tag` (a Layer)
//                   of the output's size instead of the picture; kClear: cleared to opaque black
//                   first.
//   LayerEnd        back to the picture.
//   LayerComposite  the layer `tag` is eased into the front end's steady copy of it (drawn over
//                   that copy at opacity color.a), and the steady copy is drawn onto the picture
//                   blended as `blend` (None: replacing it).
// A front end without off-screen layers draws a layer's commands straight into the picture
// and skips LayerComposite. Nothing is clipped: no scene needs it. A seven-segment read-out
// comes as its rectangles, lit and unlit, so a front end knows nothing of digits; a screen
// fade is a Rect over the whole output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace rd {

enum class DrawOp : std::uint8_t {
    Clear,
    Rect,
    Frame,
    Polygon,
    Polyline,
    Gradient,
    Part,
    Particles,
    Text,
    LayerBegin,
    LayerEnd,
    LayerComposite,
};
inline constexpr std::uint8_t kDrawOpCount = 12;

/// How a command's pixels go onto what lies below.
enum class Blend : std::uint8_t { Alpha, Add, None };

/// The off-screen layers of the comfort options (engine/draw/comfort_effects.h).
enum class Layer : std::uint8_t { World, Light };

/// Document units of artwork per world unit: artwork is authored at 100 SVG user units per
/// world unit.
inline constexpr float kArtUnitsPerWorld = 100.0f;

/// What a text is, for a front end that styles or tests by it.
enum class TextRole : std::uint8_t { Button, Caption, Toggle, Text, Overlay, Card };

// Command flags.
inline constexpr std::uint8_t kFitted = 1;        // Part
inline constexpr std::uint8_t kPixelAligned = 2;  // Part
inline constexpr std::uint8_t kSoft = 1;          // Particles
inline constexpr std::uint8_t kRegularFont = 1;   // Text
inline constexpr std::uint8_t kClear = 1;         // LayerBegin

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

/// A 2D linear map with a translation: (x, y) -> (a·x + c·y + tx, b·x + d·y + ty).
struct Affine {
    float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f, tx = 0.0f, ty = 0.0f;
    bool operator==(const Affine&) const = default;
};

/// A string of the list's table: `length` bytes from `offset`, followed by a NUL.
struct StringRef {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    bool operator==(const StringRef&) const = default;
};

struct DrawCommand {
    DrawOp op = DrawOp::Rect;
    Blend blend = Blend::Alpha;
    std::uint8_t flags = 0;
    std::uint8_t tag = 0;
    Rgba color{};
    Rgba color2{};
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    float size = 0.0f;
    Affine transform{};
    std::uint32_t first = 0, count = 0;
    StringRef text{}, text2{};
    bool operator==(const DrawCommand&) const = default;
};

struct DrawPoint {
    float x = 0.0f, y = 0.0f;
    bool operator==(const DrawPoint&) const = default;
};

struct DrawParticle {
    float x = 0.0f, y = 0.0f, size = 0.0f;
    Rgba color{};
    bool operator==(const DrawParticle&) const = default;
};

class DrawList {
public:
    int width = 0;
    int height = 0;
    /// Pixels per document unit of artwork drawn at its authored size: the scale a front end
    /// that rasterises artwork keeps its rasters at (a part drawn bigger or smaller is a
    /// multiple of it).
    float artScale = 1.0f;

    std::vector<DrawCommand> commands;
    std::vector<DrawPoint> points;
    std::vector<DrawParticle> particles;
    /// The strings, each followed by a NUL.
    std::vector<char> strings;

    /// Empties the list for a picture of `w` x `h`, keeping its storage.
    void clear(int w, int h);

    DrawCommand& add(DrawOp op) {
        commands.push_back({});
        commands.back().op = op;
        return commands.back();
    }
    /// Copies `a` followed by `b` into the table.
    StringRef addString(std::string_view a, std::string_view b = {});
    std::string_view string(StringRef s) const {
        if (s.length == 0 || static_cast<std::size_t>(s.offset) + s.length > strings.size())
            return {};
        return {strings.data() + s.offset, s.length};
    }
    /// The string's first character, NUL-terminated (for C interfaces).
    const char* cString(StringRef s) const {
        return s.length == 0 ? "" : strings.data() + s.offset;
    }

    void rect(float x, float y, float w, float h, Rgba color);
    void frame(float x, float y, float w, float h, float thickness, Rgba color);
};

/// Colour channels from 0..1 to bytes as they are shown (clamped, rounded to nearest).
std::uint8_t toByte(float v);
Rgba rgba(float r, float g, float b, float alpha = 1.0f);

// --- the flat form --------------------------------------------------------------------------
//
// One buffer, every number little-endian, every part starting on a multiple of 4 bytes:
//
//   header, 40 bytes:
//     0  u32  magic 0x4C445244 (the bytes "DRDL")
//     4  u16  version (kDrawListVersion)
//     6  u16  bytes per command record (kCommandBytes)
//     8  i32  width            12  i32  height
//    16  f32  artScale         20  u32  commands
//    24  u32  points           28  u32  particles
//    32  u32  string bytes     36  u32  reserved (0)
//   then the commands, kCommandBytes each:
//     0 u8 op   1 u8 blend   2 u8 flags   3 u8 tag
//     4 u8×4 color (r, g, b, a)   8 u8×4 color2
//    12 f32 x   16 f32 y   20 f32 w   24 f32 h   28 f32 size
//    32 f32×6 transform a, b, c, d, tx, ty
//    56 u32 first   60 u32 count
//    64 u32 text offset   68 u32 text length   72 u32 text2 offset   76 u32 text2 length
//   then the points, 8 bytes each (f32 x, f32 y);
//   then the particles, 16 bytes each (f32 x, f32 y, f32 size, u8×4 colour);
//   then the string table (UTF-8, each string followed by a NUL), padded with NULs to a
//   multiple of 4.
// A reader refuses another magic or version; a record longer than it knows is read for the
// fields it knows (later versions only add fields at the end).

inline constexpr std::uint32_t kDrawListMagic = 0x4C445244u;
inline constexpr std::uint16_t kDrawListVersion = 1;
inline constexpr std::size_t kDrawHeaderBytes = 40;
inline constexpr std::size_t kCommandBytes = 80;
inline constexpr std::size_t kPointBytes = 8;
inline constexpr std::size_t kParticleBytes = 16;

/// Writes `list` into `out` (its storage kept from call to call).
void serialise(const DrawList& list, std::vector<std::uint8_t>& out);
/// Reads a buffer written by serialise() into `list`; false (and `list` unchanged in meaning)
/// when it is not one: wrong magic or version, cut short, or a command pointing outside its
/// arrays.
bool deserialise(const std::uint8_t* data, std::size_t size, DrawList& list);

}  // namespace rd
