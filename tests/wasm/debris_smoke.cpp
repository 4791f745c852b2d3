// Steps a small debris world and prints every box's pose in hexadecimal floating point, so the
// WebAssembly build and the native one can be compared to the last bit: a pile that topples,
// pieces thrown into it with spin, wind on some of them, one removed and its index reused.
//
//   debris_smoke [STEPS]     (default 600 steps of 1/60 s)
#include <cstdio>
#include <cstdlib>

#include "platform/destruction.h"

namespace {

void print(const rd::DebrisWorld& world, int step, int bodies) {
    for (int i = 0; i < bodies; ++i) {
        const rd::Vec3 p = world.position(i);
        const rd::Quat q = world.rotation(i);
        std::printf("%d %d %a %a %a %a %a %a %a %d\n", step, i, p.x, p.y, p.z, q.x, q.y, q.z, q.w,
                    world.resting(i) ? 1 : 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int steps = 600;
    if (argc > 1) {
        char* end = nullptr;
        const long n = std::strtol(argv[1], &end, 10);
        if (end == argv[1] || *end != '\0' || n < 0 || n > 1000000) {
            std::fprintf(stderr, "debris_smoke: STEPS must be a whole number from 0 to 1000000\n");
            return 2;
        }
        steps = static_cast<int>(n);
    }
    constexpr float kDt = 1.0f / 60.0f;
    // A quarter turn about y and a tilt about a slanted axis, written out: no sines here.
    constexpr rd::Quat kQuarterY{0.0f, 0.70710677f, 0.0f, 0.70710677f};
    constexpr rd::Quat kSlanted{0.22094238f, 0.22094238f, 0.0f, 0.95030278f};

    rd::DebrisWorld world;
    // A pile four high, each layer turned against the one below.
    for (int layer = 0; layer < 4; ++layer)
        for (int i = 0; i < 3; ++i) {
            const float across = static_cast<float>(i - 1) * 0.42f;
            const float height = 0.2f + 0.4f * static_cast<float>(layer);
            if (layer % 2 == 1)
                world.add({0.0f, height, across}, kQuarterY, {0.6f, 0.2f, 0.2f}, 2.0f);
            else
                world.add({across, height, 0.0f}, rd::Quat::identity(), {0.6f, 0.2f, 0.2f}, 2.0f);
        }
    // Thrown pieces, spinning up to 3 rad/s about each axis as a break throws them.
    for (int i = 0; i < 24; ++i) {
        const float f = static_cast<float>(i);
        const auto spin = [i](int k) {
            return static_cast<float>((i * 37 + k * 11) % 13 - 6) * 0.5f;
        };
        const int b = world.add({-4.0f + 0.1f * f, 1.0f + 0.25f * f, -1.5f + 0.125f * f}, kSlanted,
                                {0.1f + 0.01f * f, 0.15f, 0.08f}, 0.5f + 0.125f * f);
        world.applyImpulse(b, {3.0f + 0.3f * f, 1.5f, 0.1f * f}, {spin(0), spin(1), spin(2)});
    }
    const int bodies = static_cast<int>(world.count());

    for (int step = 0; step <= steps; ++step) {
        if (step % 30 == 0) print(world, step, bodies);
        if (step < 60)
            for (int b = 12; b < bodies; b += 2) world.accelerate(b, {0.0f, 0.0f, 1.5f});
        if (step == 90) world.applyForce(0, {40.0f, 0.0f, 0.0f});
        if (step == 150) {
            world.remove(13);
            // Takes the freed index.
            world.add({0.1f, 3.0f, 0.05f}, kSlanted, {0.25f, 0.25f, 0.25f}, 3.0f);
        }
        world.step(kDt);
    }
    std::printf("bodies %zu\n", world.count());
    return 0;
}
