// The walk of the scenes into a draw list: what is drawn and in which order, what is left out,
// labels of one role sharing the size at which all fit, the comfort options' flashes and fades,
// the perspective world far to near, and a warmed-up walk allocating nothing.
#define RD_ALLOC_WATCH_ELSEWHERE
#include "engine/draw/scene_draw.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/destruction.h"
#include "platform/visual.h"
#include "support/alloc_watch.h"
#include "support/game_fixture.h"

namespace rd {
namespace {

/// Every character 0.6 of the pixel height wide; counts how often it is asked.
class FakeMeasure : public TextMeasure {
public:
    int calls = 0;
    float width(std::string_view text, int pixelHeight) override {
        ++calls;
        return static_cast<float>(text.size()) * static_cast<float>(pixelHeight) * 0.6f;
    }
    float lineHeight(std::string_view, int pixelHeight) override { return static_cast<float>(pixelHeight) * 1.2f; }
};

class SceneDrawTest : public testing::GameFixture {
protected:
    static constexpr int kW = 450, kH = 800;
    const DrawList& build() { return walk_.build(kW, kH); }

    std::vector<DrawOp> ops(const DrawList& l) const {
        std::vector<DrawOp> out;
        for (const DrawCommand& c : l.commands) out.push_back(c.op);
        return out;
    }
    std::vector<std::string> strings(const DrawList& l, DrawOp op, bool second = false) const {
        std::vector<std::string> out;
        for (const DrawCommand& c : l.commands)
            if (c.op == op) out.emplace_back(l.string(second ? c.text2 : c.text));
        return out;
    }

    FakeMeasure measure_;
    SceneDraw walk_{engine(), measure_};
};

TEST_F(SceneDrawTest, WorldByLayerThenControlsThenFadesAndWhatIsHiddenIsLeftOut) {
    loadText("Layers", R"({ "objects": [
        { "name": "Camera", "components": [ { "type": "Camera", "size": 1 } ] },
        { "name": "Top", "components": [ { "type": "Sprite", "art": "a.svg", "part": "top", "layer": 5 } ] },
        { "name": "Back", "components": [ { "type": "Shape", "kind": "rect", "size": [0.5, 0.5, 0], "layer": 0 } ] },
        { "name": "Middle", "components": [ { "type": "Sprite", "art": "a.svg", "part": "middle", "layer": 2 } ] },
        { "name": "Hidden", "components": [ { "type": "Sprite", "art": "a.svg", "part": "hidden", "layer": 3 } ] },
        { "name": "Off", "active": false, "components": [ { "type": "Sprite", "art": "a.svg", "part": "off" } ] },
        { "name": "Fire", "components": [ { "type": "Button", "label": "Fire", "x": 0.1, "y": 0.8, "w": 0.3, "h": 0.1 } ] }
    ] })");
    engine().find("Hidden")->getComponent<Sprite>()->hidden = true;
    ScreenFade::addTo(*engine().find("Back"), {0, 0, 0}, 0.5f, 10.0f);
    frame();
    const DrawList& l = build();
    EXPECT_EQ(ops(l),
              (std::vector<DrawOp>{DrawOp::Clear, DrawOp::Polygon, DrawOp::Part, DrawOp::Part,
                                   DrawOp::Rect, DrawOp::Frame, DrawOp::Text, DrawOp::Rect}));
    EXPECT_EQ(strings(l, DrawOp::Part, true), (std::vector<std::string>{"middle", "top"}));
    EXPECT_EQ(strings(l, DrawOp::Text), std::vector<std::string>{"Fire"});
    // The world's origin at the centre, a world unit half the width across.
    const DrawCommand& back = l.commands[1];
    ASSERT_EQ(back.count, 4u);
    EXPECT_FLOAT_EQ(l.points[back.first].x, 225.0f - 0.25f * 225.0f);
    EXPECT_FLOAT_EQ(l.commands.back().w, static_cast<float>(kW));
    EXPECT_EQ(l.commands.back().color.a, toByte(0.5f));
}

TEST_F(SceneDrawTest, LabelsOfOneRoleShareTheSizeAtWhichEveryOneFitsAndAreMeasuredOnce) {
    loadText("Labels", R"({ "objects": [
        { "name": "A", "components": [ { "type": "Button", "label": "OK", "x": 0.0, "y": 0.0, "w": 0.3, "h": 0.1 } ] },
        { "name": "B", "components": [ { "type": "Button", "label": "LONGERLABEL", "x": 0.3, "y": 0.0, "w": 0.3, "h": 0.1 } ] },
        { "name": "C", "components": [ { "type": "Button", "label": "OK", "x": 0.0, "y": 0.5, "w": 0.3, "h": 0.05 } ] }
    ] })");
    frame();
    const DrawList& l = build();
    // 80 pixels tall: 40-pixel labels in 124.2 pixels; "LONGERLABEL" is 264 wide there.
    std::vector<float> sizes;
    for (const DrawCommand& c : l.commands)
        if (c.op == DrawOp::Text) sizes.push_back(c.size);
    EXPECT_EQ(sizes, (std::vector<float>{18.0f, 18.0f, 20.0f}))
        << "the short one shrinks with the long one; "
           "a label of another size keeps its own";
    const int calls = measure_.calls;
    build();
    EXPECT_EQ(measure_.calls, calls) << "the same layout is not measured again";
}

TEST_F(SceneDrawTest, ReducedFlashingHoldsFlashesInADimGlowAndCapsALightFade) {
    loadText("Flash", R"({ "objects": [
        { "name": "Camera", "components": [ { "type": "Camera", "size": 1 } ] },
        { "name": "Flash", "components": [ { "type": "Sprite", "art": "flash.svg", "part": "star_a", "additive": true } ] }
    ] })");
    ScreenFade::addTo(*engine().find("Flash"), {1, 1, 1}, 1.0f, 10.0f);
    for (const bool reduced : {false, true}) {
        walk_.comfort.reducedFlashing = reduced;
        std::uint8_t brightestFlash = 0, brightestFade = 0;
        for (int i = 0; i < 30; ++i) {
            frame();
            for (const DrawCommand& c : build().commands) {
                if (c.op == DrawOp::Part && c.blend == Blend::Add)
                    brightestFlash = std::max(brightestFlash, c.color.a);
                if (c.op == DrawOp::Rect && c.w == kW)
                    brightestFade = std::max(brightestFade, c.color.a);
            }
        }
        if (reduced) {
            EXPECT_GT(brightestFlash, 0) << "the flash still shows, as a glow";
            EXPECT_LE(brightestFlash, toByte(0.35f));
            EXPECT_LE(brightestFade, toByte(kFadeCap));
        } else {
            EXPECT_EQ(brightestFlash, 255);
            EXPECT_GT(brightestFade, 200);
        }
    }
}

TEST_F(SceneDrawTest, ThePerspectiveWorldIsDrawnFarToNearBelowTheControls) {
    loadText("Field", R"({ "objects": [
        { "name": "Eye", "components": [ { "type": "PerspectiveCamera" } ] },
        { "name": "Near", "position": [0, 0, 5], "components": [ { "type": "Shape", "kind": "rect", "size": [1, 1, 0], "color": [1, 0, 0] } ] },
        { "name": "Far", "position": [0, 0, 30], "components": [ { "type": "Shape", "kind": "ellipse", "size": [1, 1, 0], "color": [0, 1, 0] } ] },
        { "name": "Behind", "position": [0, 0, -5], "components": [ { "type": "Shape", "kind": "rect", "size": [1, 1, 0], "color": [0, 0, 1] } ] },
        { "name": "Middle", "position": [0, 0, 12], "components": [ { "type": "Shape", "kind": "rect", "size": [1, 1, 0], "color": [1, 1, 0] } ] },
        { "name": "Back", "components": [ { "type": "Button", "label": "Back", "x": 0.0, "y": 0.0, "w": 0.2, "h": 0.1 } ] }
    ] })");
    frame();
    const DrawList& l = build();
    std::vector<Rgba> polygons;
    std::size_t lastPolygon = 0, firstButton = 0;
    for (std::size_t i = 0; i < l.commands.size(); ++i) {
        const DrawCommand& c = l.commands[i];
        if (c.op == DrawOp::Polygon) {
            polygons.push_back(c.color);
            lastPolygon = i;
        }
        if (c.op == DrawOp::Frame && !firstButton) firstButton = i;
    }
    EXPECT_EQ(polygons, (std::vector<Rgba>{{0, 255, 0, 255}, {255, 255, 0, 255}, {255, 0, 0, 255}}))
        << "far, middle, near; nothing behind the eye";
    EXPECT_LT(lastPolygon, firstButton);
    EXPECT_EQ(l.commands[1].op, DrawOp::Gradient) << "the sky, then the ground";
    EXPECT_EQ(l.commands[2].op, DrawOp::Gradient);
}

TEST_F(SceneDrawTest, AWarmedUpWalkAllocatesNothing) {
    if (!testing::kAllocationsWatched) GTEST_SKIP() << "AddressSanitizer owns the heap here";
    for (const char* scene : {"AK47", "Categories_b", "Nuke"}) {
        load(scene);
        if (std::string(scene) == "AK47") fireDown();
        if (std::string(scene) == "Nuke") press("NukeButton");
        for (int i = 0; i < 90; ++i) {
            frame();
            build();
        }
        long seen = 0;
        for (int i = 0; i < 30; ++i) {
            frame();
            testing::startWatchingAllocations();
            build();
            seen += testing::stopWatchingAllocations().count;
        }
        EXPECT_EQ(seen, 0) << scene;
        fireUp();
    }
}

TEST_F(SceneDrawTest, AFlashLooksDifferentFromShotToShotAndTheSameForTheSameTurn) {
    loadText("Flashes", R"({ "objects": [ { "name": "Flash", "components": [
        { "type": "Sprite", "art": "flash.svg", "part": "star_a", "variants": "star_b star_c" } ] } ] })");
    auto* s = engine().find("Flash")->getComponent<Sprite>();
    std::set<std::string> seen;
    for (int i = 0; i < 24; ++i) {
        s->transform().setLocalEulerAngles({0.0f, 0.0f, 15.0f * static_cast<float>(i)});
        const std::string now(SceneDraw::variantOf(*s));
        EXPECT_EQ(SceneDraw::variantOf(*s), now);
        EXPECT_TRUE(now == "star_a" || now == "star_b" || now == "star_c") << now;
        seen.insert(now);
    }
    EXPECT_EQ(seen.size(), 3u);
    s->variants.clear();
    EXPECT_EQ(SceneDraw::variantOf(*s), "star_a");
}

}  // namespace
}  // namespace rd
