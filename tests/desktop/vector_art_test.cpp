// Vector artwork: a part lands where its document puts it, whatever the scale; rasterised parts
// are kept until the scale changes; every part the content names exists and draws something.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "desktop/vector_art.h"

namespace rd {
namespace {

namespace fs = std::filesystem;

class VectorArtTest : public ::testing::Test {
protected:
    void SetUp() override {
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
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (surface_) SDL_FreeSurface(surface_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path dir_ = fs::temp_directory_path() / ("rangeday-art-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                                 "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
};

TEST_F(VectorArtTest, PartsLandAtTheirDocumentPlaceInDocumentUnits) {
    VectorArt art(renderer_, dir_);
    struct Case {
        const char* id;
        float x0, y0, x1, y1;  // the drawn extent in document units
    };
    for (float scale : {1.0f, 3.5f}) {
        art.setScale(scale);
        for (const Case& c : {Case{"box", 10, -5, 30, 5}, Case{"curve", -20.3f, 1.7f, -9.7f, 5.3f},
                              Case{"faint", -40, 10, -35, 15}}) {
            SCOPED_TRACE(std::string(c.id) + " at scale " + std::to_string(scale));
            const VectorArt::Part* p = art.part("t.svg", c.id);
            ASSERT_NE(p, nullptr);
            // One pixel of transparent margin on each side, plus anti-aliasing.
            const float slack = 2.5f / scale + 0.01f;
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
    const VectorArt::Part* p = art.part("t.svg", "box");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(art.rasterised(), 2);
    EXPECT_NEAR(static_cast<float>(p->w), 20 * 3.0f + 2, 1.0f);
    // A part drawn at twice the length and half the height gets its own texture, once.
    const VectorArt::Part* squeezed = art.part("t.svg", "box", 2.0f, 0.5f);
    ASSERT_NE(squeezed, nullptr);
    ASSERT_NE(art.part("t.svg", "box", 2.01f, 0.5f), nullptr);
    EXPECT_EQ(art.rasterised(), 3);
    EXPECT_NEAR(static_cast<float>(squeezed->w), 20 * 6.0f + 2, 1.0f);
    EXPECT_NEAR(static_cast<float>(squeezed->h), 10 * 1.5f + 2, 1.0f);
    EXPECT_NEAR(squeezed->unitsW, 20.0f, 1.0f) << "extents stay in document units";
}

TEST_F(VectorArtTest, MissingDocumentsPartsAndEmptyPartsGiveNothing) {
    VectorArt art(renderer_, dir_);
    EXPECT_EQ(art.part("none.svg", "box"), nullptr);
    EXPECT_EQ(art.part("t.svg", "nothing"), nullptr);
    EXPECT_EQ(art.part("t.svg", "empty"), nullptr);
    std::ofstream(dir_ / "bad.svg") << "<svg";
    EXPECT_EQ(art.part("bad.svg", "box"), nullptr);
}

TEST_F(VectorArtTest, EveryPartTheContentNamesDrawsSomething) {
    VectorArt art(renderer_, fs::path(RANGEDAY_CONTENT_DIR) / "art");
    art.setScale(1.0f);
    std::set<std::pair<std::string, std::string>> named;
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& v) {
        if (v.is_object()) {
            if (v.value("type", "") == "Sprite") {
                named.insert({v.value("art", ""), v.value("part", "")});
                std::istringstream variants(v.value("variants", ""));
                for (std::string id; variants >> id;) named.insert({v.value("art", ""), id});
            }
            for (const auto& [k, x] : v.items()) walk(x);
        } else if (v.is_array()) {
            for (const auto& x : v) walk(x);
        }
    };
    for (const auto& e : fs::directory_iterator(fs::path(RANGEDAY_CONTENT_DIR) / "scenes")) {
        std::ifstream in(e.path());
        walk(nlohmann::json::parse(in));
    }
    ASSERT_FALSE(named.empty());
    for (const auto& [doc, id] : named) EXPECT_NE(art.part(doc, id), nullptr) << doc << " #" << id;
}

}  // namespace
}  // namespace rd
