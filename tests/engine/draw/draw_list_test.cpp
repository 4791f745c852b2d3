// The flat form of a draw list, as a WebAssembly front end reads it: the documented places of
// the header, a record and the string table, a round trip of every kind of command, and buffers
// that are not a list refused.
#include "engine/draw/draw_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace rd {
namespace {

// Assembles the value from its lowest byte up, so the result does not depend on the byte order of
// the machine. Each byte is widened before the shift, since shifting a promoted int by 24 could
// reach its sign bit. There is no bounds check: callers must know that four bytes follow.
std::uint32_t u32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}
// Copies the bits with `memcpy`, as reading them through a float pointer would break the aliasing
// rules.
float f32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    const std::uint32_t bits = u32At(b, at);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

/// One command of every kind, with outlines, particles and strings.
DrawList everyKind() {
    DrawList l;
    l.clear(450, 800);
    l.artScale = 2.25f;
    l.add(DrawOp::Clear).color = {20, 23, 26, 255};
    l.rect(1.5f, 2.5f, 30, 40, {255, 0, 0, 128});
    l.frame(0, 0, 100, 50, 2, {153, 166, 179, 255});
    for (const DrawOp op : {DrawOp::Polygon, DrawOp::Polyline}) {
        // A reference from `add` is used here only until the next `add`, in case adding moves the
        // commands.
        DrawCommand& c = l.add(op);
        // Taken before the points are pushed, so the outlines do not overlap: the polyline starts
        // three points after the polygon.
        c.first = static_cast<std::uint32_t>(l.points.size());
        c.count = 3;
        for (int i = 0; i < 3; ++i)
            l.points.push_back({static_cast<float>(i), static_cast<float>(i * i)});
    }
    DrawCommand& g = l.add(DrawOp::Gradient);
    g.w = 450;
    g.h = 300;
    g.color = {102, 153, 230, 255};
    g.color2 = {204, 217, 230, 255};
    DrawCommand& part = l.add(DrawOp::Part);
    part.text = l.addString("ak47.svg");
    part.text2 = l.addString("magazine");
    part.transform = {0.5f, 0.25f, -0.25f, 0.5f, 200, 300};
    part.blend = Blend::Add;
    part.flags = kPixelAligned;
    DrawCommand& p = l.add(DrawOp::Particles);
    p.flags = kSoft;
    p.count = 2;
    l.particles.push_back({10, 20, 6, {255, 200, 100, 90}});
    l.particles.push_back({11, 21, 7, {255, 190, 90, 80}});
    DrawCommand& t = l.add(DrawOp::Text);
    // The two pieces are stored as one string. The tick takes three bytes in UTF-8, so the length
    // is 13 bytes, not 11 characters.
    t.text = l.addString("unit ", "Fire ✓");
    t.size = 18;
    t.tag = static_cast<std::uint8_t>(TextRole::Button);
    l.add(DrawOp::LayerBegin).flags = kClear;
    l.add(DrawOp::LayerEnd);
    DrawCommand& composite = l.add(DrawOp::LayerComposite);
    composite.tag = static_cast<std::uint8_t>(Layer::Light);
    composite.color.a = 25;
    return l;
}

// Checks raw offsets first and the round trip after: a writer and reader that shared the same
// wrong layout would pass the round trip alone.
TEST(DrawListFlatForm, EveryFieldLiesWhereTheLayoutSaysAndComesBack) {
    const DrawList l = everyKind();
    std::vector<std::uint8_t> b;
    serialise(l, b);
    ASSERT_GE(b.size(), kDrawHeaderBytes);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "DRDL");
    EXPECT_EQ(b[4] | b[5] << 8, kDrawListVersion);
    EXPECT_EQ(static_cast<std::size_t>(b[6] | b[7] << 8), kCommandBytes);
    EXPECT_EQ(u32At(b, 8), 450u);
    EXPECT_EQ(f32At(b, 16), 2.25f);
    EXPECT_EQ(u32At(b, 20), l.commands.size());
    EXPECT_EQ(u32At(b, 24), l.points.size());
    EXPECT_EQ(u32At(b, 28), l.particles.size());
    // The strings take 8 + 8 + 13 = 29 bytes, not a multiple of four, yet the whole buffer must be
    // one.
    EXPECT_EQ(b.size() % 4, 0u);

    // The rectangle: the second record.
    const std::size_t rect = kDrawHeaderBytes + kCommandBytes;
    EXPECT_EQ(b[rect], static_cast<std::uint8_t>(DrawOp::Rect));
    EXPECT_EQ(b[rect + 7], 128) << "its alpha";
    EXPECT_EQ(f32At(b, rect + 12), 1.5f);
    EXPECT_EQ(f32At(b, rect + 16), 2.5f);
    // The text's string, through its offset into the table after the particles.
    const std::size_t strings = kDrawHeaderBytes + l.commands.size() * kCommandBytes +
                                l.points.size() * kPointBytes + l.particles.size() * kParticleBytes;
    // Skips the eight records before the text. Its string offset, at 64, counts from the start of
    // the string table, and its byte length is at 68.
    const std::size_t text = kDrawHeaderBytes + 8 * kCommandBytes;
    ASSERT_EQ(b[text], static_cast<std::uint8_t>(DrawOp::Text));
    const std::string s(reinterpret_cast<const char*>(b.data()) + strings + u32At(b, text + 64),
                        u32At(b, text + 68));
    EXPECT_EQ(s, "unit Fire ✓");
    EXPECT_EQ(f32At(b, text + 28), 18.0f);
    EXPECT_EQ(f32At(b, kDrawHeaderBytes + 6 * kCommandBytes + 52), 300.0f) << "the part's ty";

    DrawList back;
    ASSERT_TRUE(deserialise(b.data(), b.size(), back));
    EXPECT_EQ(back.width, l.width);
    EXPECT_EQ(back.height, l.height);
    EXPECT_EQ(back.artScale, l.artScale);
    EXPECT_EQ(back.commands, l.commands);
    EXPECT_EQ(back.points, l.points);
    EXPECT_EQ(back.particles, l.particles);
    // Equal commands prove only equal offsets and lengths; this shows that the table came back
    // with them.
    EXPECT_EQ(back.string(back.commands[6].text2), "magazine");
}

// Each case spoils one thing in a valid buffer, then starts again from `good`, so a refusal can be
// put down to that one change.
TEST(DrawListFlatForm, WhatIsNotAListIsRefused) {
    std::vector<std::uint8_t> good;
    serialise(everyKind(), good);
    DrawList out;
    const auto refused = [&](std::vector<std::uint8_t> b, const char* why) {
        EXPECT_FALSE(deserialise(b.data(), b.size(), out)) << why;
    };
    // Eight bytes are more than padding to a multiple of four could account for, so real string
    // data is lost.
    refused(std::vector<std::uint8_t>(good.begin(), good.end() - 8), "cut short");
    refused(std::vector<std::uint8_t>(good.begin(), good.begin() + 20), "only part of the header");
    std::vector<std::uint8_t> b = good;
    b[4] = 2;
    refused(b, "another version");
    b = good;
    b[0] = 'X';
    refused(b, "another magic");
    b = good;
    // The low byte of the count: 200 points are claimed where the list holds six.
    b[kDrawHeaderBytes + 3 * kCommandBytes + 60] = 200;  // the polygon's count
    refused(b, "an outline beyond the points");
    b = good;
    // The length becomes 250 bytes, far beyond the 29 that the strings take.
    b[kDrawHeaderBytes + 8 * kCommandBytes + 68] = 250;  // the text's length
    refused(b, "a string beyond the table");
    b = good;
    b[kDrawHeaderBytes] = kDrawOpCount;
    refused(b, "an unknown command");
    // A command count so large that its records would wrap the size.
    b = good;
    // The top byte of the command count at offset 20: 12 becomes 0xFF00000C, about 4.28 billion.
    // Multiplied by the record size in 32 bits, as on WebAssembly, that would wrap to a smaller
    // number, so the check must not rely on the plain product.
    b[23] = 0xff;
    refused(b, "more commands than bytes");
}

}  // namespace
}  // namespace rd
