// The game in a phone's browser: one Engine driven by the page, one call per event and per
// animation frame (browser/web_main.cpp turns the page's calls into these).
//
// It only forwards. The page's pointers become the engine's fingers and "Fire1", its keys the
// window's keys, its motion sensor the accelerometer, its animation frames the frame clock;
// the engine's haptic pulses and web addresses go back to the page. Every game decision stays in
// the core: the same seed and the same calls give the same trace as the window would.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"
#include "platform/haptics.h"

namespace rd {

class Engine;

/// What the page does for the game: JavaScript imports in the browser, a fake in tests.
class WebHost {
public:
    /// vibrate()'s kind for "stop every pulse"; the others are HapticKind's values.
    static constexpr int kStopVibration = -1;

    virtual ~WebHost() = default;
    virtual void vibrate(int kind) = 0;
    /// An http or https address the engine has already checked; the page opens it in a new tab.
    virtual void openUrl(std::string_view address) = 0;
    /// How many pixels wide `text` comes out in DejaVu Sans Bold at `pixelHeight`, and how tall
    /// a line of it is; negative (the width) or 0 (the height) when the page has no font.
    virtual float textWidth(std::string_view text, int pixelHeight) = 0;
    virtual float lineHeight(std::string_view text, int pixelHeight) = 0;
};

/// How the page starts the game.
struct WebStart {
    int width = 360;  // the page's size in CSS pixels
    int height = 640;
    float pixelRatio = 1.0f;  // device pixels per CSS pixel
    std::uint64_t seed = 1;
    std::int64_t utcSeconds = 0;        // the device's clock at start, seconds since 1970 (UTC)
    std::int64_t utcOffsetSeconds = 0;  // how far its zone runs ahead of UTC
    bool trace = false;                 // keep the trace for the page to read (traceText())
    /// The content folder and the folder of the stored files (settings, consent, rate prompt),
    /// in the module's file system; the page keeps the second in the browser's storage.
    std::string contentDir = "/content";
    std::string dataDir = "/data";
    /// The scene to load first; empty: the game's first (the launch screen).
    std::string scene;
};

/// Keys the page forwards (KeyboardEvent.code in the page's table), as the window reads them.
enum class WebKey {
    Space = 1,
    Escape = 2,
    Backspace = 3,
    S = 4,
    Up = 5,
    Down = 6,
    Left = 7,
    Right = 8
};

enum class PointerPhase { Down = 0, Move = 1, Up = 2, Cancel = 3 };

class WebGame {
public:
    /// The finger of the mouse; a touch or a pen has its own finger above it.
    static constexpr int kMouseFinger = 0;
    static constexpr float kShakeG = 3.5f;  // the window's shake: well above any weapon's threshold
    /// The most sample frames one renderAudio() call fills.
    static constexpr int kMaxAudioFrames = 4096;
    /// A longer gap between two animation frames (a tab in the background) is one step of this.
    static constexpr std::int64_t kMaxFrameNs = 250'000'000;

    explicit WebGame(WebHost& host);
    ~WebGame();
    WebGame(const WebGame&) = delete;
    WebGame& operator=(const WebGame&) = delete;

    /// Builds the engine, reads the stored files and loads the first scene. 0, or 2 after one
    /// line on `err` (a stored file refused, damaged content, a second start).
    int start(const WebStart& options, std::ostream& err);
    bool started() const { return engine_ != nullptr; }

    /// Runs one frame at the animation frame's timestamp (milliseconds, the page's clock).
    void frame(double timestampMs);
    /// A finger (kMouseFinger for the mouse) at (x, y) in CSS pixels from the page's top left.
    void pointer(int finger, PointerPhase phase, float x, float y);
    void key(WebKey key, bool down);
    /// The accelerometer with gravity, in units of standard gravity; at rest (0, 0, -1).
    void motion(float x, float y, float z);
    /// The shake button (and S): the accelerometer reads kShakeG for one frame.
    void shake();
    void resize(int width, int height, float pixelRatio);
    /// The browser's back: the back key, released. False on the first menu page with no dialog
    /// up, where the window's back key quits: there the page lets the browser go back instead.
    bool back();
    /// The page is hidden (true) or shown again: the application pauses or resumes at once (the
    /// page gets no animation frames while hidden), which saves what is unsaved.
    void pause(bool paused);

    /// The active scene's name; empty before start().
    std::string_view sceneName() const;

    /// Where the control named `name` is seen and can be tapped: x, y, width, height in parts of
    /// the screen from its top left (a list's tile cut by the list's edge: the part inside);
    /// false when the loaded scenes have none, or it is switched off or not interactable.
    bool controlBox(std::string_view name, float box[4]) const;

    /// The picture of the last frame (or of the last resize), the core's draw list in its flat
    /// form (engine/draw/draw_list.h) at the page's size in device pixels; empty before start().
    std::string_view drawList() const;
    /// The comfort options the picture follows (the page keeps them).
    void setComfort(bool reducedFlashing, bool noShake);
    /// A haptic pulse of `kind` (HapticKind) that the device cannot give: the picture shakes
    /// instead, as the window's does without a gamepad.
    void kickPicture(int kind);

    /// The sound's sample rate (the page's audio context), before start(): the mixer is made
    /// at it. Later calls change nothing.
    void startAudio(int sampleRate);
    int audioRate() const { return audioRate_; }
    /// Renders the next `frames` (at most kMaxAudioFrames) stereo sample frames, interleaved,
    /// into audioBuffer(); returns how many.
    int renderAudio(int frames);
    const float* audioBuffer() const { return audio_.data(); }

    /// The trace lines written since the last clearTrace() (with WebStart::trace).
    std::string_view traceText() const { return traceBuffer_; }
    void clearTrace() { traceBuffer_.clear(); }

    /// The simulated ad card on screen, as "HEADLINE\nUNIT", empty when none.
    std::string_view adCard();
    /// The player taps the card (true) or its close box (false); false when none is up.
    bool adTap(bool click);
    bool bannerShowing() const;

    int width() const { return width_; }
    int height() const { return height_; }
    float pixelRatio() const { return pixelRatio_; }
    /// The engine (tests); null before start().
    Engine* engine() { return engine_.get(); }

private:
    class Haptics;
    class Urls;
    class TraceStream;
    class Sound;
    class Picture;

    void drawPicture();
    /// CSS pixels of the page to pixels of the picture.
    int devicePixels(int css) const;

    void holdChanged(bool pressed);
    bool fingerDown(int finger) const;

    WebHost& host_;
    std::unique_ptr<Haptics> haptics_;
    std::unique_ptr<Urls> urls_;
    std::string traceBuffer_;
    std::unique_ptr<TraceStream> traceStream_;
    std::unique_ptr<Sound> sound_;    // the core's mixer, where the build has it
    std::unique_ptr<Engine> engine_;  // after what it reads: destroyed first
    std::unique_ptr<Picture> picture_;  // reads the engine: destroyed before it
    std::vector<int> fingers_;        // touches and the mouse held now
    std::vector<float> audio_;
    std::string adCard_;
    std::int64_t lastNs_ = 0;
    std::int64_t frames_ = 0;
    int width_ = 1;
    int height_ = 1;
    float pixelRatio_ = 1.0f;
    int audioRate_ = 48000;
    bool spaceHeld_ = false;
    bool shakeNext_ = false;
    bool shaking_ = false;
    bool reducedFlashing_ = false;
    bool noShake_ = false;
};

}  // namespace rd
