// The run's sound without a device: the window's mixer attached to a headless run, rendered
// frame by frame into a WAV file (48 kHz stereo 32-bit float), streamed to its temporary so a
// long run never holds its mix in memory, and put in place when the run ends.
//
// Deterministic for a seed: the mixer's take stream starts from the run's seed, and a sound
// file a clip plays is read before the clip sounds (the window plays its recipe until the file
// thread has read it, which no frame waits for), so the same run gives the same bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/headless.h"
#include "engine/base/stored_file.h"

namespace rd {

class Mixer;

class MixerCapture final : public AudioCapture {
public:
    /// `acoustic`: how much of the range's acoustic is heard, as the comfort option gives it.
    explicit MixerCapture(float acoustic = 1.0f);
    ~MixerCapture() override;

    /// The mixer looks up sound files where the window does: "sounds" beside the settings file.
    std::string begin(const RunOptions& options) override;
    void attach(Engine& engine) override;
    std::string render(std::int64_t frames) override;
    std::string finish(Engine& engine) override;

    /// The header of a WAV file of `frames` stereo float frames at kRate.
    static std::string header(std::int64_t frames);

private:
    class Output;
    float acoustic_;
    std::unique_ptr<Mixer> mixer_;
    std::unique_ptr<Output> output_;
    StoredStream file_;
    std::vector<float> block_;  // reused for every frame's samples
    std::string bytes_;
    std::int64_t frames_ = 0;
};

}  // namespace rd
