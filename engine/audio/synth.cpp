#include "engine/audio/synth.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <string>

namespace rd {
namespace {

constexpr float kPeakLimit = 0.9f;
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
/// Longer clips are cut: a typo in a content file must not allocate gigabytes.
constexpr double kMaxSeconds = 600.0;

/// xorshift64*: our own generator, so a clip's noise never changes when the game's random
/// sequence does, and every run of a clip sounds the same.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state_(seed != 0 ? seed : 0x9E3779B97F4A7C15ull) {}

    std::uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1Dull;
    }
    /// Uniform in [-1, 1).
    float white() {
        return static_cast<float>(static_cast<double>(next() >> 11) * 0x1.0p-52 - 1.0);
    }
    /// Uniform in [0, 1).
    float unit() { return static_cast<float>(static_cast<double>(next() >> 11) * 0x1.0p-53); }

private:
    std::uint64_t state_;
};

std::uint64_t seedFrom(const std::string& name) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (const unsigned char c : name) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

float param(const AudioClip& clip, const char* key, float fallback, float lo, float hi) {
    const auto it = clip.params.find(key);
    const float v = it == clip.params.end() || !std::isfinite(it->second) ? fallback : it->second;
    return std::clamp(v, lo, hi);
}

/// One-pole low-pass; the cutoff may move from sample to sample.
class LowPass {
public:
    float process(float x, double cutoffHz, double rate) {
        const float a = static_cast<float>(1.0 - std::exp(-kTwoPi * cutoffHz / rate));
        y_ += a * (x - y_);
        return y_;
    }

private:
    float y_ = 0.0f;
};

/// Trapezoidal state-variable band-pass: stays stable for any cutoff below Nyquist, which the
/// rising whoosh sweeps through.
class BandPass {
public:
    float process(float x, double cutoffHz, double q, double rate) {
        const double g = std::tan(kPi * std::min(cutoffHz, 0.45 * rate) / rate);
        const double k = 1.0 / q;
        const double a1 = 1.0 / (1.0 + g * (g + k));
        const double a2 = g * a1;
        const double a3 = g * a2;
        const double v3 = x - ic2_;
        const double v1 = a1 * ic1_ + a2 * v3;
        const double v2 = ic2_ + a2 * ic1_ + a3 * v3;
        ic1_ = 2.0 * v1 - ic1_;
        ic2_ = 2.0 * v2 - ic2_;
        return static_cast<float>(v1);
    }

private:
    double ic1_ = 0.0;
    double ic2_ = 0.0;
};

struct Ctx {
    double rate;
    std::size_t n;
    Noise noise;

    double seconds() const { return static_cast<double>(n) / rate; }
    double timeOf(std::size_t i) const { return static_cast<double>(i) / rate; }
    std::size_t indexOf(double t) const {
        return t <= 0.0 ? 0 : std::min(n, static_cast<std::size_t>(t * rate));
    }
    /// Highest partial worth making: anything above folds back as a whistle.
    double maxFreq() const { return 0.45 * rate; }
};

/// A shot's charge, in grams of propellant, that sounds as loud as `kReferenceLoudness` says.
constexpr double kReferenceCharge = 1.6;
/// The RMS over a shot's first 50 ms for the reference charge and bore; the heaviest weapons
/// (a .50 in a long barrel) still keep their peak under the limit.
constexpr double kReferenceLoudness = 0.033;
constexpr double kLoudnessWindow = 0.05;

/// The gain that brings the RMS of the first 50 ms to `loudness` times the reference, never
/// past the peak limit.
float loudnessGain(const std::vector<float>& s, const Ctx& c, double loudness) {
    const std::size_t m = std::min(s.size(), c.indexOf(kLoudnessWindow));
    double sum = 0.0;
    for (std::size_t i = 0; i < m; ++i) sum += static_cast<double>(s[i]) * s[i];
    float peak = 0.0f;
    for (const float x : s) peak = std::max(peak, std::fabs(x));
    if (m == 0 || !(sum > 0.0) || !std::isfinite(peak)) return 1.0f;
    const double rms = std::sqrt(sum / static_cast<double>(m));
    return static_cast<float>(std::min(kReferenceLoudness * loudness / rms, 0.9 / peak));
}

/// Scales to `target` peak. Each recipe's params shape its timbre; loudness is set here.
void normalize(std::vector<float>& s, float target) {
    float peak = 0.0f;
    for (const float x : s) peak = std::max(peak, std::fabs(x));
    if (!(peak > 0.0f) || !std::isfinite(peak)) return;
    const float scale = target / peak;
    for (float& x : s) x = std::clamp(x * scale, -kPeakLimit, kPeakLimit);
}

/// Ramps the last few milliseconds down so a clip cut mid-tail does not end with a click.
void fadeOut(std::vector<float>& s, const Ctx& c, double seconds) {
    const std::size_t m = std::min(s.size(), static_cast<std::size_t>(seconds * c.rate));
    for (std::size_t k = 0; k < m; ++k)
        s[s.size() - 1 - k] *= static_cast<float>(k) / static_cast<float>(m);
}

/// A decaying metallic ping of a few inharmonic partials, added at `t0`.
void addPing(std::vector<float>& s, const Ctx& c, double t0, double freq, const double* ratios,
             const double* amps, int partials, double tau, float gain) {
    const std::size_t from = c.indexOf(t0);
    const std::size_t to = c.indexOf(t0 + 8.0 * tau);
    for (int p = 0; p < partials; ++p) {
        const double f = freq * ratios[p];
        if (f >= c.maxFreq()) continue;
        const double ptau = tau / (1.0 + 0.6 * p);  // higher partials die first: it sounds metal
        for (std::size_t i = from; i < to; ++i) {
            const double t = c.timeOf(i) - t0;
            s[i] +=
                gain * static_cast<float>(amps[p] * std::sin(kTwoPi * f * t) * std::exp(-t / ptau));
        }
    }
}

/// A take's small differences from the clip's first take: noise, timing and modes move a
/// little, as no two real discharges are the same.
struct Variation {
    double room = 1.0;    // scales how loud the surroundings answer
    double modes = 1.0;   // scales the body's resonances
    double decay = 1.0;   // scales the blast's decay
    // The charge's thump: its pitch, how long it rings and how loud it is.
    double thumpFreq = 1.0;
    double thumpDecay = 1.0;
    double thumpLevel = 1.0;
    double thumpPhase = 0.0;  // where its swing starts
};

Variation variationOf(int take, Noise& noise) {
    if (take == 0) return {};
    Variation v;
    v.room = 1.0 + 0.08 * noise.white();
    v.modes = 1.0 + 0.03 * noise.white();
    v.decay = 1.0 + 0.12 * noise.white();
    v.thumpFreq = 1.0 + 0.1 * noise.white();
    v.thumpDecay = 1.0 + 0.2 * noise.white();
    v.thumpLevel = 1.0 + 0.15 * noise.white();
    v.thumpPhase = kPi * noise.white();
    return v;
}

// A shot in layers, each at its own offset (sound designers build firearms this way): the
// bullet's crack, the muzzle blast, the turbulence of the gas after it, the body's resonances,
// the low thump of the charge and the surroundings. A handful of physical parameters set them
// all: calibre (mm), barrel length (m), the charge (g of propellant) and the muzzle velocity
// (m/s). The action's mechanics and the rocket's motor are sounds of their own, played when the
// weapon's clips move the parts and from the rocket itself.
void gunshot(const AudioClip& clip, Ctx& c, std::vector<float>& s, int take, ShotLayer layer) {
    const double calibre = param(clip, "calibre", 7.62f, 4.0f, 25.0f);
    const double barrel = param(clip, "barrel", 0.4f, 0.05f, 1.5f);
    // Older recipes shape the mix with these; 0.7, 0.7, 0.4 leave the physics as it is.
    const double bodyGain = param(clip, "body", 0.7f, 0.0f, 1.0f) / 0.7;
    const double crackGain = param(clip, "crack", 0.7f, 0.0f, 1.0f) / 0.7;
    const double tail = param(clip, "tail", 0.4f, 0.0f, 1.0f);
    // Recipes without a charge or a velocity get them from the bore and the barrel: the charge
    // grows with the bore's area and, more slowly, with the barrel that burns it; longer barrels
    // push faster, big bores (shot, slugs) stay slow.
    const double bore = std::min(1.0, (9.0 / calibre) * (9.0 / calibre));
    const float chargeGuess = static_cast<float>(kReferenceCharge * (calibre / 7.62) *
                                                 (calibre / 7.62) * std::sqrt(barrel / 0.4));
    const float velocityGuess = static_cast<float>(200.0 + 900.0 * barrel / (barrel + 0.3) * bore);
    const double grams = param(clip, "charge", chargeGuess, 0.05f, 50.0f);
    const double velocity = param(clip, "velocity", velocityGuess, 50.0f, 1500.0f);

    const Variation v = variationOf(take, c.noise);
    const double charge = grams / kReferenceCharge;  // 1 for an intermediate rifle round
    const double scale =
        std::pow(charge, 1.0 / 3.0);  // blast waves grow with the charge's cube root
    const double boreScale = calibre / 7.62;
    // The crack: the bullet's shock, an N-wave whose length grows with the bore. A bullet
    // slower than sound makes none.
    const double crackLevel =
        0.45 * crackGain * std::clamp((velocity - 343.0) / 60.0, 0.0, 1.0) * std::sqrt(boreScale);
    const double crackLength =
        std::clamp(0.00015 + 0.00035 * (calibre - 4.0) / 8.7, 0.00015, 0.0005);
    const double crackAt = 0.0001;
    // The blast: a shock front and a Friedlander positive phase, then its negative phase; a
    // bigger charge and bore make it longer.
    const double blastAt = crackAt + (crackLevel > 0.0 ? crackLength : 0.0);
    const double positive =
        std::clamp(0.00035 * scale * std::sqrt(boreScale) * v.decay, 0.0002, 0.003);
    // The gas's turbulence after the front: short, darker for a heavier blast.
    const double turbulenceTau = (0.0008 + 0.0009 * scale * std::sqrt(boreScale)) * v.decay;
    const double turbulenceCutoff = std::clamp(4500.0 / scale, 800.0, 6000.0);
    // The body rings at modes set by its length and bore, at its own level.
    const double bodyFreq = 170.0 / (barrel + 0.12) * std::pow(7.62 / calibre, 0.3) * v.modes;
    const double bodyTau = 0.006 + 0.008 * barrel;
    const double thump = std::min(2.0, std::pow(charge, 0.5));
    const double tailTau = 0.04 + 0.3 * tail;

    LowPass turbulenceLow;
    LowPass turbulenceLow2;
    LowPass tailFilter;
    LowPass crackEdge;
    BandPass bodyModes[3];
    static constexpr double kModeRatios[] = {1.0, 2.76, 5.40};
    static constexpr double kModeGains[] = {1.0, 0.55, 0.3};
    static constexpr double kModeQ = 8.0;
    double thumpPhase = v.thumpPhase;
    std::vector<float> crackOnly;
    if (layer == ShotLayer::Crack) crackOnly.assign(c.n, 0.0f);
    for (std::size_t i = 0; i < c.n; ++i) {
        const double t = c.timeOf(i);
        const float w = c.noise.white();
        // A jump, a straight fall through zero, a jump back; its edges rounded as the air does.
        const double ct = t - crackAt;
        const double nWave =
            ct >= 0.0 && ct < crackLength ? crackLevel * (1.0 - 2.0 * ct / crackLength) : 0.0;
        const double crackPart = crackEdge.process(static_cast<float>(nWave), 9000.0, c.rate);
        const double bt = t - blastAt;
        double blast = 0.0;
        double turbulence = 0.0;
        if (bt >= 0.0) {
            const double x = bt / positive;
            blast = (1.0 - x) * std::exp(-x);  // its negative phase balances the positive
            const float gas = turbulenceLow2.process(
                turbulenceLow.process(w, turbulenceCutoff, c.rate), turbulenceCutoff, c.rate);
            turbulence = 0.9 * gas * std::exp(-bt / turbulenceTau) * std::min(1.0, x);
        }
        double body = 0.0;
        const double excite = bt >= 0.0 ? w * std::exp(-bt / bodyTau) : 0.0;
        for (int m = 0; m < 3; ++m) {
            const double f = bodyFreq * kModeRatios[m];
            if (f >= c.maxFreq()) continue;
            // Unit gain at each mode: a resonance is as loud as what drives it, not Q times it.
            body += kModeGains[m] / kModeQ *
                    bodyModes[m].process(static_cast<float>(excite), f, kModeQ, c.rate);
        }
        const double bodyPart = 0.12 * bodyGain * body;
        thumpPhase += kTwoPi * v.thumpFreq * (45.0 + 75.0 * std::exp(-t / 0.02)) / c.rate;
        const double thumpPart = bt < 0.0 ? 0.0
                                          : 0.05 * thump * v.thumpLevel * std::sin(thumpPhase) *
                                                std::exp(-bt / (0.03 * v.thumpDecay)) *
                                                std::min(1.0, bt / 0.002);
        const double room =
            bt < 0.0 ? 0.0
                     : (0.15 + tail) * 0.08 * v.room *
                           tailFilter.process(w, 400.0 + 3000.0 * std::exp(-bt / 0.05), c.rate) *
                           std::exp(-bt / tailTau) * std::min(1.0, bt / 0.004);
        s[i] = static_cast<float>(crackPart + blast + turbulence + bodyPart + thumpPart + room);
        if (!crackOnly.empty()) crackOnly[i] = static_cast<float>(crackPart);
    }
    fadeOut(s, c, 0.005);
    // Loudness by the charge and the bore, not by the peak: a 9 mm is quieter than the HMG.
    const float gain = loudnessGain(s, c, scale * std::pow(boreScale, 0.25));
    if (layer == ShotLayer::Crack) s.swap(crackOnly);
    for (float& x : s) x = std::clamp(x * gain, -kPeakLimit, kPeakLimit);
}

void click(const AudioClip& clip, Ctx& c, std::vector<float>& s) {
    const double freq = param(clip, "freq", 2000.0f, 50.0f, static_cast<float>(c.maxFreq()));
    // Low ticks ring a few cycles longer, or they would be a thud with no pitch.
    const double tau = std::min(std::clamp(8.0 / freq, 0.002, 0.015), c.seconds() / 4.0);
    for (std::size_t i = 0; i < c.n; ++i) {
        const double t = c.timeOf(i);
        const double env = std::exp(-t / tau) * std::min(1.0, t / 0.0002 + 0.05);
        const double tick = 0.3 * c.noise.white() * std::exp(-t / (0.3 * tau));
        s[i] = static_cast<float>(env * (0.8 * std::sin(kTwoPi * freq * t)) + tick);
    }
    fadeOut(s, c, 0.002);
    normalize(s, 0.6f);
}

// One impact of a mechanism (a bolt slamming home, a pump at the end of its stroke, a cylinder
// locking): a bright inharmonic ping with a scrape of noise and, for a heavy part, the knock of
// the receiver under it.
void clack(const AudioClip& clip, Ctx& c, std::vector<float>& s) {
    const double freq = param(clip, "freq", 2400.0f, 300.0f, static_cast<float>(c.maxFreq()));
    const double knock = param(clip, "knock", 0.0f, 0.0f, 1.0f);
    static constexpr double kRatios[] = {1.0, 1.59, 2.14, 2.83, 3.61};
    static constexpr double kAmps[] = {1.0, 0.8, 0.55, 0.4, 0.25};
    static constexpr double kKnockRatios[] = {1.0, 2.3};
    static constexpr double kKnockAmps[] = {1.0, 0.4};
    const double tau = std::min(0.008, c.seconds() / 6.0);
    addPing(s, c, 0.0, freq, kRatios, kAmps, 5, tau, 1.0f);
    if (knock > 0.0)
        addPing(s, c, 0.0, 190.0, kKnockRatios, kKnockAmps, 2, 2.5 * tau,
                static_cast<float>(1.5 * knock));
    for (std::size_t i = 0; i < c.indexOf(0.0015); ++i) s[i] += 0.6f * c.noise.white();
    fadeOut(s, c, 0.002);
    normalize(s, 0.7f);
}

// A rocket's motor from ignition for `burn` seconds: a fluttering roar with a hiss over it,
// burning out at the end. Where the rocket is, and how far, the mixer hears from the rocket.
void motor(const AudioClip& clip, Ctx& c, std::vector<float>& s) {
    const double burn = param(clip, "burn", 0.7f, 0.05f, 10.0f);
    LowPass roar;
    LowPass roar2;
    LowPass flutterFilter;
    BandPass hiss;
    for (std::size_t i = 0; i < c.n; ++i) {
        const double t = c.timeOf(i);
        const double burning = t < burn ? 1.0 : std::exp(-(t - burn) / 0.03);
        const double level = burning * std::min(1.0, t / 0.02);
        const float w = c.noise.white();
        const double low = roar2.process(roar.process(w, 1400.0, c.rate), 1400.0, c.rate);
        const double high = hiss.process(w, 2400.0, 0.8, c.rate);
        const double flutter =
            1.0 + std::clamp(40.0 * flutterFilter.process(c.noise.white(), 9.0, c.rate), -0.5, 0.5);
        s[i] = static_cast<float>(level * flutter * (3.0 * low + 0.5 * high));
    }
    fadeOut(s, c, 0.005);
    normalize(s, 0.7f);
}

void reload(const AudioClip& clip, Ctx& c, std::vector<float>& s) {
    const int count = static_cast<int>(std::lround(param(clip, "clicks", 3.0f, 0.0f, 12.0f)));
    const double length = c.seconds();
    if (count == 0) {
        // Only the hands on the weapon, a soft rustle that swells and settles twice: the parts
        // that click are the clip's own sounds.
        LowPass cloth;
        LowPass cloth2;
        for (std::size_t i = 0; i < c.n; ++i) {
            const double x = c.timeOf(i) / length;
            const double swell = std::sin(kPi * x) * (0.6 + 0.4 * std::sin(kTwoPi * 2.0 * x));
            s[i] = static_cast<float>(
                swell *
                cloth2.process(cloth.process(c.noise.white(), 900.0, c.rate), 900.0, c.rate));
        }
        fadeOut(s, c, 0.005);
        normalize(s, 0.15f);
        return;
    }
    static constexpr double kRatios[] = {1.0, 1.47, 2.09, 2.93};
    static constexpr double kAmps[] = {1.0, 0.7, 0.5, 0.35};
    static constexpr double kClunkRatio[] = {1.0};
    static constexpr double kClunkAmp[] = {1.0};
    for (int k = 0; k < count; ++k) {
        const double spread = count > 1 ? 0.8 * k / (count - 1) : 0.0;
        const double jitter = 0.03 * length * c.noise.white();
        const double t0 = std::max(0.0, length * (0.08 + spread) + jitter);
        const double freq = 1800.0 + 1400.0 * c.noise.unit();
        const bool last = k == count - 1;  // the one that seats the part: louder, with a clunk
        addPing(s, c, t0, freq, kRatios, kAmps, 4, 0.012, last ? 1.0f : 0.7f);
        if (last) addPing(s, c, t0, 140.0, kClunkRatio, kClunkAmp, 1, 0.03, 0.8f);
        const std::size_t from = c.indexOf(t0);
        const std::size_t to = c.indexOf(t0 + 0.002);
        for (std::size_t i = from; i < to; ++i) s[i] += 0.5f * c.noise.white();
    }
    fadeOut(s, c, 0.005);
    normalize(s, 0.7f);
}

void sweep(const AudioClip& clip, Ctx& c, std::vector<float>& s) {
    const float top = static_cast<float>(c.maxFreq());
    const double from = param(clip, "from", 440.0f, 20.0f, top);
    const double to = param(clip, "to", 880.0f, 20.0f, top);
    const double length = c.seconds();
    double phase = 0.0;
    for (std::size_t i = 0; i < c.n; ++i) {
        const double t = c.timeOf(i);
        // Glides in octaves, not hertz: a linear glide sounds like it stalls at the top.
        const double f = from * std::pow(to / from, t / length);
        phase += kTwoPi * f / c.rate;
        const double env = std::min({1.0, t / 0.01, (length - t) / 0.03});
        s[i] = static_cast<float>(env * (std::sin(phase) + 0.25 * std::sin(2.0 * phase)));
    }
    normalize(s, 0.5f);
}

void shell(const AudioClip& clip, Ctx& c, std::vector<float>& s) {
    const double freq = param(clip, "freq", 4000.0f, 200.0f, static_cast<float>(c.maxFreq()));
    const double length = c.seconds();
    static constexpr double kRatios[] = {1.0, 1.34, 1.93, 2.71};
    static constexpr double kAmps[] = {1.0, 0.6, 0.45, 0.3};
    const double times[] = {0.0, length * (0.3 + 0.08 * c.noise.unit()),
                            length * (0.55 + 0.08 * c.noise.unit())};
    const float gains[] = {1.0f, 0.5f, 0.25f};
    for (int b = 0; b < 3; ++b) {
        const double detune = 1.0 + 0.02 * c.noise.white();  // lands on another spot of the case
        addPing(s, c, times[b], freq * detune, kRatios, kAmps, 4, 0.05, gains[b]);
        const std::size_t from = c.indexOf(times[b]);
        const std::size_t to = c.indexOf(times[b] + 0.001);
        for (std::size_t i = from; i < to; ++i) s[i] += 0.3f * gains[b] * c.noise.white();
    }
    fadeOut(s, c, 0.004);
    normalize(s, 0.5f);
}

void servo(const AudioClip& clip, Ctx& c, std::vector<float>& s) {
    const double freq = param(clip, "freq", 220.0f, 30.0f, static_cast<float>(0.2 * c.rate));
    // Whole cycles of every partial and of the wobble fit the clip, so the last sample leads
    // straight back into the first (a zero) when it loops.
    const auto n = static_cast<std::int64_t>(c.n);
    const std::int64_t cycles = std::max<std::int64_t>(1, std::llround(freq * c.seconds()));
    const std::int64_t wobbles = std::max<std::int64_t>(1, std::llround(7.0 * c.seconds()));
    static constexpr double kAmps[] = {1.0, 0.5, 0.35, 0.2, 0.12, 0.08};
    for (std::int64_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (std::int64_t h = 1; h <= 6; ++h) {
            if (static_cast<double>(h * cycles) / c.seconds() >= c.maxFreq()) break;
            // Exact integer phase: no drift over long loops.
            const double phase =
                kTwoPi * static_cast<double>((h * cycles * i) % n) / static_cast<double>(n);
            sum += kAmps[h - 1] * std::sin(phase);
        }
        const double wobble =
            1.0 + 0.12 * std::sin(kTwoPi * static_cast<double>((wobbles * i) % n) /
                                  static_cast<double>(n));
        s[static_cast<std::size_t>(i)] = static_cast<float>(wobble * sum);
    }
    normalize(s, 0.5f);
}

void flame(Ctx& c, std::vector<float>& s) {
    // Roar made longer than the clip, then its overhang cross-faded into the start: the loop
    // point is then just another step of the same noise.
    const std::size_t m = std::min(c.n / 4, static_cast<std::size_t>(0.08 * c.rate));
    std::vector<float> a(c.n + m, 0.0f);
    LowPass roar;
    LowPass roar2;
    LowPass flutterFilter;
    BandPass hiss;
    BandPass crackleFilter;
    float crackleEnv = 0.0f;
    const std::size_t warmup = static_cast<std::size_t>(0.25 * c.rate);
    for (std::size_t i = 0; i < warmup + a.size(); ++i) {
        const float w = c.noise.white();
        const float low = roar2.process(roar.process(w, 400.0, c.rate), 400.0, c.rate);
        const float high = hiss.process(w, 1800.0, 0.7, c.rate);
        const float flutter =
            1.0f +
            std::clamp(40.0f * flutterFilter.process(c.noise.white(), 5.0, c.rate), -0.6f, 0.6f);
        if (c.noise.unit() < 25.0 / c.rate) crackleEnv = c.noise.unit();
        crackleEnv *= 0.997f;
        const float crackle =
            crackleEnv * crackleFilter.process(c.noise.white(), 3000.0, 2.0, c.rate);
        if (i >= warmup) a[i - warmup] = flutter * (6.0f * low + 0.8f * high) + 0.8f * crackle;
    }
    for (std::size_t i = 0; i < c.n; ++i) s[i] = a[i];
    for (std::size_t i = 0; i < m; ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(m);
        // Equal power: the two stretches of noise are unrelated, so their powers add.
        s[i] = static_cast<float>(a[i] * std::sqrt(x) + a[c.n + i] * std::sqrt(1.0 - x));
    }
    normalize(s, 0.75f);
}

// A pressure pulse, the debris and fire after it, then the rumble rolling in from the ground
// and whatever stands around, for most of the clip.
void explosion(const AudioClip& clip, Ctx& c, std::vector<float>& s) {
    const double length = c.seconds();
    // The blast's positive phase grows with the cube root of the charge (kg).
    const double size = std::pow(param(clip, "charge", 1.0f, 0.01f, 1000.0f), 1.0 / 3.0);
    const double positive = std::clamp(0.004 * size, 0.001, 0.05);
    const double pulseAt = 0.002;
    LowPass pulseEdge;
    LowPass blastFilter;
    LowPass rumble;
    LowPass rumble2;
    LowPass rollFilter;
    double phase = 0.0;
    for (std::size_t i = 0; i < c.n; ++i) {
        const double t = c.timeOf(i);
        const float w = c.noise.white();
        const double x = (t - pulseAt) / positive;
        const double pulse = x < 0.0 ? 0.0 : 2.5 * (1.0 - x) * std::exp(-x);
        const double front = pulseEdge.process(static_cast<float>(pulse), 6000.0, c.rate);
        const double blast = 0.9 *
                             blastFilter.process(w, 300.0 + 4000.0 * std::exp(-t / 0.1), c.rate) *
                             std::exp(-t / 0.12) * std::min(1.0, t / 0.004);
        // Echoes off hills and walls arrive as swells, not as one smooth decay.
        const double roll =
            1.0 + std::clamp(60.0 * rollFilter.process(c.noise.white(), 2.5, c.rate), -0.7, 0.9);
        const double deep = 10.0 *
                            rumble2.process(rumble.process(w, 150.0, c.rate), 150.0, c.rate) *
                            std::exp(-t / (0.35 * length)) * std::min(1.0, t / 0.03) * roll;
        phase += kTwoPi * (35.0 + 40.0 * std::exp(-t / 0.15)) / c.rate;
        const double boom =
            0.8 * std::sin(phase) * std::exp(-t / (0.2 * length)) * std::min(1.0, t / 0.004);
        s[i] = static_cast<float>(front + blast + deep + boom);
    }
    fadeOut(s, c, 0.02);
    normalize(s, 0.9f);
}

void whoosh(Ctx& c, std::vector<float>& s) {
    BandPass band;
    for (std::size_t i = 0; i < c.n; ++i) {
        const double pos = static_cast<double>(i) / static_cast<double>(c.n);
        const double center = 250.0 * std::pow(12.0, pos);
        const double env = pos < 0.75 ? (pos / 0.75) * (pos / 0.75) : (1.0 - pos) / 0.25;
        s[i] = static_cast<float>(env * band.process(c.noise.white(), center, 1.2, c.rate));
    }
    normalize(s, 0.6f);
}

void beep(Ctx& c, std::vector<float>& s) {
    const double duration = std::min(c.seconds(), 0.12);
    const double fade = std::min(0.01, duration / 4.0);
    for (std::size_t i = 0; i < c.indexOf(duration); ++i) {
        const double t = c.timeOf(i);
        const double env = std::min({1.0, t / fade, (duration - t) / fade});
        s[i] = static_cast<float>(env * std::sin(kTwoPi * 880.0 * t));
    }
    normalize(s, 0.3f);
}

}  // namespace

std::vector<float> synthesize(const AudioClip& clip, int sampleRate) {
    return synthesizeTake(clip, sampleRate, 0);
}

int takesOf(const AudioClip& clip) {
    if (clip.synth != "gunshot") return 1;
    return static_cast<int>(std::lround(param(clip, "takes", static_cast<float>(kGunshotTakes), 1.0f,
                                              static_cast<float>(kMaxTakes))));
}

std::vector<float> synthesizeTake(const AudioClip& clip, int sampleRate, int take) {
    return synthesizeShotLayer(clip, sampleRate, take, ShotLayer::All);
}

std::vector<float> synthesizeShotLayer(const AudioClip& clip, int sampleRate, int take,
                                       ShotLayer layer) {
    take = std::clamp(take, 0, takesOf(clip) - 1);
    const double length = clip.length;
    if (sampleRate <= 0 || !std::isfinite(length) || length <= 0.0) return {};
    const double rate = sampleRate;
    const auto n = static_cast<std::size_t>(std::llround(std::min(length, kMaxSeconds) * rate));
    std::vector<float> s(n, 0.0f);
    if (n == 0) return s;
    // Take 0 keeps the clip's own seed, so its first take is what it always was.
    Ctx c{rate, n, Noise(seedFrom(take == 0 ? clip.name : clip.name + "#" + std::to_string(take)))};
    const std::string& kind = clip.synth;
    if (kind == "gunshot")
        gunshot(clip, c, s, take, layer);
    else if (kind == "click")
        click(clip, c, s);
    else if (kind == "clack")
        clack(clip, c, s);
    else if (kind == "motor")
        motor(clip, c, s);
    else if (kind == "reload")
        reload(clip, c, s);
    else if (kind == "sweep")
        sweep(clip, c, s);
    else if (kind == "shell")
        shell(clip, c, s);
    else if (kind == "servo")
        servo(clip, c, s);
    else if (kind == "flame")
        flame(c, s);
    else if (kind == "explosion")
        explosion(clip, c, s);
    else if (kind == "whoosh")
        whoosh(c, s);
    else
        beep(c, s);
    return s;
}

bool isRecipe(std::string_view kind) {
    for (std::string_view k : {"gunshot", "click", "clack", "motor", "reload", "sweep", "shell",
                               "servo", "flame", "explosion", "whoosh"})
        if (k == kind) return true;
    return false;
}

}  // namespace rd
