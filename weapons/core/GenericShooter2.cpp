/*
 * Runs a gun's screen: each update reads back, fire and shake input, and the shots and reloads
 * that follow are played out by timed routines. Screen matters such as the ad banner, navigation,
 * slow motion and the reload clip go to frame_, while this class keeps the ammunition, shells and
 * muzzle flash. Firing lowers currentammo; at zero WeaponIsEmpty schedules DoReload, which starts
 * Wait, which plays the reload and starts ReplenishAmmo to refill. The isreloading flag keeps an
 * empty gun from scheduling that chain twice, and frame_.reloadRunning() blocks shots while the
 * clip runs.
 */
#include "weapons/core/GenericShooter2.h"

#include <string>

#include "common/haptic_kinds.h"
#include "common/scene_catalogue.h"
#include "common/shell_pool.h"
#include "platform/animation.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/pool.h"
#include "platform/segment_display.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace rd {

// The strings are the names by which fields, methods and routines are reached at run time.
// startRoutine and callLater in this class use some of them, such as "Wait" and "DoReload", so a
// rename here must be matched there.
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
        .field("currentammo", &GenericShooter2::currentammo, FieldRange::count())
        .field("clipSize", &GenericShooter2::clipSize, FieldRange::count(1))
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
    // Overrides whatever the scene sets, so each gun starts with limited ammunition.
    infiniteAmmo = false;
    myanimation = getComponent<Animation>();
}

void GenericShooter2::onStart() {
    // The registered currentammo value is replaced here too: the gun starts with a full clip.
    currentammo = clipSize;
    if (myanimation) myanimation->stop();
    // Squared once here because the shake check is handed the squared threshold; a threshold of 2
    // is passed on as 4.
    sqrShakeDetectionThreshold = ShakeDetectionThreshold * ShakeDetectionThreshold;
}

void GenericShooter2::onEnable() { frame_.onEnable(); }

void GenericShooter2::onUpdate() {
    if (input().backReleased()) GoToPreviousScreen();

    // A finger on a control belongs to the control: no shot, no shake test.
    if (frame_.firstTouchOnControl()) return;

    // Ammunition left in the clip can still be fired while isreloading is set, because only a
    // running reload clip blocks this branch. The flag merely stops a held button on an empty gun
    // from scheduling another reload each frame.
    if (!frame_.controlSelected() && input().button("Fire1") && !frame_.reloadRunning()) {
        if (infiniteAmmo || currentammo > 0) {
            Fire();
        } else if (!isreloading) {
            WeaponIsEmpty();
        }
    }
    ShakeTest();
}

void GenericShooter2::onLateUpdate() {
    // In infinite mode the count may drop below zero, so it is not sent to the display.
    if (!infiniteAmmo) frame_.showCount(currentammo);
}

void GenericShooter2::onPause(bool paused) { frame_.onPause(paused); }

void GenericShooter2::GoToPreviousScreen() { frame_.goBack(categoryNo); }

// LoadCatPistols and LoadCatLight ask for an interstitial even with ads disabled; only
// LoadCatHeavy consults the switch. None of them touches the time scale.
void GenericShooter2::LoadCatPistols() {
    frame_.loadCategory(rd::scenes::kCategoryPistols, WeaponFrame::AdsSwitch::Ignored);
}

void GenericShooter2::LoadCatLight() {
    frame_.loadCategory(rd::scenes::kCategoryLight, WeaponFrame::AdsSwitch::Ignored);
}

void GenericShooter2::LoadCatHeavy() {
    frame_.loadCategory(rd::scenes::kCategoryHeavy, WeaponFrame::AdsSwitch::Consulted);
}

void GenericShooter2::ToggleInfiniteAmmo() {
    frame_.playClick();
    if (!frame_.switchInfiniteAmmo(infiniteAmmo, currentammo, clipSize)) frame_.showCount(currentammo);
}

void GenericShooter2::SlowMoToggle() { frame_.SlowMoToggle(slowMoSpeed); }

// --- Fire and reload ---------------------------------------------------------------------------

void GenericShooter2::Fire() {
    // Any clip playing (the last shot's fire clip among them) holds the next shot back.
    if (myanimation && myanimation->isPlaying()) return;
    startRoutine(flashthemuzzle());
    if (fireAudioSource) {
        fireAudioSource->setClip(fireSound);
        // At normal speed the base is 0.9, giving a pitch of about 0.91 to 1.09. With slowMoSpeed
        // at 0.25 the base is 0.75 * 0.9 = 0.675, giving about 0.685 to 0.865. The random part
        // varies the sound between shots.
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
    // The last round starts the reload from here, without waiting for another press. The empty
    // branch in onUpdate covers a gun found at zero or below with no reload pending.
    if (currentammo <= 0 && !infiniteAmmo) WeaponIsEmpty();
}

void GenericShooter2::WeaponIsEmpty() {
    // Set before the delay, not when DoReload runs, so that the updates in between do not schedule
    // it again.
    isreloading = true;
    callLater("DoReload", doReloadTime);
}

// Reached from an empty gun, a shake or a call by name, and it makes no check of its own.
// Overlapping requests are sorted out in Wait, which gives up if a reload clip is already running.
void GenericShooter2::DoReload() {
    startRoutine("Wait", 0.0f);
    frame_.disableSlowMoToggle();
    isreloading = true;
}

Routine GenericShooter2::Wait(float waitTime) {
    co_await seconds(waitTime);
    if (frame_.reloadRunning()) co_return;  // the running reload will finish the job
    // One length drives both the slow-motion suspension and the refill, which keeps the two in
    // step with the clip.
    const float length = frame_.reloadClipLength();
    frame_.suspendSlowMo(length);
    if (playARandomSoundOnReload && !randomSounds.empty() && myAudioSource) {
        const int pick = random().range(0, static_cast<int>(randomSounds.size()));
        myAudioSource->playOneShot(randomSounds[static_cast<std::size_t>(pick)], 0.7f);
    }
    if (fireAudioSource) {
        // Read after suspendSlowMo, so the pitch follows whatever time scale is in force once that
        // call returns.
        fireAudioSource->setPitch(time().timeScale());
        fireAudioSource->playOneShot(reloadSound, 0.7f);
    }
    frame_.playReloadClip();
    startRoutine("ReplenishAmmo", length);
}

Routine GenericShooter2::ReplenishAmmo(float waitTime) {
    // Waits in real time, so the time scale does not stretch the delay before the refill.
    co_await realSeconds(waitTime);
    // The clip is filled before the reload is ended and the flag cleared; in the reverse order an
    // update could find an empty gun with nothing pending and start another reload.
    currentammo = clipSize;
    frame_.endReload();
    isreloading = false;
}

// Registered by name like the other routines, but the work is done by the frame's routine, which
// is handed this gun's own slow-motion speed.
Routine GenericShooter2::DeactivateSlowMo(float waitTime) {
    return frame_.DeactivateSlowMo(waitTime, slowMoSpeed);
}

Routine GenericShooter2::reloadSlowMoException(float waitTime) {
    return frame_.reloadSlowMoException(waitTime, slowMoSpeed);
}

void GenericShooter2::ShakeTest() {
    if (frame_.shaken(sqrShakeDetectionThreshold, MinShakeInterval, timeSinceLastShake)) DoReload();
}

// A separate path from DoReload: it plays the sound and clip itself and holds isreloading through
// setreload, leaving currentammo as it is. Unlike DoReload it refuses to start while any clip
// plays.
void GenericShooter2::reload() {
    if ((myanimation && myanimation->isPlaying()) || !canreload || isreloading) return;
    startRoutine(setreload(frame_.reloadClipLength()));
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
    // The two halves add up to the whole wait: for a 2 second clip, 1 + 1 seconds pass before the
    // flag is cleared.
    co_await seconds(waitTime * 0.5f);
    co_await seconds(waitTime * 0.5f);
    isreloading = false;
}

// --- Shells and muzzle flash -------------------------------------------------------------------

Routine GenericShooter2::flashthemuzzle() {
    if (muzzle) {
        // A random roll about the z axis makes successive flashes look different; the y angle is
        // either 0 or YCordToAdjust.
        muzzle->setLocalEulerAngles({0.0f, useReverseMuzzleLocation ? YCordToAdjust : 0.0f,
                                     random().range(0.0f, 360.0f)});
        muzzle->gameObject().setActive(true);
    }
    // The impact effect is optional: if the pool, the prefab or the spawn point is missing it is
    // skipped, and the flash still runs its 0.05 seconds.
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
    if (!t) co_return;
    // Remembered so that PlayShellDropSound can place its sound at the falling shell.
    lastShell_ = t;
    RigidBody* body = t->gameObject().getComponent<RigidBody>();
    if (body) {
        // A pooled shell may still carry the motion of its last use, which would add to the new
        // push.
        body->setVelocity(Vec3::zero());
        // These values serve normal speed without reversal. Slow motion triples them (90 to 270,
        // 70 to 210, 500 to 1500), while reversal flips the sign of the y parts; reversal in slow
        // motion has its own set, with an x force of 60.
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
    // Turns the shell by up to 90 degrees either way around the up axis, relative to the gun's own
    // rotation, so that shells do not all look alike.
    t->setLocalRotation(transform().localRotation() * Quat::angleAxis(random().range(-90.0f, 90.0f), Vec3::up()));
    if (body) body->setVelocity(Vec3::zero());  // the push added above still acts in the next step
    startRoutine(ReturnToPool(t, 0.65f));
}

// The pool is looked up again after the wait rather than kept from the spawn, so if none is found
// by then the return is skipped.
Routine GenericShooter2::ReturnToPool(Transform* t, float waitTime) {
    co_await seconds(waitTime);
    if (Pool* pool = pools().get(kShellPool)) pool->despawn(t);
}

Routine GenericShooter2::PlayShellDropSound() {
    // With a shellejectdelay of 0.1 the shell from this shot is already out when the sound is due,
    // and its 0.65 second life lasts until about 0.75. With a delay above 0.3, lastShell_ still
    // refers to an earlier shot or is null.
    co_await seconds(0.3f);
    if (shellsounds.empty() || !myAudioSource) co_return;
    const int pick = random().range(0, static_cast<int>(shellsounds.size()));
    AudioClip* drop = shellsounds[static_cast<std::size_t>(pick)];
    const float volume = random().range(0.1f, 0.25f);
    // Heard where the last shell is falling; before any is thrown (or once it is back in the
    // pool), from the ejection port.
    if (lastShell_ && lastShell_->gameObject().activeInHierarchy())
        myAudioSource->playOneShotAt(drop, volume, lastShell_->position(), 0.0);
    else
        myAudioSource->playOneShot(drop, volume);
}

// Hides the shell object for waitTime and then shows it again; without a clipShell it only waits.
Routine GenericShooter2::deactivateShell(float waitTime) {
    if (clipShell) clipShell->gameObject().setActive(false);
    co_await seconds(waitTime);
    if (clipShell) clipShell->gameObject().setActive(true);
}

}  // namespace rd
