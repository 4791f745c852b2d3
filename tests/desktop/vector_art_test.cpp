// Vector artwork: a part lands where its document puts it, whatever the scale; rasterised parts
// are kept until the scale changes; every part the content names exists and draws something.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "desktop/vector_art.h"
#include "support/scratch_folder.h"

namespace rd {
namespace {

namespace fs = std::filesystem;

// Exercises VectorArt on small SVG documents written into a scratch folder, drawing through a
// software renderer so that no window is needed. Most tests ask part() for a picture, which is
// made on the spot or found again, and use the rasterised() count to tell the two apart. The last
// two take the other way: ready() asks ahead, collect() is called until nothing is pending, and
// part() then finds the result. Refused documents give null and one line on standard error, which
// stderrOf() captures. One test walks the game's real scenes instead of the scratch documents.
class VectorArtTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The surface only gives the renderer something to draw on; the parts' textures may be far
        // larger than its 16 x 16 pixels.
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_RGBA32);
        ASSERT_NE(surface_, nullptr);
        renderer_ = SDL_CreateSoftwareRenderer(surface_);
        ASSERT_NE(renderer_, nullptr);
        fs::create_directories(dir_);
        // A stroked curve and a group with opacity: the two cases whose reported extents
        // would be off if the library's ink rectangles were trusted.
        std::ofstream(dir_ / "t.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="-50 -20 100 40">
  <g id="box"><rect x="10" y="-5" width="20" height="10" fill="#ff0000"/></g>
  <g id="curve"><path d="M -20 2 Q -15 8 -10 2 Z" fill="#00ff00" stroke="#000" stroke-width="0.5"/></g>
  <g id="faint" opacity="0.5"><rect x="-40" y="10" width="5" height="5" fill="#0000ff"/></g>
  <g id="empty"/>
</svg>)";
    }
    void TearDown() override {
        // The renderer goes before the surface it draws on. Each test's VectorArt is a local and
        // is gone by now, so its textures were released while the renderer still lived. The null
        // checks cover a SetUp that stopped halfway.
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Set when the fixture is built, so it is ready for SetUp; gtest builds a new fixture for each
    // test.
    fs::path dir_ = rangeday::testing::scratchFolder("rangeday-art");
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

TEST_F(VectorArtTest, PartsLandAtTheirDocumentPlaceInDocumentUnits) {
    VectorArt art(renderer_, dir_);
    struct Case {
        const char* id;
        float x0, y0, x1, y1;  // the drawn extent in document units
    };
    // The expected extents are the same at both scales, because a part's place is given in
    // document units and not in pixels.
    for (float scale : {1.0f, 3.5f}) {
        art.setScale(scale);
        // The curve's top is at the middle of its quadratic: (2 + 2 * 8 + 2) / 4 = 5. Half the
        // stroke width, 0.25, makes that 5.25, hence 5.3; its lower edge at 2 becomes 1.75, hence
        // 1.7.
        for (const Case& c : {Case{"box", 10, -5, 30, 5}, Case{"curve", -20.3f, 1.7f, -9.7f, 5.3f},
                              Case{"faint", -40, 10, -35, 15}}) {
            SCOPED_TRACE(std::string(c.id) + " at scale " + std::to_string(scale));
            const VectorArt::Part* p = art.part("t.svg", c.id);
            ASSERT_NE(p, nullptr);
            // One pixel of transparent margin on each side, plus anti-aliasing.
            const float slack = 2.5f / scale + 0.01f;
            // The slack is about 2.5 units at scale 1 and 0.72 at scale 3.5: the margin is fixed
            // in pixels, so it shrinks in units as the scale grows.
            EXPECT_NEAR(p->x, c.x0, slack);
            EXPECT_NEAR(p->y, c.y0, slack);
            EXPECT_NEAR(p->x + p->unitsW, c.x1, slack);
            EXPECT_NEAR(p->y + p->unitsH, c.y1, slack);
            EXPECT_NEAR(static_cast<float>(p->w), p->unitsW * scale, 0.01f);
        }
    }
}

TEST_F(VectorArtTest, KeepsRasterisedPartsUntilTheScaleChanges) {
    VectorArt art(renderer_, dir_);
    art.setScale(2.0f);
    ASSERT_NE(art.part("t.svg", "box"), nullptr);
    ASSERT_NE(art.part("t.svg", "box"), nullptr);
    EXPECT_EQ(art.rasterised(), 1);
    art.setScale(2.0f);
    ASSERT_NE(art.part("t.svg", "box"), nullptr);
    EXPECT_EQ(art.rasterised(), 1) << "the same scale needs no new texture";
    art.setScale(3.0f);
    // Asked for again after the new scale, since the picture made at the old one no longer fits.
    const VectorArt::Part* p = art.part("t.svg", "box");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(art.rasterised(), 2);
    // 20 units at scale 3 are 60 pixels, and the margin of one pixel on each side makes 62.
    EXPECT_NEAR(static_cast<float>(p->w), 20 * 3.0f + 2, 1.0f);
    // A part drawn at twice the length and half the height gets its own texture, once.
    const VectorArt::Part* squeezed = art.part("t.svg", "box", 2.0f, 0.5f);
    ASSERT_NE(squeezed, nullptr);
    // 2.01 falls on the same size step as 2.0 (4 * log2(2.01) is about 4.03, which rounds to 4),
    // so the count below stays at 3.
    ASSERT_NE(art.part("t.svg", "box", 2.01f, 0.5f), nullptr);
    EXPECT_EQ(art.rasterised(), 3);
    // Twice the length at scale 3 is 6 pixels a unit: 120 + 2 = 122 wide. Half the height is 1.5
    // pixels a unit: 15 + 2 = 17 high.
    EXPECT_NEAR(static_cast<float>(squeezed->w), 20 * 6.0f + 2, 1.0f);
    EXPECT_NEAR(static_cast<float>(squeezed->h), 10 * 1.5f + 2, 1.0f);
    EXPECT_NEAR(squeezed->unitsW, 20.0f, 1.0f) << "extents stay in document units";
}

TEST_F(VectorArtTest, APartOfEverChangingSizeCostsABoundedSetOfRasters) {
    // The steps: a quarter octave each, none beyond the lowest and highest octaves.
    struct Step {
        float relative;
        int step;
    };
    // The step is four times the base-2 logarithm, rounded: 1.2 gives 1.05 and so step 1, 1.05
    // gives 0.28 and so step 0. Extreme sizes stop at the end steps, and 0, which has no
    // logarithm, gives step 0.
    for (const Step& s : {Step{1.0f, 0}, Step{1.0005f, 0}, Step{2.0f, 4}, Step{0.5f, -4}, Step{1.05f, 0},
                          Step{1.2f, 1}, Step{1e-6f, kLowestOctave * kStepsPerOctave},
                          Step{1000.0f, kHighestOctave * kStepsPerOctave}, Step{0.0f, 0}})
        EXPECT_EQ(VectorArt::scaleStep(s.relative), s.step) << s.relative;
    // A part squeezed and stretched through a thousand sizes, as a shell turning end on to the
    // view or a flash flaring is, is rasterised once per step along each axis at most.
    VectorArt art(renderer_, dir_);
    art.setScale(1.0f);
    // One more than the distance between the ends, because both end steps count.
    constexpr int kSteps = (kHighestOctave - kLowestOctave) * kStepsPerOctave + 1;
    for (int i = 0; i < 1000; ++i) {
        // The sizes run evenly in octaves from 1/32 to just under 8.
        const float across = std::exp2(-5.0f + 8.0f * static_cast<float>(i) / 1000.0f);
        ASSERT_NE(art.part("t.svg", "box", across, 1.0f), nullptr) << across;
    }
    EXPECT_LE(art.rasterised(), kSteps);
    // As many parts are kept as were made, so none was dropped and made again during the sweep.
    EXPECT_EQ(art.kept(), static_cast<std::size_t>(art.rasterised()));
    const int once = art.rasterised();
    for (int i = 0; i < 1000; ++i)
        art.part("t.svg", "box", std::exp2(-5.0f + 8.0f * static_cast<float>(i) / 1000.0f), 1.0f);
    EXPECT_EQ(art.rasterised(), once) << "every step is kept";
}

TEST_F(VectorArtTest, MissingDocumentsPartsAndEmptyPartsGiveNothing) {
    VectorArt art(renderer_, dir_);
    EXPECT_EQ(art.part("none.svg", "box"), nullptr);
    EXPECT_EQ(art.part("t.svg", "nothing"), nullptr);
    // The group is in the document but draws nothing, and that gives null just as an unknown name
    // does.
    EXPECT_EQ(art.part("t.svg", "empty"), nullptr);
    // Written after the VectorArt was made: a document is read when a part of it is first asked
    // for.
    std::ofstream(dir_ / "bad.svg") << "<svg";
    EXPECT_EQ(art.part("bad.svg", "box"), nullptr);
}

/// What `fn` writes on standard error.
template <class F>
std::string stderrOf(F&& fn) {
    ::testing::internal::CaptureStderr();
    // The capture takes the standard error of the whole process and cannot be nested, so fn must
    // not call stderrOf itself.
    fn();
    return ::testing::internal::GetCapturedStderr();
}

const char* const kBox = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10"><g id="box"><rect width="5" height="5"/></g></svg>)";

TEST_F(VectorArtTest, NamesStayInsideTheArtFolder) {
    // The art folder sits one level down, which leaves room in the scratch folder for a file that
    // is outside it.
    const fs::path art = dir_ / "art";
    fs::create_directories(art / "sub");
    // A good document with the same part as the inside one, so a refusal can only come from where
    // it lies.
    std::ofstream(dir_ / "outside.svg") << kBox;
    std::ofstream(art / "sub" / "inside.svg") << kBox;
    fs::create_symlink(dir_ / "outside.svg", art / "out.svg");
    fs::create_symlink(art / "sub" / "inside.svg", art / "in.svg");
    VectorArt pictures(renderer_, art);
    struct Case {
        std::string name;
        const char* message;  // empty: drawn
    };
    // There are two kinds of refusal. A name that is absolute or climbs out is refused as written;
    // a name that looks fine but is a link is refused for where it leads. Dots and links that end
    // up inside are allowed.
    const Case cases[] = {
        {"sub/inside.svg", ""},
        {"sub/../sub/inside.svg", ""},
        {"in.svg", ""},  // a link that stays inside
        {(dir_ / "outside.svg").string(), "names a file outside the art folder"},
        {"/etc/passwd", "names a file outside the art folder"},
        {"../outside.svg", "names a file outside the art folder"},
        {"sub/../../outside.svg", "names a file outside the art folder"},
        {"out.svg", "leads out of the art folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VectorArt::Part* p = nullptr;
        const std::string err = stderrOf([&] { p = pictures.part(c.name, "box"); });
        if (*c.message == '\0') {
            EXPECT_NE(p, nullptr);
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(p, nullptr);
            // The whole output is compared, so a second message or a repeated one fails too.
            EXPECT_EQ(err, "artwork \"" + c.name + "\": " + c.message + "\n");
        }
    }
}

TEST_F(VectorArtTest, DocumentsThatCouldExpandWithoutEndAreNotParsed) {
    // Entities that expand tenfold nine times over: a billion bytes from under a kilobyte.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY lol \"lol\">\n";
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY lol" + std::to_string(i) + " \"";
        // For i = 1 the ten references are to lol, for i = 2 to lol1, and so on; the single &lol9;
        // in the body then stands for 10^9 copies of lol.
        for (int k = 0; k < 10; ++k) laughs += "&lol" + (i > 1 ? std::to_string(i - 1) : std::string()) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><g id=\"box\"><text>&lol9;</text></g></svg>";
    const std::string utf16 = [] {
        // The little-endian byte order mark, after which each ASCII character takes two bytes, the
        // second of them zero.
        std::string t = "\xff\xfe";
        for (const char c : std::string(kBox)) t += std::string{c, '\0'};
        return t;
    }();
    struct Case {
        const char* name;
        // A std::string and not a char pointer, because the UTF-16 text has zero bytes in it.
        std::string text;
        const char* message;  // empty: drawn
    };
    // The first document also has declarations of its own, yet must be reported for its entities,
    // so that test comes first. A document type that only names a public DTD is accepted. The last
    // case pads a comment by the full limit, so the document around it takes the file over.
    const Case cases[] = {
        {"laughs.svg", laughs, "declares entities"},
        {"subset.svg", std::string("<!DOCTYPE svg [ <!ATTLIST svg x CDATA \"1\"> ]>") + kBox,
         "has a document type with declarations of its own"},
        {"public.svg",
         std::string(R"(<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">)") + kBox, ""},
        {"declared.svg", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + kBox, ""},
        {"utf16.svg", utf16, "is not UTF-8 text"},
        {"latin.svg", std::string("<?xml version='1.0' encoding='UTF-16'?>") + kBox, "declares an encoding other than UTF-8"},
        {"huge.svg", std::string(kBox) + "<!--" + std::string(kMaxArtBytes, ' ') + "-->",
         "is larger than 1048576 bytes"},
    };
    VectorArt art(renderer_, dir_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // part() reads the file.
        std::ofstream(dir_ / c.name, std::ios::binary) << c.text;
        const VectorArt::Part* p = nullptr;
        const std::string err = stderrOf([&] { p = art.part(c.name, "box"); });
        if (*c.message == '\0') {
            EXPECT_NE(p, nullptr) << err;
        } else {
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(err, "artwork \"" + std::string(c.name) + "\": " + c.message + "\n");
        }
    }
}

TEST_F(VectorArtTest, NamesInMessagesAreQuotedWithTheirControlsEscaped) {
    VectorArt art(renderer_, dir_);
    // The name holds an escape character that a terminal would obey; in the message it must come
    // out as the four characters \x1b.
    EXPECT_EQ(stderrOf([&] { art.part("no\x1b[2Jne.svg", "box"); }),
              "artwork \"no\\x1b[2Jne.svg\": no such file in the art folder\n");
    // A part's name is treated as a document's is: a raw newline in it would break the message in
    // two.
    EXPECT_EQ(stderrOf([&] { art.part("t.svg", "bo\nx"); }), "artwork \"t.svg\": no part \"bo\\x0ax\"\n");
}

TEST_F(VectorArtTest, EveryPartTheContentNamesDrawsSomething) {
    VectorArt art(renderer_, fs::path(RANGEDAY_CONTENT_DIR) / "art");
    art.setScale(1.0f);
    // A set, so a part that many scenes name is asked for only once.
    std::set<std::pair<std::string, std::string>> named;
    // A std::function because the walk calls itself, which a plain lambda cannot do by its own
    // name.
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& v) {
        if (v.is_object()) {
            if (v.value("type", "") == "Sprite") {
                named.insert({v.value("art", ""), v.value("part", "")});
                // The variants are one string of ids with spaces between them, all in the sprite's
                // own document; a sprite without any adds nothing here.
                std::istringstream variants(v.value("variants", ""));
                for (std::string id; variants >> id;) named.insert({v.value("art", ""), id});
            }
            // The walk goes on into a sprite's own members, so a sprite nested in another is found
            // too.
            for (const auto& [k, x] : v.items()) walk(x);
        } else if (v.is_array()) {
            for (const auto& x : v) walk(x);
        }
    };
    for (const auto& e : fs::directory_iterator(fs::path(RANGEDAY_CONTENT_DIR) / "scenes")) {
        std::ifstream in(e.path());
        walk(nlohmann::json::parse(in));
    }
    // With no names found the loop below would check nothing and the test would pass for no
    // reason.
    ASSERT_FALSE(named.empty());
    for (const auto& [doc, id] : named) EXPECT_NE(art.part(doc, id), nullptr) << doc << " #" << id;
}

// Parts asked for ahead are made away from the frame and then found as part() makes them; one
// that cannot be made is remembered as a failure, not asked for again and again.
TEST_F(VectorArtTest, PartsAskedForAheadAreKeptAsPartMakesThem) {
    VectorArt art(renderer_, dir_);
    art.setScale(2.0f);
    struct Ask {
        const char* id;
        bool exists;
    };
    const Ask asks[] = {{"box", true}, {"curve", true}, {"missing", false}, {"empty", false}};
    // The first ready() for a part answers false and asks for it to be made.
    for (const Ask& a : asks) EXPECT_FALSE(art.ready("t.svg", a.id)) << a.id;
    // collect() answers true while something is still pending. The pause lets the work get on, and
    // the 5000 turns keep a stuck request from hanging the test.
    for (int i = 0; i < 5000 && art.collect(1.0); ++i) SDL_Delay(1);
    ASSERT_FALSE(art.collect(1.0));
    // Two of the four could be made; the failures are not counted.
    EXPECT_EQ(art.rasterised(), 2);
    for (const Ask& a : asks) {
        // Ready means settled, not drawable: the two failures are ready as well, and part() gives
        // null for them.
        EXPECT_TRUE(art.ready("t.svg", a.id)) << a.id;
        EXPECT_EQ(art.part("t.svg", a.id) != nullptr, a.exists) << a.id;
    }
    // Unchanged, so part() handed out what was made ahead and rasterised nothing again.
    EXPECT_EQ(art.rasterised(), 2);
    VectorArt now(renderer_, dir_);
    now.setScale(2.0f);
    const VectorArt::Part* made = now.part("t.svg", "box");
    const VectorArt::Part* ahead = art.part("t.svg", "box");
    ASSERT_TRUE(made && ahead);
    EXPECT_EQ(ahead->w, made->w);
    EXPECT_EQ(ahead->h, made->h);
    EXPECT_EQ(ahead->x, made->x);
    // The two ways must agree on this as well, since premultiplied pixels need a different blend
    // from plain ones.
    EXPECT_EQ(ahead->premultiplied, made->premultiplied);
}

// A raster too large to be made one texture within a frame comes as bands of its rows, each
// of a bounded size, top to bottom without gap; it is ready once the last band is made.
TEST_F(VectorArtTest, ALargeRasterIsMadeTexturesABandAtATime) {
    VectorArt art(renderer_, dir_);
    art.setScale(120.0f);  // the box 2400 x 1200 pixels
    ASSERT_FALSE(art.ready("t.svg", "box"));
    // Even with 0.0 each call has to move the work along, or the turns run out and the assertion
    // below fails.
    for (int i = 0; i < 5000 && art.collect(0.0); ++i) SDL_Delay(1);
    ASSERT_TRUE(art.ready("t.svg", "box"));
    const VectorArt::Part* p = art.part("t.svg", "box");
    ASSERT_NE(p, nullptr);
    // With its margin the raster is about 2402 x 1202 pixels, well over what one band may hold.
    ASSERT_GT(p->tiles.size(), 1u);
    EXPECT_EQ(p->texture, p->tiles.front().texture);
    int y = 0;
    for (const VectorArt::Tile& t : p->tiles) {
        // y is the sum of the heights so far, so a gap, an overlap or a band out of order shows at
        // once.
        EXPECT_EQ(t.y, y);
        EXPECT_LE(static_cast<std::size_t>(p->w) * static_cast<std::size_t>(t.h), kTilePixels);
        int w = 0, h = 0;
        // The real texture is asked for its size, so the recorded width and height cannot drift
        // from what was made.
        ASSERT_EQ(SDL_QueryTexture(t.texture, nullptr, nullptr, &w, &h), 0);
        EXPECT_EQ(w, p->w);
        EXPECT_EQ(h, t.h);
        y += t.h;
    }
    EXPECT_EQ(y, p->h);
    // The count is of rasters and not of textures, so all the bands together make one.
    EXPECT_EQ(art.rasterised(), 1);
}

}  // namespace
}  // namespace rd
