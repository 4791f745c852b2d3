// The desktop's input mapping: every way to fire holds "Fire1" until the last of them lets go,
// each press is a tap of its own, the back key and shakes reach the game, and a fast
// side-to-side mouse shake counts as shaking the phone.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "desktop/input_mapper.h"
#include "platform/input.h"

namespace rd {
namespace {

constexpr int kW = 450, kH = 800;

SDL_Event mouseButton(bool down, int x = 100, int y = 200) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
}
SDL_Event key(bool down, SDL_Keycode sym) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    return e;
}
SDL_Event finger(Uint32 type, SDL_FingerID id, float x = 0.5f, float y = 0.5f) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}
SDL_Event trigger(Sint16 value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    e.caxis.value = value;
    return e;
}
SDL_Event padButton(bool down, Uint8 button) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = button;
    return e;
}
SDL_Event mouseMotion(int xrel) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 200;
    e.motion.xrel = xrel;
    return e;
}

class InputMapperTest : public ::testing::Test {
protected:
    void send(const SDL_Event& e, double now = 0.0) { mapper.handle(e, input, kW, kH, now); }
    bool firing() const { return input.button("Fire1"); }
    /// Between frames: what the engine does after one, and the mapper before the next.
    void nextFrame() {
        input.endFrame();
        mapper.beginFrame(input);
    }

    InputMapper mapper;
    Input input;
};

TEST_F(InputMapperTest, FireIsHeldUntilTheLastSourceLetsGo) {
    struct Source {
        const char* name;
        SDL_Event press, release;
    };
    const Source sources[] = {
        {"mouse", mouseButton(true), mouseButton(false)},
        {"space", key(true, SDLK_SPACE), key(false, SDLK_SPACE)},
        {"finger", finger(SDL_FINGERDOWN, 7), finger(SDL_FINGERUP, 7)},
        {"second finger", finger(SDL_FINGERDOWN, 8), finger(SDL_FINGERUP, 8)},
        {"trigger", trigger(30000), trigger(0)},
        {"pad A", padButton(true, SDL_CONTROLLER_BUTTON_A), padButton(false, SDL_CONTROLLER_BUTTON_A)},
    };
    // Each alone: held while pressed, a tap on the press, released on the release.
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        send(s.press);
        EXPECT_TRUE(firing());
        EXPECT_TRUE(input.pointerDown());
        nextFrame();
        EXPECT_TRUE(firing()) << "held across frames";
        send(s.release);
        EXPECT_FALSE(firing());
        EXPECT_FALSE(input.pointerHeld());
        nextFrame();
    }
    // All together: letting go of any but the last keeps the weapon firing.
    for (const Source& s : sources) send(s.press);
    nextFrame();
    for (std::size_t i = 0; i + 1 < std::size(sources); ++i) {
        send(sources[i].release);
        EXPECT_TRUE(firing()) << "after releasing " << sources[i].name;
    }
    send(sources[std::size(sources) - 1].release);
    EXPECT_FALSE(firing());
}

TEST_F(InputMapperTest, F3TurnsTheFrameRateReadOutOnAndOff) {
    EXPECT_FALSE(mapper.statsShown());
    send(key(true, SDLK_F3));
    send(key(false, SDLK_F3));
    EXPECT_TRUE(mapper.statsShown());
    send(key(true, SDLK_F3));
    EXPECT_FALSE(mapper.statsShown());
}

TEST_F(InputMapperTest, APressAndReleaseBetweenTwoFramesIsOneTap) {
    for (const auto& [press, release] : {std::pair{mouseButton(true), mouseButton(false)},
                                         std::pair{key(true, SDLK_SPACE), key(false, SDLK_SPACE)},
                                         std::pair{finger(SDL_FINGERDOWN, 3), finger(SDL_FINGERUP, 3)}}) {
        send(press);
        send(release);
        EXPECT_TRUE(firing()) << "the next frame sees the click";
        EXPECT_TRUE(input.pointerDown());
        nextFrame();
        EXPECT_FALSE(firing()) << "for that frame only";
        nextFrame();
    }
}

TEST_F(InputMapperTest, TheMouseIsTheFirstFingerWhereItPoints) {
    send(mouseButton(true, 225, 200));
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.touch(0).fingerId, 0);
    EXPECT_FLOAT_EQ(input.touch(0).x, 0.5f);
    EXPECT_FLOAT_EQ(input.touch(0).y, 0.25f);
    send(mouseButton(false));
    nextFrame();
    EXPECT_EQ(input.touchCount(), 0);
}

TEST_F(InputMapperTest, BackKeysAndShakesReachTheGameForOneFrame) {
    for (SDL_Event back : {key(false, SDLK_ESCAPE), key(false, SDLK_BACKSPACE),
                           padButton(false, SDL_CONTROLLER_BUTTON_B)}) {
        send(back);
        EXPECT_TRUE(input.backReleased());
        nextFrame();
        EXPECT_FALSE(input.backReleased());
    }
    for (SDL_Event shake : {key(true, SDLK_s), padButton(true, SDL_CONTROLLER_BUTTON_Y)}) {
        send(shake);
        nextFrame();
        EXPECT_FLOAT_EQ(input.acceleration().magnitude(), InputMapper::kShakeG);
        nextFrame();
        EXPECT_FLOAT_EQ(input.acceleration().magnitude(), 1.0f) << "back at rest";
    }
}

TEST_F(InputMapperTest, AFastSideToSideMouseShakeShakesThePhone) {
    const int fast = kW / 10;
    // Slow swings, or fast ones spread out, are no shake.
    for (double t : {0.0, 0.1, 0.2}) send(mouseMotion(t == 0.1 ? -5 : 5), t);
    for (double t : {1.0, 2.0, 3.0}) send(mouseMotion(t == 2.0 ? -fast : fast), t);
    nextFrame();
    EXPECT_FLOAT_EQ(input.acceleration().magnitude(), 1.0f);
    // Three fast swings, each the other way, within a moment are.
    send(mouseMotion(-fast), 5.0);
    send(mouseMotion(fast), 5.1);
    send(mouseMotion(-fast), 5.2);
    nextFrame();
    EXPECT_GT(input.acceleration().magnitude(), 2.5f);
}

}  // namespace
}  // namespace rd
