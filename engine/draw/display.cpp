// The display's pre-render notification and the main thread's sleep (the rest of the display
// is in services.cpp).
#include <algorithm>

#include "engine/core/trace.h"
#include "platform/display.h"

namespace rd {

void Display::sleepMilliseconds(int ms) {
    if (ms <= 0) return;
    if (trace_) trace_->event("frame_sleep").num("ms", ms);
    clock_->sleepForNs(static_cast<std::int64_t>(ms) * 1'000'000);
}

const char* pacingName(Pacing pacing) {
    switch (pacing) {
        case Pacing::Platform: return "platform";
        case Pacing::Limiter: return "limiter";
        case Pacing::VSync: return "vsync";
        case Pacing::Self: return "self";
    }
    return "?";
}

void Display::notePacing(Pacing pacing, int framesPerSecond) {
    if (pacing == pacing_ && framesPerSecond == pacingRate_) return;
    pacing_ = pacing;
    pacingRate_ = framesPerSecond;
    if (trace_)
        trace_->event("pacing").str("mode", pacingName(pacing)).num("fps", framesPerSecond).num("vsync", vSync_).num("refresh", refreshRate_);
}

void Display::addPreRenderListener(PreRenderListener* listener) {
    if (!listener || std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
    listeners_.push_back(listener);
    ++listenerCount_;
}

void Display::removePreRenderListener(PreRenderListener* listener) {
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (!listener || it == listeners_.end()) return;
    --listenerCount_;
    // While listeners are being told the list keeps its length; the hole is swept after.
    if (raising_) *it = nullptr;
    else listeners_.erase(it);
}

void Display::raisePreRender(Camera& camera) {
    if (raising_) return;  // a listener that renders a camera itself does not recurse
    raising_ = true;
    const std::size_t n = listeners_.size();  // listeners added meanwhile wait for the next raise
    for (std::size_t i = 0; i < n; ++i)
        if (PreRenderListener* l = listeners_[i]) l->onPreRender(camera);
    raising_ = false;
    std::erase(listeners_, nullptr);
}

}  // namespace rd
