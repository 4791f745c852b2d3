#include "weapons/other/flamethrower.h"

#include <cmath>
#include <limits>
#include <string>

#include "common/haptic_kinds.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/particles.h"
#include "platform/segment_display.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "weapons/other/NumberConverter.h"

namespace rd {

namespace {
constexpr float kReloadVolume = 1.0f;
constexpr int kTargetFrameRate = 60;
constexpr float kBurnPerSecond = 5.0f;  // fuel units per second of scaled time
constexpr float kFlameRate = 50.0f;     // particles per second from each flame system
constexpr float kReloadDelay = 0.3f;
constexpr float kGlowRefresh = 0.1f;
constexpr float kFullTank = 99.0f;  // the two-digit read-out's top
constexpr int kReadOutLimit = 100;

/// Nearest integer with halves to the even neighbour, whatever the floating-point rounding
/// mode; out-of-range amounts stick to the ends of int so an absurd authored tank cannot
/// overflow the conversion.
int roundHalfEven(float amount) {
    if (std::isnan(amount)) return 0;
    const double v = amount;
    double r = std::floor(v);
    const double frac = v - r;
    if (frac > 0.5 || (frac == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}
}  // namespace

void flamethrower::describe(ClassBuilder<flamethrower>& c) {
    c.field("speed", &flamethrower::speed)
        .field("myAudioSource", &flamethrower::myAudioSource)
        .field("fireAudioSource", &flamethrower::fireAudioSource)
        .field("emptySound", &flamethrower::emptySound)
        .field("fireSound", &flamethrower::fireSound)
        .field("flames", &flamethrower::flames)
        .field("newFlames", &flamethrower::newFlames)
        .field("readySound", &flamethrower::readySound)
        .field("reloadSound", &flamethrower::reloadSound)
        .field("ammoToReload", &flamethrower::ammoToReload, FieldRange::count())
        .field("ammo", &flamethrower::ammo)
        .field("currentammo", &flamethrower::currentammo)
        .field("clipSize", &flamethrower::clipSize, FieldRange::count())
        .field("fireAnim", &flamethrower::fireAnim)
        .field("fireAnimSpeed", &flamethrower::fireAnimSpeed, FieldRange::atLeast(0).atMost(Animation::kMaxSpeed))
        .field("reloadAnim", &flamethrower::reloadAnim)
        .field("readyAnim", &flamethrower::readyAnim)
        .field("muzzlesmoke", &flamethrower::muzzlesmoke)
        .field("clickSound", &flamethrower::clickSound)
        .field("ammoCounttxt", &flamethrower::ammoCounttxt)
        .field("categoryNo", &flamethrower::categoryNo)
        .field("ignitionFlame", &flamethrower::ignitionFlame)
        .field("speedUp", &flamethrower::speedUp)
        .field("speedDown", &flamethrower::speedDown)
        .field("slowMoSpeed", &flamethrower::slowMoSpeed, FieldRange::above(0).atMost(Time::kMaxTimeScale))
        .field("muzzleFlash", &flamethrower::muzzleFlash)
        .field("segmentDisplay", &flamethrower::segmentDisplay)
        .field("infiniteAmmoBtn_v2", &flamethrower::infiniteAmmoBtn_v2)
        .field("slowMoBtn_v2", &flamethrower::slowMoBtn_v2)
        .field("bannerBG", &flamethrower::bannerBG)
        .method("reload", &flamethrower::reload)
        .method("SlowMoToggle", &flamethrower::SlowMoToggle)
        .method("ToggleInfiniteAmmo", &flamethrower::ToggleInfiniteAmmo)
        .method("GoToPreviousScreen", &flamethrower::GoToPreviousScreen)
        .method("onstart", &flamethrower::onstart)
        .method("doNormal", &flamethrower::doNormal)
        .routine("setreload", &flamethrower::setreload);
}

// --- Screen frame ------------------------------------------------------------------------------

void flamethrower::onCreate() {
    clipSize = roundHalfEven(currentammo);
    infiniteAmmo = false;
    myanimation = getComponent<Animation>();
    time().setTargetFrameRate(kTargetFrameRate);
}

void flamethrower::onStart() {
    curve.keys = {{0.0f, 0.1f}, {0.75f, 1.0f}};
    if (myanimation) myanimation->stop();
    canfire = true;
}

void flamethrower::onEnable() { frame_.onEnable(); }

void flamethrower::onUpdate() {
    if (input().backReleased()) GoToPreviousScreen();

    // A finger on a control, or a control holding the selection, belongs to the UI; burning
    // flames are left as they are while fire stays held. Once nothing holds fire they go out,
    // whatever keeps the selection: lit flames with no finger on the screen are never right.
    if (frame_.firstTouchOnControl() || frame_.controlSelected()) {
        if (burning_ && !input().button("Fire1")) idle();
        return;
    }

    // Scheduled again every empty frame; the calls that come after the first find the reload
    // running and only put the flames out.
    if (!infiniteAmmo && currentammo <= 0.0f && !frame_.reloadRunning()) callLater("reload", kReloadDelay);

    // The frame in which the finger lifts still gets here and puts the flames out.
    if (input().button("Fire1") && canfire && !isreloading && !clipPlaying(readyAnim)) burn();
    else idle();
}

void flamethrower::onLateUpdate() {
    if (isreloading || infiniteAmmo) return;
    int shown = roundHalfEven(currentammo);
    if (shown <= 0) {
        if (segmentDisplay) segmentDisplay->setText("0");
        return;
    }
    // Two digits only: a tank over the top is cut down to what the read-out can show.
    if (shown >= kReadOutLimit) {
        currentammo = kFullTank;
        shown = roundHalfEven(currentammo);
    }
    if (segmentDisplay) segmentDisplay->setText(std::to_string(shown));
}

void flamethrower::onPause(bool paused) { frame_.onPause(paused); }

void flamethrower::GoToPreviousScreen() { frame_.goBack(categoryNo); }

// The segment display is left alone: in infinite mode it keeps its last number, and after
// switching off the next end of frame shows the refilled tank.
void flamethrower::ToggleInfiniteAmmo() {
    stopFiring();
    frame_.playClick();
    if (infiniteAmmo) {
        currentammo = static_cast<float>(clipSize);
        if (infiniteAmmoBtn_v2) infiniteAmmoBtn_v2->setIsOn(false);
        infiniteAmmo = false;
        if (ammoCounttxt) ammoCounttxt->setText(std::to_string(roundHalfEven(currentammo)));
    } else {
        if (infiniteAmmoBtn_v2) infiniteAmmoBtn_v2->setIsOn(true);
        infiniteAmmo = true;
        if (ammoCounttxt) ammoCounttxt->setText(NumberConverter::ConvertNumberToString(static_cast<int>(kFullTank)));
    }
}

void flamethrower::SlowMoToggle() {
    stopFiring();
    frame_.SlowMoToggle(slowMoSpeed);
}

void flamethrower::onstart() { canfire = true; }

void flamethrower::doNormal() { canfire = true; }

// --- Burning -----------------------------------------------------------------------------------

bool flamethrower::clipPlaying(const AnimationClip* clip) const {
    return myanimation && myanimation->isPlaying(clip);
}

void flamethrower::setFlameRate(float perSecond) {
    if (!flames) return;
    if (flameRoot_ != flames) {
        flameRoot_ = flames;
        flameSystems_ = flames->gameObject().getComponentsInChildren<ParticleSystem>(true);
    }
    // Those on inactive objects are left alone, as a lookup of the active ones would.
    for (ParticleSystem* p : flameSystems_)
        if (p->gameObject().activeInHierarchy()) p->setEmissionRate(perSecond);
}

// The source carries nothing but the roar, so one that is not playing has nothing to stop;
// idle frames then leave the source (and the trace) alone.
void flamethrower::stopFireSound() {
    if (myAudioSource && myAudioSource->isPlaying()) myAudioSource->stop();
}

// Speed 0 holds the clip where it is; the next burning frame lets it run on from there.
void flamethrower::freezeFireClip() {
    if (myanimation && fireAnim) myanimation->setSpeed(fireAnim->name, 0.0f);
}

void flamethrower::burn() {
    if (frame_.reloadRunning()) return;
    burning_ = true;
    if (ignitionFlame) ignitionFlame->setActive(false);
    haptics().pulse(pulses::kShot);
    if (!glowRunning_) startRoutine(keepMuzzleFlashOn());
    // May dip below zero in this frame; the empty-tank test catches it in the next.
    currentammo -= kBurnPerSecond * time().deltaTime();
    setFlameRate(kFlameRate);
    if (newFlames) newFlames->play();
    if (!myAudioSource || !myAudioSource->isPlaying()) {
        if (myAudioSource) {
            myAudioSource->setClip(fireSound);
            myAudioSource->setLoop(true);
            myAudioSource->play();
        }
        isShooting = true;
    }
    if (myanimation && fireAnim) {
        myanimation->setSpeed(fireAnim->name, fireAnimSpeed);
        // Playing starts a clip over, so a running (or frozen) fire clip only gets its speed.
        if (!myanimation->isPlaying(fireAnim->name)) myanimation->play(fireAnim->name);
    }
}

void flamethrower::idle() {
    burning_ = false;
    setFlameRate(0.0f);
    if (newFlames) newFlames->stop();
    if (ignitionFlame) ignitionFlame->setActive(true);
    stopFireSound();
    if (muzzleFlash) muzzleFlash->setActive(false);
    isShooting = false;
    freezeFireClip();
}

// Leaves `newFlames` and the pilot flame to the next idle frame.
void flamethrower::stopFiring() {
    isShooting = false;
    if (muzzleFlash) muzzleFlash->setActive(false);
    setFlameRate(0.0f);
    stopFireSound();
    freezeFireClip();
}

Routine flamethrower::keepMuzzleFlashOn() {
    glowRunning_ = true;
    while (isShooting) {
        if (muzzleFlash) muzzleFlash->setActive(true);
        co_await seconds(kGlowRefresh);
    }
    glowRunning_ = false;
}

// --- Reload ------------------------------------------------------------------------------------

void flamethrower::reload() {
    stopFiring();
    if (!canreload || isreloading) return;
    if (fireAudioSource) {
        fireAudioSource->setPitch(time().timeScale());
        fireAudioSource->playOneShot(reloadSound, kReloadVolume);
    }
    isreloading = true;
    frame_.disableSlowMoToggle();
    // No slow-motion break here: in slow motion the reload runs slow as well.
    startRoutine(setreload(frame_.reloadClipLength()));
    frame_.playReloadClip();
}

Routine flamethrower::setreload(float waitTime) {
    isreloading = true;
    co_await seconds(waitTime / 2.0f);
    currentammo = kFullTank;
    co_await seconds(waitTime / 2.0f);
    isreloading = false;
    frame_.endReload();
}

}  // namespace rd
