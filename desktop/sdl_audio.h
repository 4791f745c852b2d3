// The mixer on the default sound device: SDL's audio thread pulls each buffer from
// Mixer::render().
#pragma once

#include <SDL.h>

namespace rd {

class Mixer;

class SdlAudio {
public:
    /// `mixer` must outlive this.
    explicit SdlAudio(Mixer& mixer) : mixer_(mixer) {}
    /// Closes the device.
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    /// Opens the default output device (float32 stereo at the mixer's rate) and starts pulling
    /// from SDL's audio thread. Returns false, leaving the mixer as it is, when no device can be
    /// opened. True at once if already open.
    bool open();
    /// Stops the audio thread (after a buffer it is mixing) and closes the device; harmless when
    /// not open.
    void close();
    bool isOpen() const { return device_ != 0; }

private:
    static void SDLCALL callback(void* self, Uint8* stream, int len);

    Mixer& mixer_;
    SDL_AudioDeviceID device_ = 0;
    bool ownsAudioSubsystem_ = false;
};

}  // namespace rd
