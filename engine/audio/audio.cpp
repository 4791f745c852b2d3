#include "platform/audio.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeindex>

#include "engine/core/engine.h"
#include "platform/projection.h"
#include "platform/visual.h"

namespace rd {

void AudioSource::describe(ClassBuilder<AudioSource>& c) {
    c.recyclable()
        .field("clip", &AudioSource::clip)
        .field("volume", &AudioSource::volume)
        .field("pitch", &AudioSource::pitch)
        .field("loop", &AudioSource::loop)
        .field("playOnStart", &AudioSource::playOnStart)
        .method("Play", &AudioSource::play)
        .method("Stop", &AudioSource::stop)
        .listsLive();
}

void AudioSystem::forget(const AudioSource& source) {
    if (output_) output_->stop(source);
}

namespace {
/// Never wholly in one speaker: a sound at the screen's edge still reaches the other side.
constexpr float kWidestPan = 0.8f;
/// The side view's listener hears everything within this many view heights at full level;
/// beyond, a sound falls off with its distance (a rocket flying downrange).
constexpr float kFullLevelViews = 2.0f;
/// A perspective eye's radius of full level, in metres.
constexpr float kFullLevelMetres = 10.0f;

/// Who hears the scene: its frame (a perspective eye, or the side view's screen) and the
/// radius within which nothing fades.
struct Listener {
    bool eye = false;
    Vec3 position;
    Quat inverse;
    float size = 1.0f;  // the side view's half height
};

Listener listenerOf(const Engine& engine) {
    Listener l;
    if (const auto* eye = engine.findComponent<PerspectiveCamera>();
        eye && eye->isActiveAndEnabled()) {
        l.eye = true;
        l.position = eye->transform().position();
        l.inverse = eye->transform().rotation().conjugate();
    } else if (const auto* cam = engine.findComponent<Camera>(); cam && cam->isActiveAndEnabled()) {
        l.position = cam->transform().position();
        l.size = cam->size > 0.0f ? cam->size : 1.0f;
    }
    return l;
}

SoundPlace placeFrom(const Listener& l, Vec3 position) {
    Vec3 offset;  // from the listener: x across to the right, y up, z away from it
    float nearby = kFullLevelMetres;
    if (l.eye) {
        offset = l.inverse.rotate(position - l.position);
    } else {
        // The side view draws world z to the right and y up; its listener stands in front of the
        // screen's middle, as far away as the view is high (`size`, its half height).
        const Vec3 d = position - l.position;
        offset = {d.z, d.y, l.size + std::fabs(d.x)};
        nearby = kFullLevelViews * l.size;
    }
    const float distance = offset.magnitude();
    if (!std::isfinite(distance)) return {};
    SoundPlace place;
    if (distance > 0.0f) place.pan = kWidestPan * std::clamp(offset.x / distance, -1.0f, 1.0f);
    place.gain = distance > nearby ? nearby / distance : 1.0f;
    return place;
}

}  // namespace

SoundPlace AudioSystem::placeOf(const Engine& engine, Vec3 position) const {
    return placeFrom(listenerOf(engine), position);
}

void AudioSystem::follow(const Engine& engine) {
    if (!output_) return;
    const std::vector<Component*>* sources = engine.liveOf(typeid(AudioSource));
    if (!sources) return;
    bool found = false;
    Listener listener;
    for (Component* c : *sources) {
        auto& s = static_cast<AudioSource&>(*c);
        if (!s.sounding()) continue;
        if (!found) {
            listener = listenerOf(engine);
            found = true;
        }
        const SoundPlace place = placeFrom(listener, s.transform().position());
        if (place == s.lastPlace()) continue;
        s.lastPlace() = place;
        output_->move(s, place);
    }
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

void AudioSource::started(const AudioClip& c, bool looping) {
    const float p = std::fabs(pitch) > 0.01f ? std::fabs(pitch) : 0.01f;
    const std::int64_t until = looping ? std::numeric_limits<std::int64_t>::max()
                                       : engine().time().realNs() + Time::toNs(c.length / p);
    soundingUntilNs_ = std::max(soundingUntilNs_, until);
}

bool AudioSource::sounding() const {
    return soundingUntilNs_ > engine().time().realNs();
}

void AudioSource::play() {
    if (!clip) return;
    AudioSystem& sys = engine().audio();
    traceSound(engine().trace(), "play", *this, clip, volume);
    const float p = std::fabs(pitch) > 0.01f ? std::fabs(pitch) : 0.01f;
    playingUntilNs_ = loop ? std::numeric_limits<std::int64_t>::max()
                           : engine().time().realNs() + Time::toNs(clip->length / p);
    started(*clip, loop);
    if (!sys.output()) return;
    lastPlace_ = sys.placeOf(engine(), transform().position());
    sys.output()->start(*this, *clip, volume, loop, false, {lastPlace_, true, 0.0});
}

void AudioSource::stop() {
    traceSound(engine().trace(), "stop", *this, clip, volume);
    playingUntilNs_ = -1;
    soundingUntilNs_ = -1;
    if (engine().audio().output()) engine().audio().output()->stop(*this);
}

void AudioSource::playOneShot(AudioClip* oneShot, float volumeScale) {
    if (!oneShot) return;
    traceSound(engine().trace(), "oneshot", *this, oneShot, volumeScale);
    started(*oneShot, false);
    AudioSystem& sys = engine().audio();
    if (!sys.output()) return;
    lastPlace_ = sys.placeOf(engine(), transform().position());
    sys.output()->start(*this, *oneShot, volume * volumeScale, false, true,
                        {lastPlace_, true, 0.0});
}

void AudioSource::playOneShotAt(AudioClip* oneShot, float volumeScale, Vec3 where,
                                double delaySeconds) {
    if (!oneShot) return;
    traceSound(engine().trace(), "oneshot", *this, oneShot, volumeScale);
    AudioSystem& sys = engine().audio();
    if (!sys.output()) return;
    const VoiceStart at{sys.placeOf(engine(), where), false, std::max(delaySeconds, 0.0)};
    sys.output()->start(*this, *oneShot, volume * volumeScale, false, true, at);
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
    soundingUntilNs_ = -1;
    engine().audio().forget(*this);
}

void AudioSource::onDestroy() { engine().audio().forget(*this); }

}  // namespace rd
