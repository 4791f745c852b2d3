// The display: screen sleep, vertical sync, refresh rate.
#pragma once

namespace rd {

class Trace;

class Display {
public:
    static constexpr int kNeverSleep = -1;
    static constexpr int kSystemSetting = -2;

    int sleepTimeout() const { return sleepTimeout_; }
    void setSleepTimeout(int timeout);
    /// 0 when vertical sync is off, else display refreshes per frame.
    int vSyncCount() const { return vSync_; }
    void setVSyncCount(int n) { vSync_ = n; }
    /// Refresh rate in whole hertz; 60 where the platform does not say.
    int refreshRate() const { return refreshRate_; }
    void setRefreshRate(int hz) { refreshRate_ = hz > 0 ? hz : 60; }
    float brightness() const { return brightness_; }
    /// The game's own brightness (0 to 1), recorded in the trace ("brightness"); the machine's
    /// screen is never changed.
    void setBrightness(float b);

    void attachTrace(Trace* trace) { trace_ = trace; }

private:
    Trace* trace_ = nullptr;
    int sleepTimeout_ = kSystemSetting;
    int vSync_ = 1;
    int refreshRate_ = 60;
    float brightness_ = 1.0f;
};

}  // namespace rd
