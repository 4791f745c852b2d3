// Haptics: short vibration pulses by kind.
#pragma once

namespace rd {

class Trace;

enum class HapticKind { Selection, Success, MediumImpact, HeavyImpact };

const char* hapticName(HapticKind kind);

/// Where pulses go: a gamepad's rumble on the desktop, nothing headless.
class HapticDevice {
public:
    virtual ~HapticDevice() = default;
    virtual void pulse(HapticKind kind) = 0;
    virtual void stopAll() = 0;
};

class Haptics {
public:
    void pulse(HapticKind kind);
    void stopAll();

    void attach(Trace* trace, HapticDevice* device) { trace_ = trace; device_ = device; }

private:
    Trace* trace_ = nullptr;
    HapticDevice* device_ = nullptr;
};

}  // namespace rd
