#include "weapons/other/RPG.h"

#include <string>

#include "ads/AdController2.h"
#include "common/categories.h"
#include "common/haptic_kinds.h"
#include "common/time_scale.h"
#include "platform/animation.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/particles.h"
#include "platform/scenes.h"
#include "platform/segment_display.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace rd {

namespace {
constexpr float kClickVolume = 0.7f;
constexpr float kReloadVolume = 0.7f;
constexpr int kTargetFrameRate = 60;
constexpr int kLaunchSmoke = 10;
constexpr int kMuzzleSmoke = 1;
constexpr float kMuzzleFlashTime = 0.2f;
constexpr float kRocketBackInfinite = 0.75f;
constexpr float kRocketBackShare = 0.2f;  // of the reload clip
constexpr std::size_t kMinExplosionSounds = 4;
}  // namespace

void RPG::describe(ClassBuilder<RPG>& c) {
    c.field("speed", &RPG::speed)
        .field("fireAudioSource", &RPG::fireAudioSource)
        .field("emptySound", &RPG::emptySound)
        .field("fireSound", &RPG::fireSound)
        .field("readySound", &RPG::readySound)
        .field("reloadSound", &RPG::reloadSound)
        .field("ExplosionSounds", &RPG::ExplosionSounds)
        .field("ammoToReload", &RPG::ammoToReload)
        .field("recoil", &RPG::recoil)
        .field("rocket", &RPG::rocket)
        .field("projectile", &RPG::projectile)
        .field("projectilePos", &RPG::projectilePos)
        .field("muzzle", &RPG::muzzle)
        .field("muzzlesmoke", &RPG::muzzlesmoke)
        .field("fireAnim", &RPG::fireAnim)
        .field("fireAnimSpeed", &RPG::fireAnimSpeed, FieldRange::atLeast(0).atMost(Animation::kMaxSpeed))
        .field("reloadAnim", &RPG::reloadAnim)
        .field("readyAnim", &RPG::readyAnim)
        .field("clickSound", &RPG::clickSound)
        .field("ammoCounttxt", &RPG::ammoCounttxt)
        .field("categoryNo", &RPG::categoryNo)
        .field("speedUp", &RPG::speedUp)
        .field("speedDown", &RPG::speedDown)
        .field("slowMoSpeed", &RPG::slowMoSpeed, FieldRange::above(0).atMost(Time::kMaxTimeScale))
        .field("ammo", &RPG::ammo)
        .field("currentammo", &RPG::currentammo, FieldRange::atLeast(0))
        .field("clipSize", &RPG::clipSize, FieldRange::atLeast(1))
        .field("slider", &RPG::slider)
        .field("segmentDisplay", &RPG::segmentDisplay)
        .field("infiniteAmmoBtn_v2", &RPG::infiniteAmmoBtn_v2)
        .field("slowMoBtn_v2", &RPG::slowMoBtn_v2)
        .field("bannerBG", &RPG::bannerBG)
        .method("reload", &RPG::reload)
        .method("SlowMoToggle", &RPG::SlowMoToggle)
        .method("ToggleInfiniteAmmo", &RPG::ToggleInfiniteAmmo)
        .method("GoToPreviousScreen", &RPG::GoToPreviousScreen)
        .method("doNormal", &RPG::doNormal)
        .routine("DeactivateSlowMo", &RPG::DeactivateSlowMo)
        .routine("setreload", &RPG::setreload);
}

// --- Screen frame ------------------------------------------------------------------------------

void RPG::onCreate() {
    infiniteAmmo = false;
    myanimation = getComponent<Animation>();
    time().setTargetFrameRate(kTargetFrameRate);
}

void RPG::onStart() {
    currentammo = clipSize;
    if (myanimation) myanimation->stop();
    onstart();
}

void RPG::onEnable() {
    if (AdController2* ads = AdController2::instance) {
        if (!ads->areAdsDisabled) ads->ShowBanner();
        if (ads->takingScreenshots && bannerBG) bannerBG->setActive(false);
    }
    display().setSleepTimeout(Display::kNeverSleep);
}

void RPG::onUpdate() {
    if (input().backReleased()) GoToPreviousScreen();

    // A finger on a control, or a control holding the selection, belongs to the UI.
    if (input().touchCount() > 0 && ui().isPointerOverControl(input().touch(0).fingerId)) return;
    if (ui().selected() != nullptr) return;
    if (!input().button("Fire1")) return;
    if (reloadClipPlaying()) return;

    // An empty launcher reloads at the touch instead of clicking dry.
    if (infiniteAmmo || currentammo > 0) fire();
    else reload();
}

void RPG::onLateUpdate() {
    if (!infiniteAmmo) showCount();
}

void RPG::onPause(bool paused) {
    if (paused) return;
    if (AdController2* ads = AdController2::instance; ads && ads->timer <= 0.0f)
        AppOpenAdManager::Instance()->ShowAdIfAvailable();
}

void RPG::showCount() {
    if (segmentDisplay) segmentDisplay->setText(std::to_string(currentammo));
}

void RPG::playClick() {
    if (fireAudioSource) fireAudioSource->playOneShot(clickSound, kClickVolume);
}

void RPG::GoToPreviousScreen() {
    restoreNormalTime(time());
    if (AdController2* ads = AdController2::instance; ads && !ads->areAdsDisabled) ads->ShowInterstitial();
    const auto target = categoryDestination(categoryNo);
    if (!target) return;
    // The load takes effect at the end of the frame; a slow-motion restore due later in this
    // frame would otherwise carry slow motion into the next scene.
    stopRoutines("DeactivateSlowMo");
    playClick();
    if (target->name.empty()) scenes().load(target->buildIndex);
    else scenes().load(target->name);
}

void RPG::ToggleInfiniteAmmo() {
    playClick();
    if (infiniteAmmo) {
        currentammo = clipSize;
        if (infiniteAmmoBtn_v2) infiniteAmmoBtn_v2->setIsOn(false);
        infiniteAmmo = false;
        showCount();
    } else {
        if (infiniteAmmoBtn_v2) infiniteAmmoBtn_v2->setIsOn(true);
        infiniteAmmo = true;
        if (segmentDisplay) segmentDisplay->setText("--");
    }
}

void RPG::SlowMoToggle() {
    if (reloadClipPlaying()) {
        if (fireAudioSource) fireAudioSource->playOneShot(emptySound, 1.0f);
        // The tap flipped the control; slow motion did not change, so neither does the control.
        if (slowMoBtn_v2) slowMoBtn_v2->setIsOn(slowMoActive);
        return;
    }
    if (fireAudioSource) fireAudioSource->stop();
    if (!slowMoActive) {
        if (fireAudioSource) fireAudioSource->playOneShot(speedDown, 1.0f);
        if (slowMoBtn_v2) slowMoBtn_v2->setIsOn(true);
        slowMoActive = true;
        applyTimeScale(time(), slowMoSpeed);
    } else {
        restoreNormalTime(time());
        if (fireAudioSource) {
            fireAudioSource->setPitch(1.0f);
            fireAudioSource->playOneShot(speedUp, 1.0f);
        }
        if (slowMoBtn_v2) slowMoBtn_v2->setIsOn(false);
        slowMoActive = false;
    }
}

Routine RPG::DeactivateSlowMo(float waitTime) {
    time().setTimeScale(1.0f);
    co_await realSeconds(waitTime);
    applyTimeScale(time(), slowMoSpeed);
}

// --- Fire and reload ---------------------------------------------------------------------------

void RPG::doNormal() { onstart(); }

void RPG::onstart() {
    if (fireAudioSource) fireAudioSource->stop();
    if (myanimation) myanimation->stop();
    if (isreloading) {
        reload();
        return;
    }
    if (rocket) rocket->gameObject().setActive(true);
    canfire = true;
}

bool RPG::anyClipPlaying() const { return myanimation && myanimation->isPlaying(); }

bool RPG::reloadClipPlaying() const {
    return myanimation && myanimation->isPlaying(reloadAnim);
}

float RPG::reloadClipLength() const {
    return myanimation ? myanimation->length(reloadAnim) : 0.0f;
}

void RPG::emitSmoke(int count) {
    if (!muzzlesmoke) return;
    if (auto* smoke = muzzlesmoke->gameObject().getComponent<ParticleSystem>()) smoke->emit(count);
}

void RPG::fire() {
    // The fire clip paces the launcher: the next rocket waits for it to end.
    if (anyClipPlaying() || !canfire) return;
    if (rocket) rocket->gameObject().setActive(false);
    // The copy's flight (its authored start velocity) and explosion are the template's own.
    if (projectile && projectilePos) instantiate(*projectile, projectilePos->position(), projectilePos->rotation());
    emitSmoke(kLaunchSmoke);
    if (fireAudioSource) fireAudioSource->setClip(fireSound);
    startRoutine(PlayExplosionSound());
    if (fireAudioSource) {
        const float spread = slowMoActive ? 0.01f : 0.1f;
        fireAudioSource->setPitch(0.9f + random().value() * spread);
    }
    startRoutine(flashthemuzzle());
    haptics().pulse(pulses::kBlast);
    if (fireAudioSource) fireAudioSource->playOneShot(fireSound, 1.0f);
    if (myanimation && fireAnim) {
        myanimation->setSpeed(fireAnim->name, fireAnimSpeed);
        myanimation->play(fireAnim->name);
    }
    --currentammo;
    // Refused while the fire clip plays: the reload waits for the next held touch or a shake.
    if (currentammo <= 0) reload();
    if (infiniteAmmo) {
        canfire = false;
        startRoutine(ReactivateRocket());
    }
}

Routine RPG::ReactivateRocket() {
    co_await seconds(kRocketBackInfinite);
    if (rocket) rocket->gameObject().setActive(true);
    canfire = true;
}

Routine RPG::flashthemuzzle() {
    emitSmoke(kMuzzleSmoke);
    if (muzzle) {
        muzzle->setLocalEulerAngles({0.0f, 0.0f, random().range(0.0f, 360.0f)});
        muzzle->gameObject().setActive(true);
    }
    co_await seconds(kMuzzleFlashTime);
    if (muzzle) muzzle->gameObject().setActive(false);
}

Routine RPG::PlayExplosionSound() {
    if (ExplosionSounds.size() < kMinExplosionSounds) co_return;
    const int pick = random().range(0, static_cast<int>(ExplosionSounds.size()));
    co_await seconds(1.25f + random().range(0.0f, 0.75f));
    if (fireAudioSource)
        fireAudioSource->playOneShot(ExplosionSounds[static_cast<std::size_t>(pick)], random().range(0.65f, 0.8f));
}

void RPG::reload() {
    if (anyClipPlaying() || !canreload || refillPending_) return;
    isreloading = true;
    refillPending_ = true;
    if (slowMoBtn_v2) slowMoBtn_v2->setInteractable(false);
    const float length = reloadClipLength();
    if (slowMoActive) {
        // The reload plays at normal speed; the fixed step stays at its slow-motion value.
        time().setTimeScale(1.0f);
        startRoutine("DeactivateSlowMo", length);
    }
    startRoutine(setreload(length));
    if (fireAudioSource) {
        fireAudioSource->setPitch(time().timeScale());
        fireAudioSource->playOneShot(reloadSound, kReloadVolume);
    }
    if (myanimation && reloadAnim) myanimation->play(reloadAnim->name);
}

Routine RPG::setreload(float waitTime) {
    co_await seconds(waitTime * kRocketBackShare);
    if (rocket) rocket->gameObject().setActive(true);
    co_await seconds(waitTime * (1.0f - kRocketBackShare));
    currentammo = clipSize;
    if (slowMoBtn_v2) slowMoBtn_v2->setInteractable(true);
    refillPending_ = false;
}

}  // namespace rd
