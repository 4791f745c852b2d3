// The game fixture heard: the mixer attached to its engine (dry, so a sample is the voices' own
// mix) and rendered after each frame as the headless runner renders `--audio`, so a sound started
// in frame f begins at the start of that frame's 1/60 s. Helpers measure the stereo result.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/audio/mixer.h"
#include "support/game_fixture.h"

namespace rd::testing {

class SoundFixture : public GameFixture {
protected:
    static constexpr int kRate = Mixer::kDefaultRate;
    static constexpr int kFramesPerFrame = kRate / kFps;

    SoundFixture() {
        mixer_.setAcoustic(0.0f);
        engine().setAudioOutput(&mixer_);
    }
    ~SoundFixture() override { engine().setAudioOutput(nullptr); }

    /// One frame, then its sound.
    void soundFrame() {
        frame();
        if (framesRun_++ == 0) return;  // the first frame lasts no time
        const std::size_t at = out_.size();
        out_.resize(at + 2 * kFramesPerFrame);
        mixer_.render(out_.data() + at, kFramesPerFrame);
    }
    void soundFrames(int n) {
        for (int i = 0; i < n; ++i) soundFrame();
    }
    /// The sample at which a sound started in frame `f` (the trace's "f") begins.
    static std::size_t sampleOfFrame(std::int64_t f) {
        return f <= 0 ? 0 : static_cast<std::size_t>(f - 1) * kFramesPerFrame;
    }
    static std::size_t sampleAt(double seconds) {
        return static_cast<std::size_t>(std::lround(seconds * kRate));
    }

    /// Interleaved stereo, left first.
    const std::vector<float>& out() const { return out_; }
    std::size_t length() const { return out_.size() / 2; }

    /// The first frame from `from` on at which either side is louder than `threshold`; the
    /// length if none.
    std::size_t onset(std::size_t from, float threshold = 1e-4f) const {
        for (std::size_t i = from; i < length(); ++i)
            if (std::fabs(out_[2 * i]) > threshold || std::fabs(out_[2 * i + 1]) > threshold)
                return i;
        return length();
    }
    /// RMS of one side (0 left, 1 right; 2 both) over frames [from, to).
    double rms(int side, std::size_t from, std::size_t to) const {
        to = std::min(to, length());
        if (from >= to) return 0.0;
        double sum = 0.0;
        for (std::size_t i = from; i < to; ++i)
            for (int s = 0; s < 2; ++s)
                if (side == 2 || side == s)
                    sum += static_cast<double>(out_[2 * i + s]) * out_[2 * i + s];
        return std::sqrt(sum / static_cast<double>((to - from) * (side == 2 ? 2 : 1)));
    }
    /// The mid signal (left plus right, halved) through a band-pass of `lowHz` to `highHz`
    /// (two first-order high-passes and two low-passes): what is heard of the mix in that band.
    std::vector<double> band(double lowHz, double highHz) const {
        const double a = std::exp(-2.0 * 3.141592653589793 * lowHz / kRate);
        const double b = 1.0 - std::exp(-2.0 * 3.141592653589793 * highHz / kRate);
        std::vector<double> y(length());
        double hp[2] = {0.0, 0.0}, prev[2] = {0.0, 0.0}, lp[2] = {0.0, 0.0};
        for (std::size_t i = 0; i < y.size(); ++i) {
            double x = 0.5 * (static_cast<double>(out_[2 * i]) + out_[2 * i + 1]);
            for (int k = 0; k < 2; ++k) {
                hp[k] = a * (hp[k] + x - prev[k]);
                prev[k] = x;
                x = hp[k];
            }
            for (double& l : lp) x = l += b * (x - l);
            y[i] = x;
        }
        return y;
    }
    /// The loudest `window`-frame RMS of `s` in [from, to), in dB.
    static double loudestDb(const std::vector<double>& s, std::size_t from, std::size_t to,
                            std::size_t window) {
        double best = 1e-12;
        to = std::min(to, s.size());
        for (std::size_t at = from; at + window <= to; at += window / 4) {
            double sum = 0.0;
            for (std::size_t i = at; i < at + window; ++i) sum += s[i] * s[i];
            best = std::max(best, sum / static_cast<double>(window));
        }
        return 10.0 * std::log10(best);
    }

    Mixer& mixer() { return mixer_; }

private:
    Mixer mixer_;
    std::vector<float> out_;
    int framesRun_ = 0;
};

}  // namespace rd::testing
