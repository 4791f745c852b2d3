#include "browser/web_game.h"

#include <algorithm>
#include <cmath>
#include <streambuf>
#include <utility>

#include "app/back_key.h"
#include "app/components.h"
#include "app/options.h"
#include "engine/core/engine.h"
#include "engine/draw/draw_list.h"
#include "engine/base/quote.h"
#include "engine/draw/scene_draw.h"
#include "platform/ui.h"

// The core's mixer, once it is part of the core: the page pulls its samples. A build without it
// renders silence.
#if __has_include("engine/audio/mixer.h")
#include "engine/audio/mixer.h"
#define RANGEDAY_WEB_MIXER 1
#else
#define RANGEDAY_WEB_MIXER 0
#endif

namespace rd {

class WebGame::Haptics final : public HapticDevice {
public:
    explicit Haptics(WebHost& host) : host_(host) {}
    void pulse(HapticKind kind) override { host_.vibrate(static_cast<int>(kind)); }
    void stopAll() override { host_.vibrate(WebHost::kStopVibration); }

private:
    WebHost& host_;
};

class WebGame::Urls final : public UrlOpener {
public:
    explicit Urls(WebHost& host) : host_(host) {}
    void open(const std::string& address) override { host_.openUrl(address); }

private:
    WebHost& host_;
};

/// The trace's sink: appends to a text the page reads and clears after each frame, so once it
/// has grown to a frame's lines it allocates no more.
class WebGame::TraceStream final : public std::ostream {
public:
    explicit TraceStream(std::string& out) : std::ostream(nullptr), buf_(out) { rdbuf(&buf_); }

private:
    class Buf final : public std::streambuf {
    public:
        explicit Buf(std::string& out) : out_(out) {}

    private:
        int_type overflow(int_type c) override {
            if (!traits_type::eq_int_type(c, traits_type::eof()))
                out_.push_back(traits_type::to_char_type(c));
            return traits_type::not_eof(c);
        }
        std::streamsize xsputn(const char* s, std::streamsize n) override {
            out_.append(s, static_cast<std::size_t>(n));
            return n;
        }
        std::string& out_;
    };
    Buf buf_;
};

/// The picture: the core's walk of the scenes, measuring text through the page, and its list
/// in the flat form the page reads, both kept from frame to frame.
class WebGame::Picture final : private TextMeasure {
public:
    Picture(Engine& engine, WebHost& host) : host_(host), walk_(engine, *this) {}
    SceneDraw& walk() { return walk_; }
    void draw(int width, int height) { serialise(walk_.build(width, height), bytes_); }
    std::string_view bytes() const {
        return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
    }

private:
    float width(std::string_view text, int pixelHeight) override {
        return host_.textWidth(text, pixelHeight);
    }
    float lineHeight(std::string_view text, int pixelHeight) override {
        return host_.lineHeight(text, pixelHeight);
    }

    WebHost& host_;
    SceneDraw walk_;
    std::vector<std::uint8_t> bytes_;
};

#if RANGEDAY_WEB_MIXER
class WebGame::Sound {
public:
    Sound(int rate, std::uint64_t seed, std::ostream& err)
        : mixer_({}, rate, seed,
                 [&err](const std::string& line) { err << "rangeday: " << line << '\n'; }) {}
    Mixer& mixer() { return mixer_; }

private:
    Mixer mixer_;
};
#else
class WebGame::Sound {};
#endif

WebGame::WebGame(WebHost& host)
    : host_(host),
      haptics_(std::make_unique<Haptics>(host)),
      urls_(std::make_unique<Urls>(host)),
      traceStream_(std::make_unique<TraceStream>(traceBuffer_)),
      audio_(static_cast<std::size_t>(kMaxAudioFrames) * 2, 0.0f) {
    fingers_.reserve(16);
}

WebGame::~WebGame() {
    picture_.reset();
    if (!engine_) return;
    engine_->quit();
    engine_->setAudioOutput(nullptr);
    engine_.reset();  // before the mixer, which its sources stop themselves through
}

int WebGame::start(const WebStart& options, std::ostream& err) {
    if (engine_) {
        err << "rangeday: the game has started already\n";
        return 2;
    }
    resize(options.width, options.height, options.pixelRatio);
    EngineOptions engineOptions;
    engineOptions.contentDir = options.contentDir;
    engineOptions.settingsFile = options.dataDir + "/settings.json";
    engineOptions.seed = options.seed;
    engineOptions.errorEcho = &err;  // a damaged stored file is reported as the engine opens it
    engineOptions.traceSink = options.trace ? traceStream_.get() : nullptr;
    engine_ = std::make_unique<Engine>(std::move(engineOptions));
    if (storedFileRefused(*engine_)) {
        engine_.reset();
        return 2;
    }
    engine_->app().setLocalClockStart(options.utcSeconds + options.utcOffsetSeconds);
    engine_->app().setUtcOffset(options.utcOffsetSeconds);
    engine_->setHapticDevice(haptics_.get());
    engine_->setUrlOpener(urls_.get());
#if RANGEDAY_WEB_MIXER
    // Recipes only: a browser has no sound folder.
    sound_ = std::make_unique<Sound>(audioRate_, options.seed, err);
    engine_->setAudioOutput(&sound_->mixer());
#endif
    registerGameComponents(engine_->registry());
    std::string error = engine_->loadContent();
    std::string first = options.scene;
    if (error.empty() && first.empty()) first = engine_->nameAt(0);
    if (error.empty() && engine_->indexOf(first) < 0) error = "unknown scene " + quote(first);
    if (error.empty()) error = engine_->loadNow(first);
    if (!error.empty()) {
        err << "rangeday: " << error << '\n';
        engine_.reset();
        return 2;
    }
    // Animation frames come at the display's refresh, as with vertical sync on.
    engine_->display().setVSyncCount(1);
    engine_->display().setScreenSize(devicePixels(width_), devicePixels(height_));
    // The page's ad card is its own (HTML over the canvas), so the picture leaves it out.
    picture_ = std::make_unique<Picture>(*engine_, host_);
    setComfort(reducedFlashing_, noShake_);
    return 0;
}

void WebGame::drawPicture() {
    if (!picture_) return;
    picture_->draw(devicePixels(width_), devicePixels(height_));
}

int WebGame::devicePixels(int css) const {
    return std::max(1, static_cast<int>(std::lround(static_cast<float>(css) * pixelRatio_)));
}

void WebGame::setComfort(bool reducedFlashing, bool noShake) {
    reducedFlashing_ = reducedFlashing;
    noShake_ = noShake;
    if (!picture_) return;
    picture_->walk().comfort.reducedFlashing = reducedFlashing;
    picture_->walk().comfort.noShake = noShake;
}

void WebGame::kickPicture(int kind) {
    // The window's shake for the pulses a gamepad would rumble hard: pixels, seconds.
    if (!picture_ || noShake_) return;
    if (kind == static_cast<int>(HapticKind::MediumImpact)) picture_->walk().kick(3.0f, 0.045f);
    if (kind == static_cast<int>(HapticKind::HeavyImpact)) picture_->walk().kick(9.0f, 0.16f);
}

void WebGame::frame(double timestampMs) {
    if (!engine_) return;
    const auto ns = static_cast<std::int64_t>(std::llround(timestampMs * 1e6));
    // The engine's own clock follows the frames' real time, so code that paces frames reads
    // and "sleeps" on it without ever blocking the page.
    const std::int64_t dt =
        frames_ == 0 ? 0 : std::clamp<std::int64_t>(ns - lastNs_, 0, kMaxFrameNs);
    lastNs_ = ns;
    Input& in = engine_->input();
    if (shaking_) {
        in.setAcceleration({0.0f, 0.0f, -1.0f});
        shaking_ = false;
    }
    if (shakeNext_) {
        in.setAcceleration({0.0f, 0.0f, -kShakeG});
        shakeNext_ = false;
        shaking_ = true;
    }
    engine_->display().setScreenSize(devicePixels(width_), devicePixels(height_));
    engine_->runFrame(dt);
    ++frames_;
    drawPicture();
}

bool WebGame::fingerDown(int finger) const {
    return std::find(fingers_.begin(), fingers_.end(), finger) != fingers_.end();
}

void WebGame::holdChanged(bool pressed) {
    Input& in = engine_->input();
    if (pressed) in.setPointerDown();  // every new press is a tap of its own
    const bool held = spaceHeld_ || !fingers_.empty();
    in.setButton("Fire1", held);
    if (!held) in.setPointerUp();
}

void WebGame::pointer(int finger, PointerPhase phase, float x, float y) {
    if (!engine_) return;
    Input& in = engine_->input();
    const float fx = x / static_cast<float>(width_), fy = y / static_cast<float>(height_);
    switch (phase) {
        case PointerPhase::Down:
            if (fingerDown(finger)) {
                in.touchDown(finger, fx, fy);
                break;
            }
            fingers_.push_back(finger);
            in.touchDown(finger, fx, fy);
            holdChanged(true);
            break;
        case PointerPhase::Move:
            if (fingerDown(finger)) in.touchDown(finger, fx, fy);
            break;
        case PointerPhase::Up:
        case PointerPhase::Cancel:
            if (!fingerDown(finger)) break;
            std::erase(fingers_, finger);
            in.touchUp(finger);
            holdChanged(false);
            break;
    }
}

void WebGame::key(WebKey key, bool down) {
    if (!engine_) return;
    Input& in = engine_->input();
    switch (key) {
        case WebKey::Space:
            if (down == spaceHeld_) break;  // held keys repeat
            spaceHeld_ = down;
            holdChanged(down);
            break;
        case WebKey::Escape:
        case WebKey::Backspace:
            if (!down) back();
            break;
        case WebKey::S:
            if (down) shake();
            break;
        // The arrow keys scroll the menus; held, they repeat.
        case WebKey::Up:
            if (down) in.addScroll(0.0f, 1.0f, -1.0f, -1.0f);
            break;
        case WebKey::Down:
            if (down) in.addScroll(0.0f, -1.0f, -1.0f, -1.0f);
            break;
        case WebKey::Left:
            if (down) in.addScroll(1.0f, 0.0f, -1.0f, -1.0f);
            break;
        case WebKey::Right:
            if (down) in.addScroll(-1.0f, 0.0f, -1.0f, -1.0f);
            break;
    }
}

void WebGame::motion(float x, float y, float z) {
    if (engine_) engine_->input().setAcceleration({x, y, z});
}

void WebGame::shake() {
    shakeNext_ = true;
}

void WebGame::resize(int width, int height, float pixelRatio) {
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    pixelRatio_ = pixelRatio > 0.0f && std::isfinite(pixelRatio) ? pixelRatio : 1.0f;
    if (engine_) engine_->display().setScreenSize(devicePixels(width_), devicePixels(height_));
    // Before the first tap no frames run: the page draws this picture again at the new size.
    drawPicture();
}

bool WebGame::back() {
    if (!engine_) return false;
    if (backLeavesGame(*engine_)) return false;  // the page goes back: out of the game
    engine_->input().setBackReleased();
    return true;
}

void WebGame::pause(bool paused) {
    if (engine_ && paused != engine_->paused()) engine_->pause(paused);
}

std::string_view WebGame::sceneName() const {
    return engine_ ? std::string_view(engine_->activeName()) : std::string_view();
}

bool WebGame::controlBox(std::string_view name, float box[4]) const {
    GameObject* o = engine_ ? engine_->find(name) : nullptr;
    const UiControl* c = o ? o->getComponent<UiControl>() : nullptr;
    // Only one a player could tap now: the launch screen's Play comes a few frames after its ad.
    if (!c || !c->isActiveAndEnabled() || !c->interactable) return false;
    c->shownBox(box);
    return true;
}

std::string_view WebGame::drawList() const {
    return picture_ ? picture_->bytes() : std::string_view();
}

void WebGame::startAudio(int sampleRate) {
    if (!engine_) audioRate_ = std::clamp(sampleRate, 8000, 192000);
}

int WebGame::renderAudio(int frames) {
    const int n = std::clamp(frames, 0, kMaxAudioFrames);
#if RANGEDAY_WEB_MIXER
    if (sound_) {
        sound_->mixer().render(audio_.data(), n);
        return n;
    }
#endif
    std::fill_n(audio_.begin(), static_cast<std::size_t>(n) * 2, 0.0f);
    return n;
}

std::string_view WebGame::adCard() {
    const InterstitialAd* ad = engine_ ? engine_->ads().interstitialOnScreen() : nullptr;
    if (!ad) {
        adCard_.clear();
        return adCard_;
    }
    const std::string& headline = ad->headline();
    const std::string& unit = ad->unitId();
    const bool same = adCard_.size() == headline.size() + 1 + unit.size() &&
                      adCard_.starts_with(headline) && adCard_[headline.size()] == '\n' &&
                      adCard_.ends_with(unit);
    if (!same) adCard_ = headline + "\n" + unit;
    return adCard_;
}

bool WebGame::adTap(bool click) {
    if (!engine_) return false;
    return click ? engine_->ads().clickInterstitial() : engine_->ads().closeInterstitial();
}

bool WebGame::bannerShowing() const {
    return engine_ && engine_->ads().bannerShowing();
}

}  // namespace rd
