// The float functions the game defines for every build: within one unit in the last place of
// the true value (the C library's double functions stand in for it), with the C standard's
// results at zeros, infinities and NaN.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Floats in their order, as whole numbers: neighbours differ by one.
std::int64_t orderOf(float f) {
    std::int32_t i;
    std::memcpy(&i, &f, 4);
    return i < 0 ? std::int64_t{INT32_MIN} - i : std::int64_t{i};
}

float floatAt(std::int64_t order) {
    const auto i = static_cast<std::int32_t>(order < 0 ? std::int64_t{INT32_MIN} - order : order);
    float f;
    std::memcpy(&f, &i, 4);
    return f;
}

// The largest distance in floats between f and its reference over 100,000 floats spread evenly
// (in float order, so small values are as well covered as large ones) from `lo` to `hi`.
template <class F, class R> std::int64_t worst(float lo, float hi, F f, R reference) {
    const std::int64_t first = orderOf(lo), last = orderOf(hi);
    const std::int64_t step = std::max<std::int64_t>(1, (last - first) / 100000);
    std::int64_t most = 0;
    for (std::int64_t k = first; k <= last; k += step) {
        const float x = floatAt(k);
        const float want = static_cast<float>(reference(static_cast<double>(x)));
        most = std::max<std::int64_t>(most, std::llabs(orderOf(f(x)) - orderOf(want)));
    }
    return most;
}

TEST(FloatFunctionsTest, StayWithinOneUnitOfTheTrueValue) {
    EXPECT_LE(worst(-100.0f, 100.0f, [](float x) { return std::sin(x); }, [](double x) { return std::sin(x); }), 1);
    EXPECT_LE(worst(-100.0f, 100.0f, [](float x) { return std::cos(x); }, [](double x) { return std::cos(x); }), 1);
    EXPECT_LE(worst(-1.5f, 1.5f, [](float x) { return std::tan(x); }, [](double x) { return std::tan(x); }), 1);
    EXPECT_LE(worst(-1.0f, 1.0f, [](float x) { return std::asin(x); }, [](double x) { return std::asin(x); }), 1);
    EXPECT_LE(worst(-1.0f, 1.0f, [](float x) { return std::acos(x); }, [](double x) { return std::acos(x); }), 1);
    EXPECT_LE(worst(-1e4f, 1e4f, [](float x) { return std::atan(x); }, [](double x) { return std::atan(x); }), 1);
    EXPECT_LE(worst(-50.0f, 50.0f, [](float y) { return std::atan2(y, -3.0f); },
                    [](double y) { return std::atan2(y, -3.0); }),
              1);
    EXPECT_LE(worst(-50.0f, 50.0f, [](float x) { return std::hypot(x, 2.5f); },
                    [](double x) { return std::hypot(x, 2.5); }),
              1);
    // Tiny angles come back as themselves, as the physics' small turns need.
    EXPECT_EQ(std::sin(1e-20f), 1e-20f);
    EXPECT_EQ(std::sin(2.0f), static_cast<float>(std::sin(2.0)));
    // Large angles still land on the circle.
    const float big = std::sin(3.0e7f);
    EXPECT_LE(std::fabs(big), 1.0f);
    float s = 0, c = 0;
    sincosf(0.7f, &s, &c);
    EXPECT_EQ(s, std::sin(0.7f));
    EXPECT_EQ(c, std::cos(0.7f));
}

TEST(FloatFunctionsTest, GiveTheStandardResultsAtTheEdges) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::signbit(std::sin(-0.0f)) && std::sin(-0.0f) == 0.0f);
    EXPECT_EQ(std::cos(0.0f), 1.0f);
    EXPECT_TRUE(std::isnan(std::sin(inf)));
    EXPECT_TRUE(std::isnan(std::cos(nan)));
    EXPECT_TRUE(std::isnan(std::asin(1.5f)));
    EXPECT_TRUE(std::isnan(std::acos(-1.0001f)));
    EXPECT_EQ(std::acos(1.0f), 0.0f);
    EXPECT_EQ(std::acos(-1.0f), static_cast<float>(M_PI));
    EXPECT_EQ(std::asin(-1.0f), static_cast<float>(-M_PI / 2));
    EXPECT_EQ(std::atan(inf), static_cast<float>(M_PI / 2));
    const struct {
        float y, x, expected;
    } atan2Cases[] = {
        {0.0f, 1.0f, 0.0f},
        {-0.0f, -1.0f, static_cast<float>(-M_PI)},
        {0.0f, -0.0f, static_cast<float>(M_PI)},
        {1.0f, 0.0f, static_cast<float>(M_PI / 2)},
        {-1.0f, -0.0f, static_cast<float>(-M_PI / 2)},
        {inf, inf, static_cast<float>(M_PI / 4)},
        {-inf, -inf, static_cast<float>(-3 * M_PI / 4)},
        {2.0f, -inf, static_cast<float>(M_PI)},
        {-2.0f, inf, -0.0f},
        {inf, 5.0f, static_cast<float>(M_PI / 2)},
    };
    for (const auto& c : atan2Cases) {
        const float got = std::atan2(c.y, c.x);
        EXPECT_EQ(got, c.expected) << c.y << ", " << c.x;
        EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << c.y << ", " << c.x;
    }
    EXPECT_TRUE(std::isnan(std::atan2(nan, 1.0f)));
    EXPECT_EQ(std::hypot(inf, nan), inf);
    EXPECT_TRUE(std::isnan(std::hypot(nan, 1.0f)));
    EXPECT_EQ(std::hypot(3.0f, 4.0f), 5.0f);
}

}  // namespace
