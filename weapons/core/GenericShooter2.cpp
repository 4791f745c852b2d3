#include "weapons/core/GenericShooter2.h"

#include <string>

#include "ads/AdController2.h"
#include "common/categories.h"
#include "common/haptic_kinds.h"
#include "common/shell_pool.h"
#include "common/time_scale.h"
#include "platform/animation.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/pool.h"
#include "platform/scenes.h"
#include "platform/segment_display.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace rd {

namespace {
constexpr float kClickVolume = 0.7f;
}  // namespace

void GenericShooter2::describe(ClassBuilder<GenericShooter2>& c) {
    c.field("myAudioSource", &GenericShooter2::myAudioSource)
        .field("fireAudioSource", &GenericShooter2::fireAudioSource)
        .field("emptySound", &GenericShooter2::emptySound)
        .field("fireSound", &GenericShooter2::fireSound)
        .field("clickSound", &GenericShooter2::clickSound)
        .field("reloadSound", &GenericShooter2::reloadSound)
        .field("speedUp", &GenericShooter2::speedUp)
        .field("speedDown", &GenericShooter2::speedDown)
        .field("playShellDropSound", &GenericShooter2::playShellDropSound)
        .field("shellsounds", &GenericShooter2::shellsounds)
        .field("fireAnim", &GenericShooter2::fireAnim)
        .field("fireAnimSpeed", &GenericShooter2::fireAnimSpeed, FieldRange::atLeast(0).atMost(Animation::kMaxSpeed))
        .field("reloadAnim", &GenericShooter2::reloadAnim)
        .field("readyAnim", &GenericShooter2::readyAnim)
        .field("currentammo", &GenericShooter2::currentammo, FieldRange::atLeast(0))
        .field("clipSize", &GenericShooter2::clipSize, FieldRange::atLeast(1))
        .field("muzzle", &GenericShooter2::muzzle)
        .field("muzzlesmoke", &GenericShooter2::muzzlesmoke)
        .field("infiniteAmmo", &GenericShooter2::infiniteAmmo)
        .field("ShakeDetectionThreshold", &GenericShooter2::ShakeDetectionThreshold, FieldRange::atLeast(0))
        .field("MinShakeInterval", &GenericShooter2::MinShakeInterval, FieldRange::atLeast(0))
        .field("categoryNo", &GenericShooter2::categoryNo)
        .field("slowMoActive", &GenericShooter2::slowMoActive)
        .field("slowMoSpeed", &GenericShooter2::slowMoSpeed, FieldRange::above(0).atMost(Time::kMaxTimeScale))
        .field("ammoCounttxt", &GenericShooter2::ammoCounttxt)
        .field("shell", &GenericShooter2::shell)
        .field("shellPos", &GenericShooter2::shellPos)
        .field("shellejectdelay", &GenericShooter2::shellejectdelay, FieldRange::atLeast(0))
        .field("clipShell", &GenericShooter2::clipShell)
        .field("ejectsShells", &GenericShooter2::ejectsShells)
        .field("reverseShellDrop", &GenericShooter2::reverseShellDrop)
        .field("ImpactEffect", &GenericShooter2::ImpactEffect)
        .field("newMuzzleTransform", &GenericShooter2::newMuzzleTransform)
        .field("segmentDisplay", &GenericShooter2::segmentDisplay)
        .field("playARandomSoundOnReload", &GenericShooter2::playARandomSoundOnReload)
        .field("randomSounds", &GenericShooter2::randomSounds)
        .field("infiniteAmmoBtn_v2", &GenericShooter2::infiniteAmmoBtn_v2)
        .field("slowMoBtn_v2", &GenericShooter2::slowMoBtn_v2)
        .field("doReloadTime", &GenericShooter2::doReloadTime, FieldRange::atLeast(0))
        .field("useReverseMuzzleLocation", &GenericShooter2::useReverseMuzzleLocation)
        .field("YCordToAdjust", &GenericShooter2::YCordToAdjust)
        .field("bannerBG", &GenericShooter2::bannerBG)
        .method("SlowMoToggle", &GenericShooter2::SlowMoToggle)
        .method("ToggleInfiniteAmmo", &GenericShooter2::ToggleInfiniteAmmo)
        .method("GoToPreviousScreen", &GenericShooter2::GoToPreviousScreen)
        .method("LoadCatPistols", &GenericShooter2::LoadCatPistols)
        .method("LoadCatLight", &GenericShooter2::LoadCatLight)
        .method("LoadCatHeavy", &GenericShooter2::LoadCatHeavy)
        .method("DoReload", &GenericShooter2::DoReload)
        .method("reload", &GenericShooter2::reload)
        .routine("Wait", &GenericShooter2::Wait)
        .routine("ReplenishAmmo", &GenericShooter2::ReplenishAmmo)
        .routine("DeactivateSlowMo", &GenericShooter2::DeactivateSlowMo)
        .routine("reloadSlowMoException", &GenericShooter2::reloadSlowMoException)
        .routine("setreload", &GenericShooter2::setreload)
        .routine("PlayShellDropSound", &GenericShooter2::PlayShellDropSound)
        .routine("deactivateShell", &GenericShooter2::deactivateShell);
}

// --- Screen frame ------------------------------------------------------------------------------

void GenericShooter2::onCreate() {
    infiniteAmmo = false;
    myanimation = getComponent<Animation>();
}

void GenericShooter2::onStart() {
    currentammo = clipSize;
    if (myanimation) myanimation->stop();
    sqrShakeDetectionThreshold = ShakeDetectionThreshold * ShakeDetectionThreshold;
}

void GenericShooter2::onEnable() {
    if (AdController2* ads = AdController2::instance) {
        if (!ads->areAdsDisabled) ads->ShowBanner();
        if (ads->takingScreenshots && bannerBG) bannerBG->setActive(false);
    }
    display().setSleepTimeout(Display::kNeverSleep);
}

void GenericShooter2::onUpdate() {
    if (input().backReleased()) GoToPreviousScreen();

    // A finger on a control belongs to the control: no shot, no shake test.
    if (input().touchCount() > 0 && ui().isPointerOverControl(input().touch(0).fingerId)) return;

    if (ui().selected() == nullptr && input().button("Fire1") && !reloadClipPlaying()) {
        if (infiniteAmmo || currentammo > 0) {
            Fire();
        } else if (!isreloading) {
            WeaponIsEmpty();
        }
    }
    ShakeTest();
}

void GenericShooter2::onLateUpdate() {
    if (!infiniteAmmo) showCount();
}

void GenericShooter2::onPause(bool paused) {
    if (paused) return;
    if (AdController2* ads = AdController2::instance; ads && ads->timer <= 0.0f)
        AppOpenAdManager::Instance()->ShowAdIfAvailable();
}

void GenericShooter2::showCount() {
    if (segmentDisplay) segmentDisplay->setText(std::to_string(currentammo));
}

void GenericShooter2::playClick() {
    if (fireAudioSource) fireAudioSource->playOneShot(clickSound, kClickVolume);
}

void GenericShooter2::GoToPreviousScreen() {
    restoreNormalTime(time());
    if (AdController2* ads = AdController2::instance; ads && !ads->areAdsDisabled) ads->ShowInterstitial();
    const auto target = categoryDestination(categoryNo);
    if (!target) return;
    // The load takes effect at the end of the frame; a slow-motion restore due later in this
    // frame would otherwise carry slow motion into the next scene.
    stopRoutines("DeactivateSlowMo");
    stopRoutines("reloadSlowMoException");
    playClick();
    if (target->name.empty()) scenes().load(target->buildIndex);
    else scenes().load(target->name);
}

// LoadCatPistols and LoadCatLight ask for an interstitial even with ads disabled; only
// LoadCatHeavy consults the switch. None of them touches the time scale.
void GenericShooter2::LoadCatPistols() {
    if (AdController2* ads = AdController2::instance) ads->ShowInterstitial();
    playClick();
    scenes().load(categoryDestination(1)->name);
}

void GenericShooter2::LoadCatLight() {
    if (AdController2* ads = AdController2::instance) ads->ShowInterstitial();
    playClick();
    scenes().load(categoryDestination(2)->name);
}

void GenericShooter2::LoadCatHeavy() {
    if (AdController2* ads = AdController2::instance; ads && !ads->areAdsDisabled) ads->ShowInterstitial();
    playClick();
    scenes().load(categoryDestination(3)->name);
}

void GenericShooter2::ToggleInfiniteAmmo() {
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

void GenericShooter2::SlowMoToggle() {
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

// --- Fire and reload ---------------------------------------------------------------------------

bool GenericShooter2::reloadClipPlaying() const {
    return myanimation && myanimation->isPlaying(reloadAnim);
}

float GenericShooter2::reloadClipLength() const {
    return myanimation ? myanimation->length(reloadAnim) : 0.0f;
}

void GenericShooter2::Fire() {
    // Any clip playing (the last shot's fire clip among them) holds the next shot back.
    if (myanimation && myanimation->isPlaying()) return;
    startRoutine(flashthemuzzle());
    if (fireAudioSource) {
        fireAudioSource->setClip(fireSound);
        const float base = slowMoActive ? (1.0f - slowMoSpeed) * 0.9f : 0.9f;
        fireAudioSource->setPitch(base + random().range(0.01f, 0.19f));
        fireAudioSource->playOneShot(fireSound, 1.0f);
    }
    if (playShellDropSound) startRoutine("PlayShellDropSound");
    haptics().pulse(pulses::kShot);
    if (myanimation && fireAnim) {
        myanimation->setSpeed(fireAnim->name, fireAnimSpeed);
        myanimation->play(fireAnim->name);
    }
    --currentammo;  // also in infinite mode, where it may go below zero
    if (ejectsShells) startRoutine(ejectshell(shellejectdelay));
    if (currentammo <= 0 && !infiniteAmmo) WeaponIsEmpty();
}

void GenericShooter2::WeaponIsEmpty() {
    isreloading = true;
    callLater("DoReload", doReloadTime);
}

void GenericShooter2::DoReload() {
    startRoutine("Wait", 0.0f);
    if (slowMoBtn_v2) slowMoBtn_v2->setInteractable(false);
    isreloading = true;
}

Routine GenericShooter2::Wait(float waitTime) {
    co_await seconds(waitTime);
    if (reloadClipPlaying()) co_return;  // the running reload will finish the job
    const float length = reloadClipLength();
    if (slowMoActive) {
        // The reload plays at normal speed; the fixed step stays at its slow-motion value.
        time().setTimeScale(1.0f);
        startRoutine("DeactivateSlowMo", length);
    }
    if (playARandomSoundOnReload && !randomSounds.empty() && myAudioSource) {
        const int pick = random().range(0, static_cast<int>(randomSounds.size()));
        myAudioSource->playOneShot(randomSounds[static_cast<std::size_t>(pick)], 0.7f);
    }
    if (fireAudioSource) {
        fireAudioSource->setPitch(time().timeScale());
        fireAudioSource->playOneShot(reloadSound, 0.7f);
    }
    if (myanimation && reloadAnim) myanimation->play(reloadAnim->name);
    startRoutine("ReplenishAmmo", length);
}

Routine GenericShooter2::ReplenishAmmo(float waitTime) {
    co_await realSeconds(waitTime);
    currentammo = clipSize;
    if (slowMoBtn_v2) slowMoBtn_v2->setInteractable(true);
    isreloading = false;
}

Routine GenericShooter2::DeactivateSlowMo(float waitTime) {
    co_await realSeconds(waitTime);
    applyTimeScale(time(), slowMoSpeed);
}

Routine GenericShooter2::reloadSlowMoException(float waitTime) {
    time().setTimeScale(1.0f);
    co_await seconds(waitTime - 0.5f);
    time().setTimeScale(slowMoSpeed);
}

void GenericShooter2::ShakeTest() {
    const Vec3 a = input().acceleration();
    if (a.sqrMagnitude() < sqrShakeDetectionThreshold) return;
    const float now = time().realtimeSinceStartup();
    if (now < timeSinceLastShake + MinShakeInterval) return;
    DoReload();
    timeSinceLastShake = now;
}

void GenericShooter2::reload() {
    if ((myanimation && myanimation->isPlaying()) || !canreload || isreloading) return;
    startRoutine(setreload(reloadClipLength()));
    if (myAudioSource) {
        myAudioSource->setClip(reloadSound);
        myAudioSource->setLoop(false);
        myAudioSource->setVolume(1.0f);
        myAudioSource->play();
    }
    if (myanimation && reloadAnim) myanimation->play(reloadAnim->name);
}

Routine GenericShooter2::setreload(float waitTime) {
    isreloading = true;
    co_await seconds(waitTime * 0.5f);
    co_await seconds(waitTime * 0.5f);
    isreloading = false;
}

// --- Shells and muzzle flash -------------------------------------------------------------------

Routine GenericShooter2::flashthemuzzle() {
    if (muzzle) {
        muzzle->setLocalEulerAngles({0.0f, useReverseMuzzleLocation ? YCordToAdjust : 0.0f,
                                     random().range(0.0f, 360.0f)});
        muzzle->gameObject().setActive(true);
    }
    if (Pool* pool = pools().get(kShellPool); pool && ImpactEffect && newMuzzleTransform) {
        Transform* effect = pool->spawn(ImpactEffect, newMuzzleTransform->position(), newMuzzleTransform->rotation());
        startRoutine(ReturnToPool(effect, 1.5f));
    }
    co_await seconds(0.05f);
    if (muzzle) muzzle->gameObject().setActive(false);
}

Routine GenericShooter2::ejectshell(float waitTime) {
    co_await seconds(waitTime);
    Pool* pool = pools().get(kShellPool);
    if (!pool || !shell || !shellPos) co_return;
    Transform* t = pool->spawn(shell, shellPos->position(), shellPos->rotation());
    RigidBody* body = t->gameObject().getComponent<RigidBody>();
    if (body) {
        body->setVelocity(Vec3::zero());
        Vec3 force{90, 70, 0};
        Vec3 torque{500, 20, 800};
        if (!slowMoActive && reverseShellDrop) {
            force = {90, -70, 0};
            torque = {500, -20, 800};
        } else if (slowMoActive && !reverseShellDrop) {
            force = {270, 210, 0};
            torque = {1500, 60, 2400};
        } else if (slowMoActive && reverseShellDrop) {
            force = {60, -70, 0};
            torque = {500, -20, 800};
        }
        body->addRelativeForce(force);
        body->addRelativeTorque(torque);
    }
    t->setLocalRotation(transform().localRotation() * Quat::angleAxis(random().range(-90.0f, 90.0f), Vec3::up()));
    if (body) body->setVelocity(Vec3::zero());  // the push added above still acts in the next step
    startRoutine(ReturnToPool(t, 0.65f));
}

Routine GenericShooter2::ReturnToPool(Transform* t, float waitTime) {
    co_await seconds(waitTime);
    if (Pool* pool = pools().get(kShellPool)) pool->despawn(t);
}

Routine GenericShooter2::PlayShellDropSound() {
    co_await seconds(0.3f);
    if (shellsounds.empty() || !myAudioSource) co_return;
    const int pick = random().range(0, static_cast<int>(shellsounds.size()));
    myAudioSource->playOneShot(shellsounds[static_cast<std::size_t>(pick)], random().range(0.1f, 0.25f));
}

Routine GenericShooter2::deactivateShell(float waitTime) {
    if (clipShell) clipShell->gameObject().setActive(false);
    co_await seconds(waitTime);
    if (clipShell) clipShell->gameObject().setActive(true);
}

}  // namespace rd
