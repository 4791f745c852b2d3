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
    // Lets a test compare the count before and after a build; only width() adds to it.
    int calls = 0;
    float width(std::string_view text, int pixelHeight) override {
        ++calls;
        // Length is in bytes, not characters, so the three-byte ellipsis counts as three: at 20
        // pixels each byte takes 12.
        return static_cast<float>(text.size()) * static_cast<float>(pixelHeight) * 0.6f;
    }
    float lineHeight(std::string_view, int pixelHeight) override { return static_cast<float>(pixelHeight) * 1.2f; }
};

// Fixture that walks the running engine into a draw list for one portrait window. Tests load a
// scene, run at least one frame so components start and move, then build and read the commands;
// the walk keeps its state between builds within a test.
class SceneDrawTest : public testing::GameFixture {
protected:
    // The pixel figures expected below follow from this size, such as the 225 pixels to a world
    // unit and the 20-pixel button names.
    static constexpr int kW = 450, kH = 800;
    const DrawList& build() { return walk_.build(kW, kH); }

    std::vector<DrawOp> ops(const DrawList& l) const {
        std::vector<DrawOp> out;
        for (const DrawCommand& c : l.commands) out.push_back(c.op);
        return out;
    }
    // Resolves the text handles of the commands of one kind, in drawing order. With second set it
    // reads text2, which for a Part command holds the part's name.
    std::vector<std::string> strings(const DrawList& l, DrawOp op, bool second = false) const {
        std::vector<std::string> out;
        for (const DrawCommand& c : l.commands)
            if (c.op == op) out.emplace_back(l.string(second ? c.text2 : c.text));
        return out;
    }

    // Must stay declared before walk_, which is handed this object when it is constructed.
    FakeMeasure measure_;
    SceneDraw walk_{engine(), measure_};
};

// The objects stand in the file out of layer order (5, 0, 2), so the expected order can only come
// from sorting by layer, not from the order of loading.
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
    // Sits on the lowest-layer object, yet its rectangle must come last: a fade covers the
    // controls too, wherever its owner is drawn.
    ScreenFade::addTo(*engine().find("Back"), {0, 0, 0}, 0.5f, 10.0f);
    frame();
    const DrawList& l = build();
    // After the clear come the shape as a polygon and two sprite parts, then the button as rect,
    // frame and text, and last the fade's rect. The hidden sprite and the inactive object add
    // nothing.
    EXPECT_EQ(ops(l),
              (std::vector<DrawOp>{DrawOp::Clear, DrawOp::Polygon, DrawOp::Part, DrawOp::Part,
                                   DrawOp::Rect, DrawOp::Frame, DrawOp::Text, DrawOp::Rect}));
    EXPECT_EQ(strings(l, DrawOp::Part, true), (std::vector<std::string>{"middle", "top"}));
    EXPECT_EQ(strings(l, DrawOp::Text), std::vector<std::string>{"Fire"});
    // The world's origin at the centre, a world unit half the width across.
    const DrawCommand& back = l.commands[1];
    ASSERT_EQ(back.count, 4u);
    // The shape is 0.5 wide, so its left edge lies 0.25 units from the centre: 225 - 56.25 =
    // 168.75 pixels.
    EXPECT_FLOAT_EQ(l.points[back.first].x, 225.0f - 0.25f * 225.0f);
    // The last command is the fade: it spans the whole window at its alpha of one half.
    EXPECT_FLOAT_EQ(l.commands.back().w, static_cast<float>(kW));
    EXPECT_EQ(l.commands.back().color.a, toByte(0.5f));
}

// A and C hold the same short label in boxes of different height, B a label too long for its box,
// and T text of another role, so size by role and shortening by width show up separately.
TEST_F(SceneDrawTest, LabelsAreDrawnAtTheirRolesSizeAndATooWideOneIsShortenedMeasuredOnce) {
    loadText("Labels", R"({ "objects": [
        { "name": "A", "components": [ { "type": "Button", "label": "OK", "x": 0.0, "y": 0.0, "w": 0.3, "h": 0.1 } ] },
        { "name": "B", "components": [ { "type": "Button", "label": "LONGERLABEL", "x": 0.3, "y": 0.0, "w": 0.3, "h": 0.1 } ] },
        { "name": "C", "components": [ { "type": "Button", "label": "OK", "x": 0.0, "y": 0.5, "w": 0.3, "h": 0.05 } ] },
        { "name": "T", "components": [ { "type": "TextLabel", "text": "Title", "style": "title", "x": 0.0, "y": 0.7, "w": 1.0, "h": 0.1 } ] }
    ] })");
    frame();
    const DrawList& l = build();
    // Buttons' names are 20 pixels in 450 x 800 (a title 29); 124.2 pixels hold 10 bytes.
    std::vector<float> sizes;
    for (const DrawCommand& c : l.commands)
        if (c.op == DrawOp::Text) sizes.push_back(c.size);
    EXPECT_EQ(sizes, (std::vector<float>{20.0f, 20.0f, 20.0f, 29.0f}))
        << "one size per role, whatever the control's size or the label's length";
    // At 12 pixels a byte the 11 bytes of LONGERLABEL need 132 pixels, more than 124.2. Seven
    // letters and the three bytes of the ellipsis make 10 bytes, or 120 pixels, which fit.
    EXPECT_EQ(strings(l, DrawOp::Text),
              (std::vector<std::string>{"OK", "LONGERL\xE2\x80\xA6", "OK", "Title"}));
    // Taken after the first build, so a second build of an unchanged layout must find every width
    // already known.
    const int calls = measure_.calls;
    build();
    EXPECT_EQ(measure_.calls, calls) << "the same layout is not measured again";
}

// Runs the same flash and white fade first without and then with the comfort option, on one
// engine, so the fade goes on from the first pass into the second.
TEST_F(SceneDrawTest, ReducedFlashingHoldsFlashesInADimGlowAndCapsALightFade) {
    loadText("Flash", R"({ "objects": [
        { "name": "Camera", "components": [ { "type": "Camera", "size": 1 } ] },
        { "name": "Flash", "components": [ { "type": "Sprite", "art": "flash.svg", "part": "star_a", "additive": true } ] }
    ] })");
    ScreenFade::addTo(*engine().find("Flash"), {1, 1, 1}, 1.0f, 10.0f);
    for (const bool reduced : {false, true}) {
        walk_.comfort.reducedFlashing = reduced;
        std::uint8_t brightestFlash = 0, brightestFade = 0;
        // Keeps the peak over half a second of frames, since a limit on flashing has to hold in
        // each frame and not just in one.
        for (int i = 0; i < 30; ++i) {
            frame();
            for (const DrawCommand& c : build().commands) {
                if (c.op == DrawOp::Part && c.blend == Blend::Add)
                    brightestFlash = std::max(brightestFlash, c.color.a);
                // The scene has no controls, so a rectangle as wide as the window can only be the
                // fade.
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
            // Not 255, because the fade may already have lost some strength over these 30 frames.
            EXPECT_GT(brightestFade, 200);
        }
    }
}

// Each shape has its own colour, so the polygon colours tell which was drawn when. The file lists
// them near, far, behind, middle, an order that matches neither the expected one nor its reverse.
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
        // Zero doubles as not found yet. That works because a frame is not the first command, and
        // if no frame turned up, the comparison with lastPolygon below would fail.
        if (c.op == DrawOp::Frame && !firstButton) firstButton = i;
    }
    EXPECT_EQ(polygons, (std::vector<Rgba>{{0, 255, 0, 255}, {255, 255, 0, 255}, {255, 0, 0, 255}}))
        << "far, middle, near; nothing behind the eye";
    EXPECT_LT(lastPolygon, firstButton);
    EXPECT_EQ(l.commands[1].op, DrawOp::Gradient) << "the sky, then the ground";
    EXPECT_EQ(l.commands[2].op, DrawOp::Gradient);
}

TEST_F(SceneDrawTest, ABoxIsASolidBlockItsFacesLitByHowTheyTurnToTheSky) {
    // Turned and tipped, seen from below its top: a side to the eye, its top, and its end.
    loadText("Field", R"({ "objects": [
        { "name": "Eye", "position": [0, 2, 0], "components": [ { "type": "PerspectiveCamera" } ] },
        { "name": "Turned", "position": [0, 0, 10], "rotation": [0, 35, 0],
          "components": [ { "type": "Shape", "kind": "box", "size": [1, 0.5, 2], "color": [0.8, 0.6, 0.4] } ] },
        { "name": "FaceOn", "position": [0, 2, 20],
          "components": [ { "type": "Shape", "kind": "box", "size": [1, 1, 1], "color": [0.5, 0.5, 0.5] } ] }
    ] })");
    frame();
    const DrawList& l = build();
    std::vector<Rgba> faces;
    for (const DrawCommand& c : l.commands)
        if (c.op == DrawOp::Polygon) faces.push_back(c.color);
    // FaceOn sits straight ahead at the eye's own height of 2, so its front hides every other
    // face.
    ASSERT_EQ(faces.size(), 4u) << "the face-on box shows one face, the turned one three";
    const std::vector<Rgba> turned(faces.begin() + 1, faces.end());  // nearer, so drawn last
    // All three faces share one base colour, so a difference in red can come only from the light.
    for (std::size_t i = 0; i < turned.size(); ++i)
        for (std::size_t j = i + 1; j < turned.size(); ++j)
            EXPECT_NE(turned[i].r, turned[j].r) << "each face in its own light";
    const auto brightest = std::max_element(turned.begin(), turned.end(), [](Rgba a, Rgba b) { return a.r < b.r; });
    // The unlit red is 0.8 * 255 = 204, so the brightest face must keep at least about 88 percent
    // of it.
    EXPECT_GE(brightest->r, 180) << "the top, facing the sky";
    for (const Rgba& f : faces) EXPECT_GT(f.r, 0) << "the faces away from the light still seen";
}

TEST_F(SceneDrawTest, AWarmedUpWalkAllocatesNothing) {
    if (!testing::kAllocationsWatched) GTEST_SKIP() << "AddressSanitizer owns the heap here";
    // Two of the scenes are set going, by a held trigger and by a button press, so the walk is
    // measured with effects on screen and not only at rest.
    for (const char* scene : {"AK47", "Categories_b", "Nuke"}) {
        load(scene);
        if (std::string(scene) == "AK47") fireDown();
        if (std::string(scene) == "Nuke") press("NukeButton");
        // Warm-up: buffers and caches that grow on first use get 90 frames to reach their full
        // size before counting begins.
        for (int i = 0; i < 90; ++i) {
            frame();
            build();
        }
        long seen = 0;
        for (int i = 0; i < 30; ++i) {
            frame();
            // Watches only the walk; the frame before it runs outside the window because the
            // game's own update may allocate.
            testing::startWatchingAllocations();
            build();
            seen += testing::stopWatchingAllocations().count;
        }
        EXPECT_EQ(seen, 0) << scene;
        // Releases the trigger held in the first scene so that it does not carry over into the
        // next.
        fireUp();
    }
}

TEST_F(SceneDrawTest, AFlashLooksDifferentFromShotToShotAndTheSameForTheSameTurn) {
    loadText("Flashes", R"({ "objects": [ { "name": "Flash", "components": [
        { "type": "Sprite", "art": "flash.svg", "part": "star_a", "variants": "star_b star_c" } ] } ] })");
    auto* s = engine().find("Flash")->getComponent<Sprite>();
    std::set<std::string> seen;
    for (int i = 0; i < 24; ++i) {
        // The variant is picked from the sprite's turn: 24 steps of 15 degrees cover the circle
        // from 0 to 345, and every one of the three looks has to turn up among them.
        s->transform().setLocalEulerAngles({0.0f, 0.0f, 15.0f * static_cast<float>(i)});
        const std::string now(SceneDraw::variantOf(*s));
        EXPECT_EQ(SceneDraw::variantOf(*s), now);
        EXPECT_TRUE(now == "star_a" || now == "star_b" || now == "star_c") << now;
        seen.insert(now);
    }
    EXPECT_EQ(seen.size(), 3u);
    // With no variants listed, the sprite's own part is the only choice left, whatever its turn.
    s->variants.clear();
    EXPECT_EQ(SceneDraw::variantOf(*s), "star_a");
}

TEST_F(SceneDrawTest, AFramedCameraShowsItsBoxWholeBetweenTheControlsAndAsWideAsTheWindowShapeWants) {
    // A long box and a short one, with a row of controls above and below, the camera placed far
    // from either: it moves as far as it must to bring the box on the stage.
    for (const char* box : {R"("frameMin": [0, -0.1, -1.0], "frameMax": [0, 0.1, 1.0])",
                            R"("frameMin": [0, -0.3, -0.2], "frameMax": [0, 0.2, 0.4])"}) {
        // The frame corners are spliced into the camera's component, so each round loads the same
        // scene with a different box: 2 by 0.2 units, then 0.6 by 0.5.
        loadText("Framed", std::string(R"({ "objects": [
            { "name": "Camera", "position": [0, 5, 5], "components": [ { "type": "Camera", "size": 0.2, )") +
                               box + R"( } ] },
            { "name": "Top", "components": [ { "type": "Button", "label": "Back", "x": 0.05, "y": 0.05, "w": 0.3, "h": 0.1 } ] },
            { "name": "Bottom", "components": [ { "type": "Button", "label": "Go", "x": 0.05, "y": 0.85, "w": 0.3, "h": 0.1 } ] }
        ] })");
        const Camera* cam = engine().findComponent<Camera>();
        ASSERT_TRUE(cam && cam->frames());
        // The box itself, as a shape, to find where the walk put it.
        auto& edge = *engine().find("Top")->addComponent<Shape>();
        edge.kind = "polygon";
        // The box has no depth in x, so its z becomes the outline's horizontal coordinate and its
        // y the vertical one.
        edge.points = {{cam->frameMin.z, cam->frameMin.y, 0}, {cam->frameMax.z, cam->frameMin.y, 0},
                       {cam->frameMax.z, cam->frameMax.y, 0}, {cam->frameMin.z, cam->frameMax.y, 0}};
        frame();
        // Portrait, landscape and square windows, built directly at each size instead of the
        // fixture's own.
        for (const auto& [w, h] : {std::pair{450, 800}, std::pair{1280, 720}, std::pair{800, 800}}) {
            const DrawList& l = walk_.build(w, h);
            // The outline added above is the only polygon here, as the buttons draw as rects,
            // frames and text.
            const auto poly = std::find_if(l.commands.begin(), l.commands.end(),
                                           [](const DrawCommand& c) { return c.op == DrawOp::Polygon; });
            ASSERT_NE(poly, l.commands.end());
            float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
            // A command owns only a slice of the list's shared points, from first on for count
            // entries.
            for (std::uint32_t i = poly->first; i < poly->first + poly->count; ++i) {
                left = std::min(left, l.points[i].x);
                right = std::max(right, l.points[i].x);
                top = std::min(top, l.points[i].y);
                bottom = std::max(bottom, l.points[i].y);
            }
            const std::string where = std::to_string(w) + "x" + std::to_string(h) + " " + box;
            // The margin is a share of the shorter side, so it is the same on all four edges; 0.01
            // pixel is taken off for rounding.
            const float margin = kEdgeMargin * static_cast<float>(std::min(w, h)) - 0.01f;
            EXPECT_GE(left, margin) << where;
            EXPECT_GE(top, margin) << where;
            EXPECT_LE(right, static_cast<float>(w) - margin) << where;
            EXPECT_LE(bottom, static_cast<float>(h) - margin) << where;
            // A square window counts as landscape here, since only a height greater than the width
            // selects the portrait share.
            const float least = h > w ? kPortraitLeastWidth : kLandscapeLeastWidth;
            EXPECT_GE((right - left) / static_cast<float>(w), least - 1e-4f) << where;
            // The long box fits between the rows of controls in every shape.
            if (cam->frameMax.z - cam->frameMin.z > 1.5f) {
                // The top button ends at 0.05 + 0.1 = 0.15 of the height and the bottom one starts
                // at 0.85. The short box is held only to the margins and the least width.
                EXPECT_GE(top, 0.15f * static_cast<float>(h)) << where;
                EXPECT_LE(bottom, 0.85f * static_cast<float>(h)) << where;
            }
        }
    }
}

}  // namespace
}  // namespace rd
