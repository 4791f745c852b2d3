// The layered shot recipe, judged from rendered buffers: takes differ, and weapons whose
// physical parameters differ sound different in the way those parameters say.
#include "engine/audio/synth.h"

#include "engine/audio/mixer.h"
#include "engine/core/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Every sample count and frequency in these tests derives from this rate: 0.4 s is 19200 samples,
// and a 2^15-point spectrum has bins about 1.46 Hz apart.
constexpr int kRate = 48000;

// Builds a gunshot clip in memory, so the tests need no scene or asset. At kRate its 0.4 s give
// 19200 samples, fewer than the 32768 that spectrum() takes, so the analysis covers the whole
// shot. A longer length would be cut off there without notice.
rd::AudioClip shot(std::string name, std::map<std::string, float> params) {
    rd::AudioClip c;
    c.name = std::move(name);
    c.synth = "gunshot";
    c.length = 0.4f;
    c.params = std::move(params);
    return c;
}

/// Magnitude spectrum of the first 2^15 samples (zero-padded), by an in-place radix-2 FFT.
std::vector<double> spectrum(const std::vector<float>& s) {
    // The size must stay a power of two: the bit reversal and the doubling passes below both
    // depend on it.
    constexpr std::size_t n = 1u << 15;
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < std::min(n, s.size()); ++i) a[i] = s[i];
    // Puts the input in bit-reversed order, which the in-place passes need. j counts with its
    // carry running from the top bit down: i = 1, 2, 3 gives j = 16384, 8192, 24576. Swapping only
    // when i < j exchanges each pair once; without that test the second visit would undo the
    // first.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Each pass joins pairs of finished transforms of len / 2 points into one of len points. The
    // sum goes to the lower half and the difference to the upper, so u and v must both be read
    // before either slot is overwritten.
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    // The samples are real, so the upper half of the transform mirrors the lower and is dropped.
    // Callers recover the transform size as twice the size of this result.
    std::vector<double> mag(n / 2);
    // std::norm is the squared magnitude, so the entries are energies and can be summed directly
    // into shares and weighted means.
    for (std::size_t k = 0; k < n / 2; ++k) mag[k] = std::norm(a[k]);
    return mag;
}

// Both values are ratios of energies, so they describe the timbre of a shot and do not change with
// its loudness.
struct Shape {
    double lowShare;  // share of energy below 250 Hz
    double centroid;  // Hz
};

// Expects a buffer that is not silent, since both results are divided by the total energy.
Shape shapeOf(const std::vector<float>& s) {
    const std::vector<double> p = spectrum(s);
    const double binHz = static_cast<double>(kRate) / static_cast<double>(2 * p.size());
    double total = 0.0, low = 0.0, weighted = 0.0;
    // Starts at bin 1 so that a constant offset counts neither as low-frequency weight nor in the
    // centroid. With 1.46 Hz bins, bins 1 to 170 fall below 250 Hz.
    for (std::size_t k = 1; k < p.size(); ++k) {
        const double f = static_cast<double>(k) * binHz;
        total += p[k];
        weighted += f * p[k];
        if (f < 250.0) low += p[k];
    }
    return {low / total, weighted / total};
}

// Normalised correlation at zero lag over the length both buffers share: 1 for the same waveform
// at any positive gain, near 0 for unrelated ones. Neither buffer may be silent, or the division
// has no meaning.
double correlation(const std::vector<float>& a, const std::vector<float>& b) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        ab += a[i] * b[i];
        aa += a[i] * a[i];
        bb += b[i] * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

}  // namespace

TEST(ShotRecipe, ConsecutiveTakesDifferButKeepTheContract) {
    const rd::AudioClip clip = shot("rifle", {{"calibre", 7.62f}, {"barrel", 0.42f}, {"action", 1}});
    ASSERT_EQ(rd::takesOf(clip), rd::kGunshotTakes);
    // Compares the samples exactly, so synthesis has to be deterministic: two renders of the same
    // take must agree bit for bit.
    EXPECT_EQ(rd::synthesizeTake(clip, kRate, 0), rd::synthesize(clip, kRate)) << "take 0 is the clip";
    std::vector<float> previous;
    float firstPeak = 0.0f;
    for (int take = 0; take < rd::kGunshotTakes; ++take) {
        const std::vector<float> s = rd::synthesizeTake(clip, kRate, take);
        ASSERT_EQ(s.size(), static_cast<std::size_t>(0.4 * kRate));
        float peak = 0.0f;
        for (const float x : s) {
            ASSERT_TRUE(std::isfinite(x));
            peak = std::max(peak, std::fabs(x));
        }
        EXPECT_LE(peak, 0.9f);
        // Take 0 sets the reference for the loudness check below, so the loop has to begin with
        // it.
        if (take == 0) firstPeak = peak;
        EXPECT_GT(peak, 0.1f);
        EXPECT_NEAR(peak / firstPeak, 1.0f, 0.2f) << "take " << take << " is as loud as the others";
        // Take 0 has no predecessor. Each later take is compared with its neighbour only, so this
        // says nothing about takes further apart.
        if (!previous.empty()) {
            EXPECT_LT(correlation(previous, s), 0.8) << "take " << take << " repeats the one before";
        }
        previous = s;
    }
    EXPECT_EQ(rd::synthesizeTake(clip, kRate, 99), rd::synthesizeTake(clip, kRate, rd::kGunshotTakes - 1))
        << "a take past the last is the last";
    EXPECT_EQ(rd::takesOf(shot("x", {})), rd::kGunshotTakes);
    // The same clip and parameters under another recipe have a single take, so the number of takes
    // hangs on the synth name.
    rd::AudioClip click = clip;
    click.synth = "click";
    EXPECT_EQ(rd::takesOf(click), 1);
}

TEST(ShotRecipe, HeavierChargesWeighLowerAndSoundDarker) {
    // From light to heavy charge: a 9 mm pistol with a short barrel, an intermediate rifle
    // round, a full-power rifle round in a long barrel, a 12-gauge shotgun.
    const std::vector<std::pair<std::string, rd::AudioClip>> weapons = {
        {"pistol", shot("pistol", {{"calibre", 9.0f}, {"barrel", 0.1f}, {"action", 2}})},
        {"rifle", shot("rifle", {{"calibre", 7.62f}, {"barrel", 0.42f}, {"action", 1}})},
        {"sniper", shot("sniper", {{"calibre", 8.6f}, {"barrel", 0.7f}, {"action", 1}})},
        {"shotgun", shot("shotgun", {{"calibre", 18.5f}, {"barrel", 0.7f}, {"action", 3}})},
    };
    std::vector<Shape> shapes;
    for (const auto& [name, clip] : weapons) {
        shapes.push_back(shapeOf(rd::synthesize(clip, kRate)));
        ::testing::Test::RecordProperty(name + "_low", std::to_string(shapes.back().lowShare));
        ::testing::Test::RecordProperty(name + "_centroid", std::to_string(shapes.back().centroid));
    }
    // Only neighbours are compared, so the order of the table is part of the test: a new weapon
    // must go where its charge belongs. Low share has to rise strictly and the centroid has to
    // fall strictly at every step.
    for (std::size_t i = 1; i < shapes.size(); ++i) {
        EXPECT_GT(shapes[i].lowShare, shapes[i - 1].lowShare)
            << weapons[i].first << " has less weight below 250 Hz than " << weapons[i - 1].first;
        EXPECT_LT(shapes[i].centroid, shapes[i - 1].centroid)
            << weapons[i].first << " is brighter than " << weapons[i - 1].first;
    }
}

TEST(ShotRecipe, OnlyFastBulletsCrack) {
    // The crack is the only energy far above the blast: a rifle's share above 8 kHz is well
    // above a slow shotgun's, whatever the rest of the recipe.
    auto highShare = [](const std::vector<float>& s) {
        const std::vector<double> p = spectrum(s);
        const double binHz = static_cast<double>(kRate) / static_cast<double>(2 * p.size());
        double total = 0.0, high = 0.0;
        for (std::size_t k = 1; k < p.size(); ++k) {
            total += p[k];
            // The first bin counted is 5462, at about 8001 Hz. Dividing by the total makes this a
            // share, so the louder of the two shots gains no advantage.
            if (static_cast<double>(k) * binHz > 8000.0) high += p[k];
        }
        return high / total;
    };
    const double rifle = highShare(rd::synthesize(shot("r", {{"calibre", 7.62f}, {"barrel", 0.5f}}), kRate));
    const double slow = highShare(rd::synthesize(shot("s", {{"calibre", 18.5f}, {"barrel", 0.5f}}), kRate));
    EXPECT_GT(rifle, 2.0 * slow);
}

TEST(ShotRecipe, TheChargesThumpDiffersBetweenTakes) {
    // Below the blast's band the thump is most of a heavy shot: alike in every take, a burst
    // thumps as one drum. Heard through a steep low-pass, each take against the first.
    const rd::AudioClip clip = shot("thump", {{"calibre", 12.0f}, {"barrel", 0.5f}});
    // Keeps the first 8000 samples, a sixth of a second, and runs them through four one-pole
    // low-passes at 100 Hz. In series they fall by about 24 dB per octave, enough to keep the
    // blast from hiding the thump.
    auto low = [](const std::vector<float>& s) {
        std::vector<double> y(std::min<std::size_t>(s.size(), kRate / 6), 0.0);
        const double a = 1.0 - std::exp(-2.0 * std::numbers::pi * 100.0 / kRate);
        double p[4] = {0.0, 0.0, 0.0, 0.0};
        for (std::size_t i = 0; i < y.size(); ++i) {
            double x = s[i];
            // Each stage moves towards its input by the fraction a, about 0.013, and its new value
            // becomes the input of the next stage. The array is taken by reference so that the
            // filter state lasts from sample to sample.
            for (double& stage : p) x = stage += a * (x - stage);
            y[i] = x;
        }
        return y;
    };
    const std::vector<double> first = low(rd::synthesizeTake(clip, kRate, 0));
    for (int take = 1; take < rd::kGunshotTakes; ++take) {
        const std::vector<double> other = low(rd::synthesizeTake(clip, kRate, take));
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (std::size_t i = 0; i < first.size(); ++i) {
            xy += first[i] * other[i];
            xx += first[i] * first[i];
            yy += other[i] * other[i];
        }
        const double alike = xy / std::sqrt(xx * yy);
        EXPECT_LT(alike, 0.8) << "take " << take;
    }
}

TEST(ShotRecipe, TheMixerPlaysTakesInASeededOrder) {
    // A burst is not one buffer repeated, and the same seed picks the same takes. Each shot is
    // played alone and its output matched against the takes (quiet enough for the limiter to
    // leave it as it is).
    const rd::AudioClip clip = shot("burst", {{"calibre", 7.62f}, {"barrel", 0.42f}});
    const auto frames = static_cast<int>(clip.length * kRate);
    // Each call builds its own mixer and engine, so the seed is the only thing that differs
    // between two runs.
    auto picks = [&](std::uint64_t seed) {
        rd::Mixer mixer({}, kRate, seed);
        mixer.setAcoustic(0.0f);
        rd::Engine engine;
        engine.setBuildList({"T"});
        EXPECT_EQ(engine.loadFromText("T", R"({"objects":[]})", "T.json"), "");
        rd::AudioSource* source = engine.createObject("Gun")->addComponent<rd::AudioSource>();
        std::vector<int> played;
        std::vector<float> out(static_cast<std::size_t>(2 * frames));
        // Rendering the full clip length after each start lets one shot finish before the next
        // begins. With fewer frames the tails would overlap and the output would match no single
        // take.
        for (int shotNo = 0; shotNo < 12; ++shotNo) {
            mixer.start(*source, clip, 0.5f, false, true, {});
            mixer.render(out.data(), frames);
            // Stays at -1 when no take matches, which the check on every pick after the runs turns
            // into a failure.
            int found = -1;
            for (int take = 0; take < rd::kGunshotTakes; ++take) {
                const std::vector<float>& s = *mixer.samplesFor(clip, take);
                bool same = true;
                // Comparing every 97th frame, 198 of 19200, is enough to tell takes apart. The
                // output is interleaved stereo, so 2 * i reads the first channel, and the take is
                // scaled by the 0.5 volume given to start().
                for (int i = 0; i < frames && same; i += 97)
                    same = std::fabs(out[static_cast<std::size_t>(2 * i)] - 0.5f * s[static_cast<std::size_t>(i)]) < 1e-6f;
                if (same) found = take;
            }
            played.push_back(found);
        }
        return played;
    };
    const std::vector<int> a = picks(7);
    EXPECT_EQ(picks(7), a) << "the same seed, the same takes";
    EXPECT_NE(picks(8), a) << "another seed, another order";
    for (const int take : a) EXPECT_GE(take, 0) << "every shot is one of the takes";
    // Twelve shots make eleven neighbouring pairs, of which at most five may repeat. Some repeats
    // are allowed because the order is drawn from a seed.
    int repeats = 0;
    for (std::size_t i = 1; i < a.size(); ++i) repeats += a[i] == a[i - 1];
    EXPECT_LT(repeats, 6) << "a burst changes takes";
}

TEST(MotorRecipe, ARoarThatBurnsOutAfterItsBurn) {
    // Its flight away is the mixer's (it follows the rocket); the recipe only burns.
    rd::AudioClip motor;
    motor.name = "rocket_motor";
    motor.synth = "motor";
    motor.length = 1.0f;
    motor.params["burn"] = 0.6f;
    const std::vector<float> s = rd::synthesize(motor, kRate);
    // Sums squares without dividing by the duration, so only windows of equal length may be
    // compared, as each pair below is.
    auto energy = [&](double from, double to) {
        double e = 0.0;
        for (auto i = static_cast<std::size_t>(from * kRate);
             i < static_cast<std::size_t>(to * kRate); ++i)
            e += static_cast<double>(s[i]) * s[i];
        return e;
    };
    EXPECT_GT(energy(0.05, 0.15), 0.5 * energy(0.45, 0.55)) << "it does not fade while it burns";
    // The burn lasts 0.6 s, so one window lies just inside it and the other well after it. A
    // factor of 1e-4 in energy is a drop of 40 dB.
    EXPECT_LT(energy(0.8, 0.9), 1e-4 * energy(0.45, 0.55)) << "and is out after its burn";
    EXPECT_LT(energy(0.0, 0.005), 0.2 * energy(0.02, 0.025)) << "it lights, not clicks on";
}

TEST(ExplosionRecipe, APressurePulseThenALongRollingTail) {
    rd::AudioClip boom;
    boom.name = "boom";
    boom.synth = "explosion";
    boom.length = 2.0f;
    boom.params["charge"] = 2.0f;
    const std::vector<float> s = rd::synthesize(boom, kRate);
    // Mean square in dB. Dividing by the sample count lets windows of different lengths be
    // compared, such as the 5 ms pulse with 100 ms of tail.
    auto level = [&](double from, double to) {
        double e = 0.0;
        const auto a = static_cast<std::size_t>(from * kRate),
                   b = static_cast<std::size_t>(to * kRate);
        for (std::size_t i = a; i < b; ++i) e += static_cast<double>(s[i]) * s[i];
        return 10.0 * std::log10(e / static_cast<double>(b - a));
    };
    std::size_t peakAt = 0;
    // The strict comparison keeps the earliest of equal peaks. The index is kept instead of the
    // value because both the time and the sign of the peak are checked.
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::fabs(s[i]) > std::fabs(s[peakAt])) peakAt = i;
    EXPECT_LT(peakAt, static_cast<std::size_t>(0.01 * kRate)) << "the pulse comes first";
    EXPECT_GT(s[peakAt], 0.0f) << "a positive phase";
    EXPECT_GT(level(0.0, 0.005), level(0.1, 0.2) + 10.0) << "the pulse stands out";
    EXPECT_GT(level(0.8, 1.2), level(0.1, 0.2) - 25.0) << "the tail dies too soon";
    // It rolls: the tail's 50 ms levels swell and sink, not one smooth decay.
    int swells = 0;
    // The level just before the loop's first window, so that the first step already has something
    // to compare with.
    double previous = level(0.3, 0.35);
    bool falling = false;
    for (double t = 0.35; t < 1.5; t += 0.05) {
        const double now = level(t, t + 0.05);
        // A swell is a rise of more than 1 dB straight after a fall: levels of -30, -33, -31 count
        // one. A rise spread over several steps counts at most once, because falling is cleared
        // after its first step.
        if (falling && now > previous + 1.0) ++swells;
        falling = now < previous;
        previous = now;
    }
    EXPECT_GE(swells, 2);
}
