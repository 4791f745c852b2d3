/*
 * Connects a mixer to an SDL playback device. open() starts the audio subsystem, then the device,
 * and close() undoes both in reverse order. In between, SDL calls callback() on its own thread
 * with the mixer as user data.
 */
#include "desktop/sdl_audio.h"

#include "engine/audio/mixer.h"

namespace rd {

SdlAudio::~SdlAudio() {
    close();
}

bool SdlAudio::open() {
    if (device_ != 0) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = mixer_.sampleRate();
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = &SdlAudio::callback;
    want.userdata = &mixer_;
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to whatever the device wants, render() stays simple.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        // Undone here because close() does it only once ownsAudioSubsystem_ is set.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    ownsAudioSubsystem_ = true;
    // SDL opens a device paused.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudio::close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);  // waits for a callback in progress
        device_ = 0;
    }
    if (ownsAudioSubsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ownsAudioSubsystem_ = false;
    }
}

// len is in bytes and a stereo float frame takes 8, so 4096 bytes make 512 frames.
void SDLCALL SdlAudio::callback(void* mixer, Uint8* stream, int len) {
    static_cast<Mixer*>(mixer)->render(reinterpret_cast<float*>(stream),
                                       len / static_cast<int>(2 * sizeof(float)));
}

}  // namespace rd
