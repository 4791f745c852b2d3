// Every weapon's authored shot, rendered take by take: a short blast that drops fast into what
// follows, a crack in the low kilohertz from bullets faster than sound only, and a loudness that
// follows the calibre without clipping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include "engine/audio/synth.h"
#include "engine/core/scene.h"
#include "support/game_fixture.h"

namespace rd {
namespace {

constexpr int kRate = 48000;

enum class Kind { Pistol, Rifle, Shotgun, Heavy };

struct Weapon {
    const char* scene;
    const char* clip;
    Kind kind;
    bool supersonic;
};

// Pistols and rifles at the top, heavier blasts last.
const Weapon kWeapons[] = {
    {"9MMwArms", "9mm_shot", Kind::Pistol, true},
    {"40Cal", "40cal_shot", Kind::Pistol, false},
    {"ClassicPistol", "classic_shot", Kind::Pistol, false},
    {"pistolMark23", "pistolmark23_shot", Kind::Pistol, false},  // subsonic, suppressed
    {"Revolver", "revolver_shot", Kind::Pistol, true},
    {"SMG", "smg_shot", Kind::Pistol, true},
    {"AK47", "ak47_shot", Kind::Rifle, true},
    {"CQ16", "cq16_shot", Kind::Rifle, true},
    {"Carbine", "carbine_shot", Kind::Rifle, true},
    {"Commando", "commando_shot", Kind::Rifle, true},
    {"M64C", "m64c_shot", Kind::Rifle, true},
    {"PDR", "pdr_shot", Kind::Rifle, true},
    {"SCRifle", "scrifle_shot", Kind::Rifle, true},
    {"Minigun", "minigun_shot", Kind::Rifle, true},
    {"Sniper", "sniper_shot", Kind::Rifle, true},
    {"ShotGun", "shotgun_shot", Kind::Shotgun, true},
    {"12GaugeSG", "12gaugesg_shot", Kind::Shotgun, true},
    {"HMG", "hmg_shot", Kind::Heavy, true},
};

/// How far the 1 ms level 5 to 10 ms after the onset must be under its peak, in dB. A 12 gauge
/// burns its charge behind a wad and a column of shot, and a .50 burns 15 g of powder down a
/// barrel of over a metre: their blasts go on for longer than a pistol's or a rifle's.
double requiredDrop(Kind kind) {
    switch (kind) {
        case Kind::Shotgun:
            return 9.0;
        case Kind::Heavy:
            return 8.0;
        default:
            return 12.0;
    }
}

/// 1 ms RMS windows: the peak one, and the loudest starting 5 to 9 ms after the onset (the first
/// sample within 26 dB of the peak sample).
double blastDrop(const std::vector<float>& s) {
    const std::size_t w = kRate / 1000;
    std::vector<double> sum(s.size() + 1, 0.0);
    for (std::size_t i = 0; i < s.size(); ++i)
        sum[i + 1] = sum[i] + static_cast<double>(s[i]) * s[i];
    auto level = [&](std::size_t at) {
        return std::sqrt((sum[at + w] - sum[at]) / static_cast<double>(w));
    };
    float top = 0.0f;
    for (const float x : s) top = std::max(top, std::fabs(x));
    std::size_t onset = 0;
    while (std::fabs(s[onset]) < 0.05f * top) ++onset;
    double peak = 0.0;
    for (std::size_t i = 0; i + w <= s.size(); ++i) peak = std::max(peak, level(i));
    double after = 0.0;
    for (std::size_t i = onset + 5 * w; i <= onset + 9 * w; ++i) after = std::max(after, level(i));
    return 20.0 * std::log10(peak / after);
}

/// Spectral centroid in Hz of the first 2048 samples, by a plain DFT (the crack is over in a
/// millisecond).
double centroid(const std::vector<float>& s) {
    constexpr std::size_t n = 2048;
    double weighted = 0.0, total = 0.0;
    for (std::size_t k = 1; k < n / 2; ++k) {
        double re = 0.0, im = 0.0;
        for (std::size_t i = 0; i < std::min(n, s.size()); ++i) {
            const double a = 2.0 * std::numbers::pi * static_cast<double>(k * i % n) / n;
            re += s[i] * std::cos(a);
            im -= s[i] * std::sin(a);
        }
        const double p = re * re + im * im;
        weighted += p * static_cast<double>(k) * kRate / n;
        total += p;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

double rms50(const std::vector<float>& s) {
    const std::size_t m = std::min(s.size(), static_cast<std::size_t>(kRate / 20));
    double sum = 0.0;
    for (std::size_t i = 0; i < m; ++i) sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(m));
}

double dB(double x) {
    return 20.0 * std::log10(x);
}

using ShotWeightTest = testing::GameFixture;

TEST_F(ShotWeightTest, EachWeaponsBlastCrackAndLoudness) {
    std::vector<double> loudness;  // per weapon of the table: the quietest take's RMS
    for (const Weapon& weapon : kWeapons) {
        SCOPED_TRACE(weapon.scene);
        load(weapon.scene);
        const auto& sounds = engine().activeScene()->sounds();
        const auto it = sounds.find(weapon.clip);
        ASSERT_NE(it, sounds.end());
        const AudioClip& clip = *it->second;
        double quietest = 1.0, leastDrop = 1e9, brightest = 0.0;
        for (int take = 0; take < takesOf(clip); ++take) {
            SCOPED_TRACE(take);
            const std::vector<float> s = synthesizeTake(clip, kRate, take);
            float peak = 0.0f;
            for (const float x : s) peak = std::max(peak, std::fabs(x));
            EXPECT_LE(peak, 0.9f) << "past the limit";
            const double drop = blastDrop(s);
            EXPECT_GE(drop, requiredDrop(weapon.kind)) << "the blast does not drop";
            leastDrop = std::min(leastDrop, drop);
            quietest = std::min(quietest, rms50(s));
            const std::vector<float> crack =
                synthesizeShotLayer(clip, kRate, take, ShotLayer::Crack);
            const bool cracks =
                std::any_of(crack.begin(), crack.end(), [](float x) { return x != 0.0f; });
            EXPECT_EQ(cracks, weapon.supersonic);
            if (cracks) {
                const double c = centroid(crack);
                EXPECT_LT(c, 6000.0) << "a hiss, not a shock";
                EXPECT_GT(c, 500.0);
                brightest = std::max(brightest, c);
            }
        }
        loudness.push_back(quietest);
        std::cout << weapon.scene << ": blast drop " << leastDrop << " dB, crack centroid "
                  << brightest << " Hz, RMS(50 ms) " << dB(quietest) << " dBFS\n";
    }
    auto loudest = [&](Kind kind) {
        double x = 0.0;
        for (std::size_t i = 0; i < loudness.size(); ++i)
            if (kWeapons[i].kind == kind) x = std::max(x, loudness[i]);
        return x;
    };
    auto quietest = [&](Kind kind) {
        double x = 1.0;
        for (std::size_t i = 0; i < loudness.size(); ++i)
            if (kWeapons[i].kind == kind) x = std::min(x, loudness[i]);
        return x;
    };
    EXPECT_LT(loudest(Kind::Pistol), quietest(Kind::Rifle)) << "a pistol as loud as a rifle";
    EXPECT_LT(loudness[6], quietest(Kind::Shotgun)) << "the AK47 as loud as a shotgun";
    for (std::size_t i = 0; i + 1 < loudness.size(); ++i)
        EXPECT_LT(loudness[i], loudness.back()) << kWeapons[i].scene << " as loud as the HMG";
    EXPECT_GT(dB(quietest(Kind::Shotgun) / loudness[0]), 4.0)
        << "a shotgun barely louder than a 9 mm";
    EXPECT_GT(dB(loudness.back() / loudness[0]), 8.0) << "the HMG barely louder than a 9 mm";
}

}  // namespace
}  // namespace rd
