// The display: screen sleep, vertical sync, refresh rate; the notification raised before a
// camera renders; the live real-time clock and the main thread's sleep, for code that paces
// frames.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/frame_clock.h"

namespace rd {

class Trace;
class Camera;
class Time;

/// Told before each camera renders, on the main thread (see Display::raisePreRender).
class PreRenderListener {
public:
    virtual void onPreRender(Camera& camera) = 0;

protected:
    ~PreRenderListener() = default;
};

/// Told when the front end gives the display a new size (see Display::setScreenSize).
class ScreenSizeListener {
public:
    virtual void onScreenSize(int width, int height) = 0;

protected:
    ~ScreenSizeListener() = default;
};

/// Who holds the frames to their rate, as the code that paces them last said.
enum class Pacing {
    Platform,  // nothing has said: the front end's own pacing
    Limiter,   // the engine's frame limiter, at the target frame rate
    VSync,     // the display's vertical sync alone
    Self,      // the game sleeps and spins before each frame itself
};
const char* pacingName(Pacing pacing);

class Display {
public:
    static constexpr int kNeverSleep = -1;
    static constexpr int kSystemSetting = -2;
    /// The most display refreshes a frame may wait for.
    static constexpr int kMaxVSyncCount = 4;

    Display() = default;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    int sleepTimeout() const { return sleepTimeout_; }
    void setSleepTimeout(int timeout);
    /// 0 when vertical sync is off, else display refreshes per frame (0 to kMaxVSyncCount;
    /// others are brought into that range). The window can only switch it on or off: there,
    /// any count above 0 waits for every refresh.
    int vSyncCount() const { return vSync_; }
    void setVSyncCount(int n) { vSync_ = n < 0 ? 0 : (n > kMaxVSyncCount ? kMaxVSyncCount : n); }
    /// Refresh rate in whole hertz; 60 where the platform does not say.
    int refreshRate() const { return refreshRate_; }
    void setRefreshRate(int hz) { refreshRate_ = hz > 0 ? hz : 60; }
    /// The picture's size in pixels, as the front end last said (the window's, the headless
    /// pictures'; 450 x 800 until one says): the one place a screen's shape comes from. The
    /// menus lay their tiles out for it; the size listener (the engine's Ui, which gives
    /// controls their wide boxes) is told at once, so a touch hits what the next picture shows.
    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }
    void setScreenSize(int width, int height) {
        if (width <= 0 || height <= 0) return;
        screenWidth_ = width, screenHeight_ = height;
        if (sizeListener_) sizeListener_->onScreenSize(width, height);
    }
    /// One listener, not owned (null for none); told the current size when set.
    void setScreenSizeListener(ScreenSizeListener* listener) {
        sizeListener_ = listener;
        if (listener) listener->onScreenSize(screenWidth_, screenHeight_);
    }
    float brightness() const { return brightness_; }
    /// The game's own brightness (0 to 1), recorded in the trace ("brightness"); the machine's
    /// screen is never changed.
    void setBrightness(float b);
    /// Whether the game is shown inside an authoring editor: never in this game's front ends;
    /// tests set it.
    bool inEditor() const { return inEditor_; }
    void setInEditor(bool on) { inEditor_ = on; }

    /// Real time since the clock started, seconds, read now: unlike Time it moves within a
    /// frame. Double precision, so its step stays far below a microsecond however long a run.
    double realtimeNow() { return static_cast<double>(clock_->nowNs()) * 1e-9; }
    /// Blocks the main thread for `ms` whole milliseconds (none for 0 or less); traced.
    void sleepMilliseconds(int ms);
    /// The clock behind realtimeNow() and sleepMilliseconds(): a simulated one until a front
    /// end sets its own (not owned; null goes back to the simulated one).
    FrameClock& clock() { return *clock_; }
    void setClock(FrameClock* clock) { clock_ = clock ? clock : &simulated_; }

    /// How frames are being paced now, and at how many frames per second (0: not said); a
    /// change is traced. Front ends show it.
    void notePacing(Pacing pacing, int framesPerSecond);
    Pacing pacing() const { return pacing_; }
    int pacingRate() const { return pacingRate_; }

    /// Listeners are told in the order they were added. One added while listeners are being
    /// told is first told at the next raise; one removed then is not told again.
    void addPreRenderListener(PreRenderListener* listener);
    void removePreRenderListener(PreRenderListener* listener);
    bool hasPreRenderListeners() const { return listenerCount_ > 0; }
    /// Engine side: `camera` is about to render.
    void raisePreRender(Camera& camera);

    void attachTrace(Trace* trace) { trace_ = trace; }
    /// The simulated clock never reads behind the frame's real time.
    void attachTime(const Time* time) { simulated_.attachTime(time); }

private:
    Trace* trace_ = nullptr;
    SimulatedFrameClock simulated_;
    FrameClock* clock_ = &simulated_;
    std::vector<PreRenderListener*> listeners_;  // null: removed while being told
    std::size_t listenerCount_ = 0;
    bool raising_ = false;
    int sleepTimeout_ = kSystemSetting;
    int vSync_ = 1;
    int refreshRate_ = 60;
    int screenWidth_ = 450;
    int screenHeight_ = 800;
    ScreenSizeListener* sizeListener_ = nullptr;
    float brightness_ = 1.0f;
    bool inEditor_ = false;
    Pacing pacing_ = Pacing::Platform;
    int pacingRate_ = 0;
};

}  // namespace rd
