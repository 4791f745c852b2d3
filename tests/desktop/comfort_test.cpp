// The comfort options in the picture: with reduced flashing no frame brightens or darkens the
// whole picture, or any region of it, by more than the flash threshold, and no region flashes
// more than three times a second, under held fire and through the nuke's flash; without it they
// do. No camera shake holds the nuke's camera still. The options file keeps the window's place.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "desktop/comfort.h"
#include "desktop/offscreen.h"
#include "desktop/renderer.h"
#include "desktop/window_place.h"
#include "nuke/CameraShake.h"
#include "nuke/myNukeScript.h"
#include "support/game_fixture.h"

namespace rd {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 450;
constexpr int kH = 800;
constexpr int kColumns = 15;  // regions of 30 x 40 pixels
constexpr int kRows = 20;

/// Brightness (0..1) of the whole picture and of each region.
struct Brightness {
    double whole = 0.0;
    std::vector<double> regions;
};

/// What a run of pictures did to the brightness.
struct FlashReport {
    double biggestWholeStep = 0.0;   // the largest frame-to-frame change of the whole picture
    double biggestRegionStep = 0.0;  // the same for any one region
    int mostFlashesInASecond = 0;    // flashes (pairs of opposing changes of kFlashStep) of any region
};

class ComfortPictureTest : public testing::GameFixture {
protected:
    void SetUp() override {
        view_ = std::make_unique<OffscreenView>(engine(), kW, kH);
        ASSERT_TRUE(view_->ok());
        view_->sceneRenderer()->setComfort(&comfort_);
    }

    Brightness measure() {
        view_->draw();
        Brightness b;
        b.regions.assign(kColumns * kRows, 0.0);
        double sum = 0.0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const SDL_Color c = view_->pixel(x, y);
                const double v = (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255.0;
                sum += v;
                b.regions[static_cast<std::size_t>(y * kRows / kH * kColumns + x * kColumns / kW)] += v;
            }
        b.whole = sum / (kW * kH);
        for (double& r : b.regions) r /= static_cast<double>(kW / kColumns) * (kH / kRows);
        return b;
    }

    /// Draws, does `start`, then runs `count` frames, drawing each, and reports on the
    /// brightness.
    FlashReport watch(int count, const std::function<void()>& start = {}) {
        FlashReport report;
        Brightness last = measure();
        if (start) start();
        // Per region: the level the brightness last turned at, the direction of the last change
        // of a flash step, and the frames in which such changes happened.
        std::vector<double> turn(last.regions);
        std::vector<int> direction(last.regions.size(), 0);
        std::vector<std::deque<int>> changes(last.regions.size());
        for (int f = 1; f <= count; ++f) {
            frame();
            const Brightness now = measure();
            report.biggestWholeStep = std::max(report.biggestWholeStep, std::abs(now.whole - last.whole));
            for (std::size_t r = 0; r < now.regions.size(); ++r) {
                report.biggestRegionStep = std::max(report.biggestRegionStep, std::abs(now.regions[r] - last.regions[r]));
                const double moved = now.regions[r] - turn[r];
                const int dir = moved > 0 ? 1 : -1;
                if (std::abs(moved) >= kFlashStep && dir != direction[r]) {
                    direction[r] = dir;
                    changes[r].push_back(f);
                }
                if ((dir == direction[r] && std::abs(now.regions[r] - turn[r]) > 0 &&
                     (dir > 0 ? now.regions[r] > turn[r] : now.regions[r] < turn[r])) ||
                    direction[r] == 0)
                    turn[r] = direction[r] == 0 ? turn[r] : now.regions[r];
                while (!changes[r].empty() && changes[r].front() <= f - kFps) changes[r].pop_front();
                report.mostFlashesInASecond =
                    std::max(report.mostFlashesInASecond, static_cast<int>(changes[r].size()) / 2);
            }
            last = now;
        }
        return report;
    }

    // The view first: the comfort view's textures go before the renderer they belong to.
    std::unique_ptr<OffscreenView> view_;
    ComfortView comfort_;
};

TEST_F(ComfortPictureTest, HeldFireFlashesOnlyWithoutReducedFlashing) {
    for (const bool reduced : {false, true}) {
        load("AK47");
        frames(10);
        comfort_.options.reducedFlashing = reduced;
        fireDown();
        const FlashReport r = watch(150);  // two and a half seconds of fire, a reload at the end
        if (reduced) {
            EXPECT_LE(r.biggestWholeStep, kFlashStep);
            EXPECT_LE(r.biggestRegionStep, kFlashStep);
            EXPECT_LE(r.mostFlashesInASecond, 3);
        } else {
            EXPECT_GT(r.biggestRegionStep, kFlashStep) << "the muzzle flashes flash";
            EXPECT_GT(r.mostFlashesInASecond, 3);
        }
        fireUp();
        frames(120);
    }
}

// The other weapons: no flashing anywhere and no full-screen step. A single step in a small
// region can still come from the weapon's own motion (a pistol's arm in its kick, the rocket put
// back in its tube, a digit of the counter), which is no flash.
TEST_F(ComfortPictureTest, NoOtherWeaponFlashesWithReducedFlashing) {
    comfort_.options.reducedFlashing = true;
    for (const char* scene : {"SMG", "Minigun", "Flamethrower", "Thumper", "ClassicPistol", "9MMwArms"}) {
        load(scene);
        frames(10);
        fireDown();
        const FlashReport r = watch(240);
        EXPECT_LE(r.biggestWholeStep, kFlashStep) << scene;
        EXPECT_LE(r.mostFlashesInASecond, 3) << scene;
        fireUp();
        frames(60);
    }
}

TEST_F(ComfortPictureTest, TheNukesFlashIsASlowDimFadeWithReducedFlashing) {
    for (const bool reduced : {false, true}) {
        load("Nuke");
        frames(2);
        comfort_.options.reducedFlashing = reduced;
        const FlashReport r = watch(60 * 6, [this] { find<myNukeScript>()->StartNukeRoutine(); });
        if (reduced) {
            EXPECT_LE(r.biggestWholeStep, kFlashStep);
            EXPECT_LE(r.biggestRegionStep, kFlashStep);
            EXPECT_LE(r.mostFlashesInASecond, 3);
        } else {
            EXPECT_GT(r.biggestWholeStep, kFlashStep) << "the white flash covers the screen at once";
        }
    }
}

TEST_F(ComfortPictureTest, NoCameraShakeHoldsTheNukesCameraStill) {
    load("Nuke");
    frames(2);
    comfort_.options.noShake = true;
    measure();
    const std::vector<double> still = measure().regions;
    CameraShake::Shake(2.0f, 2.0f);
    frames(20);
    const Brightness shaken = measure();
    for (std::size_t r = 0; r < still.size(); ++r) EXPECT_NEAR(shaken.regions[r], still[r], 1e-9) << "region " << r;
    comfort_.options.noShake = false;
    const Brightness moving = measure();
    double moved = 0.0;
    for (std::size_t r = 0; r < still.size(); ++r) moved = std::max(moved, std::abs(moving.regions[r] - still[r]));
    EXPECT_GT(moved, 0.01) << "without the option the shake shows";
}

TEST(ComfortOptions, TheHeadlessTraceIsTheSameWithThemOnOrOff) {
    const fs::path dir = fs::temp_directory_path() / ("rangeday-comfort-trace-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto run = [&](const std::string& name, const std::string& flags) {
        const fs::path trace = dir / (name + ".jsonl");
        const std::string cmd = std::string("'") + RANGEDAY_BINARY + "' --headless --scene Nuke --content '" +
                                RANGEDAY_CONTENT_DIR + "' --script '" + RANGEDAY_CONTENT_DIR +
                                "/scripts/nuke_pictures.txt' --settings '" + (dir / (name + ".json")).string() +
                                "' --screenshots '" + (dir / "shots").string() + "' --events '" + trace.string() + "' " +
                                flags + " >/dev/null 2>&1 </dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream in(trace);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string off = run("off", "");
    const std::string on = run("on", "--reduced-flashing --no-shake");
    EXPECT_GT(off.size(), 1000u);
    EXPECT_EQ(off, on) << "the comfort options change the pictures only";
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The glow of held fire rises picture by picture: a headless picture shows what the window
// shows at that frame, whether or not the run took a picture before it.
TEST(ComfortOptions, AHeadlessPictureOwesNothingToThePicturesTakenBeforeIt) {
    const fs::path dir = fs::temp_directory_path() / ("rangeday-comfort-history-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto picture = [&](const std::string& name, const std::string& earlier) {
        const fs::path script = dir / (name + ".txt"), shots = dir / name;
        std::ofstream(script) << "at 1.0 fire down\n" << earlier << "at 1.52 screenshot late\nat 1.6 quit\n";
        const std::string cmd = std::string("'") + RANGEDAY_BINARY + "' --headless --scene AK47 --content '" +
                                RANGEDAY_CONTENT_DIR + "' --script '" + script.string() + "' --settings '" +
                                (dir / (name + ".json")).string() + "' --screenshots '" + shots.string() +
                                "' --events '" + (dir / (name + ".jsonl")).string() +
                                "' --reduced-flashing >/dev/null 2>&1 </dev/null";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::ifstream in(shots / "late.png", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string alone = picture("alone", "");
    EXPECT_FALSE(alone.empty());
    EXPECT_TRUE(alone == picture("after", "at 1.3 screenshot early\n")) << "the pictures differ";
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(ComfortPage, OpensFromItsKeyOrTheFirstPagesButtonSwitchesAndKeepsTheOptions) {
    const fs::path dir = fs::temp_directory_path() / ("rangeday-comfort-page-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
    ComfortOptions options;
    std::ostringstream err;
    {
        ComfortPage page(renderer, options, dir / "window.txt", err);
        auto key = [](Uint32 type, SDL_Keycode sym) {
            SDL_Event e{};
            e.type = type;
            e.key.keysym.sym = sym;
            return e;
        };
        SDL_Event click{};
        click.type = SDL_MOUSEBUTTONDOWN;
        click.button.button = SDL_BUTTON_LEFT;
        const SDL_FRect b = ComfortPage::shortcut();
        click.button.x = static_cast<Sint32>(kW * (b.x + b.w / 2));
        click.button.y = static_cast<Sint32>(kH * (b.y + b.h / 2));

        EXPECT_FALSE(page.handle(click, kW, kH)) << "the button's place is the game's on other pages";
        page.showShortcut(true);
        EXPECT_TRUE(page.handle(click, kW, kH));
        EXPECT_TRUE(page.up());
        EXPECT_TRUE(page.handle(key(SDL_KEYDOWN, SDLK_1), kW, kH));
        EXPECT_TRUE(options.reducedFlashing);
        EXPECT_TRUE(ComfortOptions::read(dir / "window.txt", err).reducedFlashing) << "kept at once";
        page.draw(kW, kH);
        EXPECT_TRUE(page.handle(key(SDL_KEYDOWN, SDLK_ESCAPE), kW, kH));
        EXPECT_TRUE(page.handle(key(SDL_KEYUP, SDLK_ESCAPE), kW, kH)) << "the back key's release stays the page's";
        EXPECT_FALSE(page.up());
        SDL_Event space = key(SDL_KEYUP, SDLK_SPACE);
        EXPECT_FALSE(page.handle(space, kW, kH));
        EXPECT_TRUE(page.handle(key(SDL_KEYDOWN, SDLK_F2), kW, kH));
        EXPECT_TRUE(page.up());
        EXPECT_FALSE(page.handle(space, kW, kH)) << "releases reach the game while the page is up";
        EXPECT_TRUE(page.handle(key(SDL_KEYDOWN, SDLK_2), kW, kH));
        EXPECT_TRUE(options.noShake);
    }
    EXPECT_EQ(err.str(), "");
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// The button sits on the first menu page itself, so it must leave every control of the page
// uncovered: the "?" and the title at the top, the row of links, the column's viewport.
class FirstPageTest : public testing::GameFixture {};

TEST_F(FirstPageTest, TheComfortButtonCoversNoControlOfTheFirstPage) {
    load("Categories_b");
    frame();
    const SDL_FRect b = ComfortPage::shortcut();
    int controls = 0;
    for (const auto& o : engine().activeScene()->objects())
        for (const auto& component : o->components()) {
            const auto* c = dynamic_cast<const UiControl*>(component.get());
            if (!c || c->w <= 0.0f || c->h <= 0.0f) continue;  // a tile scrolled out of the viewport
            ++controls;
            // A tile across the viewport's edge is seen only inside it.
            float s[4];
            c->shownBox(s);
            const bool overlaps = s[0] < b.x + b.w && b.x < s[0] + s[2] && s[1] < b.y + b.h && b.y < s[1] + s[3];
            EXPECT_FALSE(overlaps) << o->path() << " lies under the button";
        }
    EXPECT_GT(controls, 5);
}

TEST(ComfortOptions, KeptAfterTheWindowsPlaceWhichKeepsThem) {
    const fs::path dir = fs::temp_directory_path() / ("rangeday-comfort-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "window.txt";
    std::ostringstream err;
    EXPECT_FALSE(ComfortOptions::read(file, err).reducedFlashing) << "no file: defaults";
    ComfortOptions o;
    o.reducedFlashing = true;
    ASSERT_TRUE(o.write(file, err));
    EXPECT_FALSE(WindowPlace::read(file, err)) << "no place kept yet";
    WindowPlace place;
    place.x = 10;
    ASSERT_TRUE(place.write(file, err));
    const ComfortOptions back = ComfortOptions::read(file, err);
    EXPECT_TRUE(back.reducedFlashing) << "the place's write kept the options";
    EXPECT_FALSE(back.noShake);
    ASSERT_TRUE(WindowPlace::read(file, err));
    EXPECT_EQ(WindowPlace::read(file, err)->x, 10);
    EXPECT_EQ(err.str(), "");

    o.acoustic = 0.25f;
    ASSERT_TRUE(o.write(file, err));
    EXPECT_FLOAT_EQ(ComfortOptions::read(file, err).acoustic, 0.25f) << "the range acoustic turned down";
    EXPECT_EQ(err.str(), "");

    std::ofstream(file) << "1 2 450 800\nno-shake on\nreduced-flashing maybe\nbright on\nacoustic 2\nacoustic nan\n";
    const ComfortOptions damaged = ComfortOptions::read(file, err);
    EXPECT_TRUE(damaged.noShake);
    EXPECT_FALSE(damaged.reducedFlashing);
    EXPECT_FLOAT_EQ(damaged.acoustic, 1.0f) << "out of range: left at its default";
    for (int line = 3; line <= 6; ++line)
        EXPECT_NE(err.str().find("window.txt:" + std::to_string(line) + ": expected"), std::string::npos) << err.str();
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace rd
