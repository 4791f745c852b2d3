// The headless runner: the game on a simulated clock, driven by a script, writing the trace.
//
// Each frame advances real time by exactly 1/fps and never sleeps: the display's live clock is
// simulated (platform/frame_clock.h). `--vsync` and `--refresh` set the display the game sees.
// The run is deterministic for a seed: the same options give the same trace, byte for byte.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "app/options.h"

namespace rd {

class Engine;

/// The pictures of the script's `screenshot NAME` lines. While they remember the pictures before
/// them (the comfort options' easing, glow and the camera held at rest), a run that takes any
/// draws one after every frame, as the window and the page do, so that a picture at a frame is
/// the same in every front end; otherwise only the frames that take one are drawn.
class HeadlessPictures {
public:
    virtual ~HeadlessPictures() = default;
    /// Whether a picture depends on the pictures drawn before it.
    virtual bool remembers() const = 0;
    /// Draws the engine's state after the frame just run.
    virtual void draw(Engine& engine) = 0;
    /// Writes the picture last drawn into a PNG file; returns an error text, empty on success.
    virtual std::string save(const std::string& file) = 0;
};

/// The run's sound for `--audio FILE`: the window's mix, rendered after each frame for exactly
/// the real time the run has covered, into a WAV file put in place at the end (MixerCapture,
/// app/audio_capture.h); a run given none refuses `--audio`.
class AudioCapture {
public:
    static constexpr int kRate = 48000;
    /// The most sample frames a WAV file holds (its data stays under 4 GiB): about 3.1 hours.
    static constexpr std::int64_t kMaxFrames = (0xFFFFFFFFll - 64) / 8;

    virtual ~AudioCapture() = default;
    /// Before the run: makes the file's temporary. One line when it cannot be written.
    virtual std::string begin(const RunOptions& options) = 0;
    /// Becomes the engine's audio output, before any scene loads.
    virtual void attach(Engine& engine) = 0;
    /// Mixes the next `frames` sample frames and appends them; one line when that fails.
    virtual std::string render(std::int64_t frames) = 0;
    /// Leaves the engine and puts the file in place; one line when that fails.
    virtual std::string finish(Engine& engine) = 0;
};

/// Runs to the end; returns the process exit status: 0 at a normal end (a damaged settings file
/// included: its line goes to `err` and to the trace); 2 after one line on `err` for bad
/// arguments, an unknown scene, bad content, a screenshot folder that cannot be written, a bad
/// script line, or a script action that cannot be carried out ("FILE:LINE: ...").
/// `pictures` serves the script's `screenshot NAME` lines when --screenshots names a folder;
/// `audio` writes `--audio FILE` (a folder that cannot take it is status 2 before the run).
int runHeadless(const RunOptions& options, std::ostream& err, HeadlessPictures* pictures = nullptr,
                AudioCapture* audio = nullptr);

}  // namespace rd
