/*
 * Fills a picture's command list and turns it into one flat byte buffer and back. Commands hold
 * offsets and counts into the list's shared arrays, not pointers, so those arrays can be copied
 * out whole and the references still hold after reading. Writer and Reader are mirror images, and
 * serialise() and deserialise() must name the fields in the same order. The reader works out where
 * each section begins from the header's counts before it touches a record, and fills a separate
 * list that replaces the caller's at the very end.
 */
#include "engine/draw/draw_list.h"

#include <algorithm>
#include <cstring>

namespace rd {

// The vectors keep their capacity, but a StringRef or a first/count taken before this call no
// longer means anything. artScale falls back to 1, so a caller that needs another scale sets it
// after clearing.
void DrawList::clear(int w, int h) {
    width = w;
    height = h;
    artScale = 1.0f;
    commands.clear();
    points.clear();
    particles.clear();
    strings.clear();
}

// The length leaves out the closing NUL, though the table grows by it: "ab" and "c" added to an
// empty table give offset 0, length 3, and the next string starts at 4. Neither view may point
// into `strings` itself, since inserting can move the storage under it.
StringRef DrawList::addString(std::string_view a, std::string_view b) {
    const StringRef s{static_cast<std::uint32_t>(strings.size()),
                      static_cast<std::uint32_t>(a.size() + b.size())};
    strings.insert(strings.end(), a.begin(), a.end());
    strings.insert(strings.end(), b.begin(), b.end());
    strings.push_back('\0');
    return s;
}

// The reference from add() points into `commands`, so it is good only until the next command is
// added.
void DrawList::rect(float x, float y, float w, float h, Rgba color) {
    DrawCommand& c = add(DrawOp::Rect);
    c.x = x;
    c.y = y;
    c.w = w;
    c.h = h;
    c.color = color;
}

void DrawList::frame(float x, float y, float w, float h, float thickness, Rgba color) {
    DrawCommand& c = add(DrawOp::Frame);
    c.x = x;
    c.y = y;
    c.w = w;
    c.h = h;
    c.size = thickness;
    c.color = color;
}

// Clamping comes first so that the cast stays within a byte. Adding a half makes the truncation
// round: 0.5 gives 128.0 and so 128, while 1 gives 255.5 and so 255.
std::uint8_t toByte(float v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

Rgba rgba(float r, float g, float b, float alpha) {
    return {toByte(r), toByte(g), toByte(b), toByte(alpha)};
}

// --- the flat form ----------------------------------------------------------------------------

namespace {

// Numbers are split by shifting, lowest byte first, so the buffer is the same whatever the byte
// order of the machine.
class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}
    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void i32(int v) { u32(static_cast<std::uint32_t>(v)); }
    void f32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(bits);
    }
    void color(Rgba c) {
        u8(c.r);
        u8(c.g);
        u8(c.b);
        u8(c.a);
    }

private:
    std::vector<std::uint8_t>& out_;
};

// The reads check nothing and simply move on; the caller must know beforehand that the bytes are
// there. has() subtracts unsigned numbers, so it holds only while the position is not past the
// end.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool has(std::size_t n) const { return n <= size_ - at_; }
    void seek(std::size_t at) { at_ = at; }
    std::size_t at() const { return at_; }
    std::uint8_t u8() { return data_[at_++]; }
    std::uint16_t u16() {
        // The low byte is read in a statement of its own because the operands of | have no fixed
        // order of evaluation.
        const std::uint16_t lo = u8();
        return static_cast<std::uint16_t>(lo | u8() << 8);
    }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(u8()) << (8 * i);
        return v;
    }
    int i32() { return static_cast<int>(u32()); }
    float f32() {
        const std::uint32_t bits = u32();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    Rgba color() {
        Rgba c;
        c.r = u8();
        c.g = u8();
        c.b = u8();
        c.a = u8();
        return c;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Subtracting instead of adding first and count keeps the sum from wrapping. With size 5, first 3
// and count 2 fit, count 3 does not, and an empty range may start at 5.
bool inside(std::uint32_t first, std::uint32_t count, std::size_t size) {
    return first <= size && count <= size - first;
}

}  // namespace

void serialise(const DrawList& list, std::vector<std::uint8_t>& out) {
    out.clear();
    // Rounded up to a multiple of 4: 5 string bytes take 8, and the closing resize adds the 3
    // zeros.
    const std::size_t padded = (list.strings.size() + 3) / 4 * 4;
    out.reserve(kDrawHeaderBytes + list.commands.size() * kCommandBytes +
                list.points.size() * kPointBytes + list.particles.size() * kParticleBytes + padded);
    Writer w(out);
    w.u32(kDrawListMagic);
    w.u16(kDrawListVersion);
    // The record size travels with the data so that a reader can step over fields it does not
    // know.
    w.u16(static_cast<std::uint16_t>(kCommandBytes));
    w.i32(list.width);
    w.i32(list.height);
    w.f32(list.artScale);
    w.u32(static_cast<std::uint32_t>(list.commands.size()));
    w.u32(static_cast<std::uint32_t>(list.points.size()));
    w.u32(static_cast<std::uint32_t>(list.particles.size()));
    w.u32(static_cast<std::uint32_t>(list.strings.size()));
    w.u32(0);
    for (const DrawCommand& c : list.commands) {
        w.u8(static_cast<std::uint8_t>(c.op));
        w.u8(static_cast<std::uint8_t>(c.blend));
        w.u8(c.flags);
        w.u8(c.tag);
        w.color(c.color);
        w.color(c.color2);
        for (float v : {c.x, c.y, c.w, c.h, c.size, c.transform.a, c.transform.b, c.transform.c,
                        c.transform.d, c.transform.tx, c.transform.ty})
            w.f32(v);
        for (std::uint32_t v :
             {c.first, c.count, c.text.offset, c.text.length, c.text2.offset, c.text2.length})
            w.u32(v);
    }
    for (const DrawPoint& p : list.points) {
        w.f32(p.x);
        w.f32(p.y);
    }
    for (const DrawParticle& p : list.particles) {
        w.f32(p.x);
        w.f32(p.y);
        w.f32(p.size);
        w.color(p.color);
    }
    out.insert(out.end(), list.strings.begin(), list.strings.end());
    out.resize(out.size() + padded - list.strings.size(), 0);
}

bool deserialise(const std::uint8_t* data, std::size_t size, DrawList& list) {
    Reader r(data, size);
    // The order matters: the null and length tests must pass before the first read, and the
    // header's 40 bytes cover all the fields read up to the section checks.
    if (!data || !r.has(kDrawHeaderBytes) || r.u32() != kDrawListMagic ||
        r.u16() != kDrawListVersion)
        return false;
    const std::size_t record = r.u16();
    const int width = r.i32(), height = r.i32();
    const float artScale = r.f32();
    const std::size_t commands = r.u32(), points = r.u32(), particles = r.u32(), strings = r.u32();
    r.u32();
    if (record < kCommandBytes) return false;
    // Each count is checked against what is left before it is multiplied: no count can wrap.
    if (commands > (size - r.at()) / record) return false;
    const std::size_t afterCommands = r.at() + commands * record;
    if (points > (size - afterCommands) / kPointBytes) return false;
    const std::size_t afterPoints = afterCommands + points * kPointBytes;
    if (particles > (size - afterPoints) / kParticleBytes) return false;
    const std::size_t afterParticles = afterPoints + particles * kParticleBytes;
    if (strings > size - afterParticles) return false;

    DrawList read;
    read.width = width;
    read.height = height;
    read.artScale = artScale;
    read.commands.resize(commands);
    for (std::size_t i = 0; i < commands; ++i) {
        // Each record is found by the size the buffer states, not by where the last read stopped,
        // so extra bytes at a record's end are skipped.
        r.seek(kDrawHeaderBytes + i * record);
        DrawCommand& c = read.commands[i];
        const std::uint8_t op = r.u8(), blend = r.u8();
        // Checked as plain bytes, before the casts, so no enum gets a value outside its list.
        if (op >= kDrawOpCount || blend > static_cast<std::uint8_t>(Blend::None)) return false;
        c.op = static_cast<DrawOp>(op);
        c.blend = static_cast<Blend>(blend);
        c.flags = r.u8();
        c.tag = r.u8();
        c.color = r.color();
        c.color2 = r.color();
        for (float* f : {&c.x, &c.y, &c.w, &c.h, &c.size, &c.transform.a, &c.transform.b,
                         &c.transform.c, &c.transform.d, &c.transform.tx, &c.transform.ty})
            *f = r.f32();
        for (std::uint32_t* u :
             {&c.first, &c.count, &c.text.offset, &c.text.length, &c.text2.offset, &c.text2.length})
            *u = r.u32();
        // Which array first and count refer to depends on the op. For the other ops it is taken as
        // empty, so a Rect with a count of 1 is refused.
        const std::size_t items = c.op == DrawOp::Particles                             ? particles
                                  : c.op == DrawOp::Polygon || c.op == DrawOp::Polyline ? points
                                                                                        : 0;
        if (items > 0 || c.count > 0)
            if (!inside(c.first, c.count, items)) return false;
        for (const StringRef s : {c.text, c.text2})
            if (s.length > 0 && (!inside(s.offset, s.length + 1, strings) ||
                                 data[afterParticles + s.offset + s.length] != 0))
                return false;
    }
    // The last record may be longer than what was read of it, so the position is set anew; the
    // particles then follow the points directly.
    r.seek(afterCommands);
    read.points.resize(points);
    for (DrawPoint& p : read.points) {
        p.x = r.f32();
        p.y = r.f32();
    }
    read.particles.resize(particles);
    for (DrawParticle& p : read.particles) {
        p.x = r.f32();
        p.y = r.f32();
        p.size = r.f32();
        p.color = r.color();
    }
    read.strings.assign(data + afterParticles, data + afterParticles + strings);
    list = std::move(read);
    return true;
}

}  // namespace rd
