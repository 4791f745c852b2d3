#include "platform/audio.h"

#include <cmath>
#include <limits>

#include "engine/core/engine.h"

namespace rd {

void AudioSource::describe(ClassBuilder<AudioSource>& c) {
    c.field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("pitch", &AudioSource::pitch)
        .field("loop", &AudioSource::loop)
        .field("playOnStart", &AudioSource::playOnStart)
        .method("Play", &AudioSource::play)
        .method("Stop", &AudioSource::stop);
}

void AudioSystem::forget(const AudioSource& source) {
    if (output_) output_->stop(source);
}

namespace {
void traceSound(Trace& t, std::string_view op, const AudioSource& s, const AudioClip* clip, float volume) {
    t.event("sound")
        .str("op", op)
        .str("source", s.gameObject().name())
        .str("clip", clip ? std::string_view(clip->name) : std::string_view())
        .num("volume", volume)
        .num("pitch", s.pitch)
        .boolean("loop", op == "play" && s.loop);
}
}  // namespace

void AudioSource::play() {
    if (!clip) return;
    AudioSystem& sys = engine().audio();
    traceSound(engine().trace(), "play", *this, clip, volume);
    const float p = std::fabs(pitch) > 0.01f ? std::fabs(pitch) : 0.01f;
    playingUntilNs_ = loop ? std::numeric_limits<std::int64_t>::max()
                           : engine().time().realNs() + Time::toNs(clip->length / p);
    if (sys.output()) sys.output()->start(*this, *clip, volume, loop, false);
}

void AudioSource::stop() {
    traceSound(engine().trace(), "stop", *this, clip, volume);
    playingUntilNs_ = -1;
    if (engine().audio().output()) engine().audio().output()->stop(*this);
}

void AudioSource::playOneShot(AudioClip* oneShot, float volumeScale) {
    if (!oneShot) return;
    traceSound(engine().trace(), "oneshot", *this, oneShot, volumeScale);
    if (engine().audio().output()) engine().audio().output()->start(*this, *oneShot, volume * volumeScale, false, true);
}

bool AudioSource::isPlaying() const { return playingUntilNs_ > engine().time().realNs(); }

void AudioSource::setPitch(float p) {
    if (p == pitch) return;
    pitch = p;
    if (engine().audio().output()) engine().audio().output()->update(*this);
}

void AudioSource::setVolume(float v) {
    if (v == volume) return;
    volume = v;
    if (engine().audio().output()) engine().audio().output()->update(*this);
}

void AudioSource::onStart() {
    if (playOnStart) play();
}

void AudioSource::onDisable() {
    playingUntilNs_ = -1;
    engine().audio().forget(*this);
}

void AudioSource::onDestroy() { engine().audio().forget(*this); }

}  // namespace rd
