// The window's recorder (`--record FILE`): writes the run down as a script of the headless
// runner's own language, so that `rangeday --headless --script FILE` plays it again and writes
// the same trace as the window did.
//
// What the front end does to the input between two frames (touches, the pointer, buttons, the
// back key, the accelerometer) reaches the recorder through Input's listener and is written at
// the time of the frame it went into. The front end tells it the rest: each frame's real length
// (not quite 1/fps in a window), a pause or resume, the ad card closed or clicked, and the end.
// Scene loads that finish and ad answers that arrive are seen in the trace and written as checks
// in the frame they came in.
//
// Order, once per frame: the input calls, then beforeFrame() with the frame's length, then the
// frame (pauseChanged() from inside it), then afterFrame(). finish() after the last frame.
//
// The lines of a frame go to the file whole, in one write, at the end of that frame: a run
// killed or crashed leaves a recording that ends after its last full frame and replays up to
// there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/script_writer.h"
#include "platform/frame_clock.h"
#include "platform/input.h"

namespace rd {

class Recorder final : public InputListener {
public:
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    /// Starts a recording into `file`, with a header that says how to replay it. The settings
    /// file the run starts with is copied beside it (FILE.settings.json) for the replay, before
    /// the game opens it. `options.seed` is the run's seed as settled (runSeed()): the replay's
    /// command gives it. Null, with `error` set to one line, when the file cannot be written.
    static std::unique_ptr<Recorder> start(const std::filesystem::path& file, const RunOptions& options,
                                           const DeviceClock& clock, std::string& error);

    /// The copy of the starting settings beside a recording.
    static std::filesystem::path settingsCopyOf(const std::filesystem::path& file);

    // InputListener: what the front end does to the input before the next frame.
    void buttonSet(const std::string& name, bool held) override;
    void touchedDown(int fingerId, float x, float y) override;
    void touchedUp(int fingerId) override;
    void pointerSet(bool down) override;
    void backReleased() override;
    void accelerationSet(Vec3 a) override;
    void scrolled(float dx, float dy, float x, float y) override;

    /// What the replay must set as the window had it: the display's vertical sync and refresh,
    /// and the window's size (the screen's shape lays the controls out).
    void noteDisplay(int vSyncCount, int refreshRate, int width, int height);
    /// The live clock as the game reads it: the first readings of each frame are written down.
    FrameClock& clock(FrameClock& live);

    /// The player closed or clicked the ad card before the next frame.
    void adClosed() { pending_.push_back({"ad close", {}}); }
    void adClicked() { pending_.push_back({"ad click", {}}); }
    /// Before each frame: it lasts `lengthNs` after the frame at `previousNs` (0 for the first).
    void beforeFrame(std::int64_t frame, std::int64_t previousNs, std::int64_t lengthNs);
    /// In the frame, at its start: the game pauses (true) or resumes.
    void pauseChanged(bool paused);
    /// Every trace line of the run.
    void traced(const std::string& line);
    /// After each frame: writes what arrived in it.
    void afterFrame();
    /// After the last frame: the run ended before the frame that would have come next.
    /// Returns one line when the file could not be written, empty when it was.
    std::string finish();

private:
    explicit Recorder(std::filesystem::path file);
    void writeHeader();
    /// Writes the lines made so far to the file.
    void writeOut();

    /// Hands on every call; readings taken while a frame runs (or before the first) are noted.
    class RecordingClock final : public FrameClock {
    public:
        explicit RecordingClock(Recorder& r) : recorder_(r) {}
        std::int64_t nowNs() override;
        void sleepForNs(std::int64_t ns) override { live_->sleepForNs(ns); }
        void sleepUntilNs(std::int64_t ns) override { live_->sleepUntilNs(ns); }
        FrameClock* live_ = nullptr;

    private:
        Recorder& recorder_;
    };
    /// Readings written per frame: enough for what pacing code keeps of them; a spin waiting
    /// for a moment reads on, and the replay's clock gets there by itself.
    static constexpr std::size_t kReadingsPerFrame = 8;

    struct Line {
        std::string action;
        std::string note;
    };
    std::filesystem::path file_;
    int fd_ = -1;
    bool failed_ = false;     // a write to the file failed
    std::ostringstream out_;  // whole lines not written out yet
    ScriptWriter writer_;
    std::vector<Line> pending_;
    std::vector<Delivery> arrived_;
    RecordingClock clock_{*this};
    std::vector<std::int64_t> readings_;
    bool inFrame_ = true;  // the first scene's load, before frame 0, counts as frame 0
    std::string replay_;   // the replay's command line, for the header
    bool copied_ = false;
    bool headerWritten_ = false;
    std::int64_t nowNs_ = 0;
};

}  // namespace rd
