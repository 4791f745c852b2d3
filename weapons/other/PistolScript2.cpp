/*
 * Runs a semi-automatic pistol on top of the shared WeaponFrame. onUpdate() passes a press through
 * the control, reload and animation gates, then calls Fire() or, on an empty magazine,
 * WeaponIsEmpty(). Fire() starts the sound and the routines for flash, smoke and shells. A reload
 * goes from DoReload() through Wait(), which starts the clip, to ReplenishAmmo(), which fills the
 * magazine and ends the reload in the frame. The ammunition count, slideLock and the frame's
 * reload state are what these steps share, and onLateUpdate() settles the count and shows it.
 */
#include "weapons/other/PistolScript2.h"

#include <string>

#include "common/haptic_kinds.h"
#include "common/scene_catalogue.h"
#include "common/shell_pool.h"
#include "platform/animation.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/pool.h"
#include "platform/segment_display.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace rd {

namespace {
constexpr float kEmptyVolume = 0.7f;
constexpr float kReloadVolume = 0.7f;
constexpr float kFlashSeconds = 0.03f;
constexpr float kImpactEffectSeconds = 1.5f;
constexpr float kDoReloadDelay = 0.3f;
constexpr float kShellSeconds = 0.25f;
constexpr Vec3 kSlideTravel{0.0f, 0.0f, -0.04f};
constexpr std::size_t kMinExplosionClips = 4;
}  // namespace

// The routine and method names are also used as strings: Fire(), DoReload(), Wait() and
// WeaponIsEmpty() start work by them, and WeaponFrame starts "DeactivateSlowMo". Renaming an entry
// here means changing those calls as well.
void PistolScript2::describe(ClassBuilder<PistolScript2>& c) {
    c.field("fireAnim", &PistolScript2::fireAnim)
        .field("reloadAnim", &PistolScript2::reloadAnim)
        .field("fireAnimSpeed", &PistolScript2::fireAnimSpeed, FieldRange::atLeast(0).atMost(Animation::kMaxSpeed))
        .field("muzzlesmoke", &PistolScript2::muzzlesmoke)
        .field("fireAudioSource", &PistolScript2::fireAudioSource)
        .field("fireSound", &PistolScript2::fireSound)
        .field("reloadSound", &PistolScript2::reloadSound)
        .field("emptySound", &PistolScript2::emptySound)
        .field("clickSound", &PistolScript2::clickSound)
        .field("speedUp", &PistolScript2::speedUp)
        .field("speedDown", &PistolScript2::speedDown)
        .field("currentammo", &PistolScript2::currentammo, FieldRange::count())
        .field("clipSize", &PistolScript2::clipSize, FieldRange::count(1))
        .field("infiniteAmmoBtn_v2", &PistolScript2::infiniteAmmoBtn_v2)
        .field("slider", &PistolScript2::slider)
        .field("categoryNo", &PistolScript2::categoryNo)
        .field("slowMoBtn_v2", &PistolScript2::slowMoBtn_v2)
        .field("slowMoSpeed", &PistolScript2::slowMoSpeed, FieldRange::above(0).atMost(Time::kMaxTimeScale))
        .field("ammoCounttxt", &PistolScript2::ammoCounttxt)
        .field("shell", &PistolScript2::shell)
        .field("shellPos", &PistolScript2::shellPos)
        .field("shellejectdelay", &PistolScript2::shellejectdelay, FieldRange::atLeast(0))
        .field("clipShell", &PistolScript2::clipShell)
        .field("ejectsShells", &PistolScript2::ejectsShells)
        .field("muzzleFlash", &PistolScript2::muzzleFlash)
        .field("ImpactEffect", &PistolScript2::ImpactEffect)
        .field("newMuzzleTransform", &PistolScript2::newMuzzleTransform)
        .field("segmentDisplay", &PistolScript2::segmentDisplay)
        .field("playShellDropSound", &PistolScript2::playShellDropSound)
        .field("shellsounds", &PistolScript2::shellsounds)
        .field("emitSmoke", &PistolScript2::emitSmoke)
        .field("smokeAmount", &PistolScript2::smokeAmount, FieldRange::count())
        .field("playExplosionSounds", &PistolScript2::playExplosionSounds)
        .field("ExplosionSounds", &PistolScript2::ExplosionSounds)
        .field("canFireWhilePlayingFireAnim", &PistolScript2::canFireWhilePlayingFireAnim)
        .field("playBackgroundSound", &PistolScript2::playBackgroundSound)
        .field("backgroundAS", &PistolScript2::backgroundAS)
        .field("bannerBG", &PistolScript2::bannerBG)
        .method("DoReload", &PistolScript2::DoReload)
        .method("SlowMoToggle", &PistolScript2::SlowMoToggle)
        .method("ToggleInfiniteAmmo", &PistolScript2::ToggleInfiniteAmmo)
        .method("GoToPreviousScreen", &PistolScript2::GoToPreviousScreen)
        .method("LoadMainMenu", &PistolScript2::LoadMainMenu)
        .method("LoadCatLight", &PistolScript2::LoadCatLight)
        .method("LoadCatHeavy", &PistolScript2::LoadCatHeavy)
        .routine("AnimateGun", &PistolScript2::AnimateGun)
        .routine("Wait", &PistolScript2::Wait)
        .routine("ReplenishAmmo", &PistolScript2::ReplenishAmmo)
        .routine("DeactivateSlowMo", &PistolScript2::DeactivateSlowMo)
        .routine("PlayShellDropSound", &PistolScript2::PlayShellDropSound);
}

// --- Screen frame ------------------------------------------------------------------------------

void PistolScript2::onCreate() {
    if (playBackgroundSound && backgroundAS) {
        backgroundAS->setLoop(true);
        backgroundAS->play();
    }
    infiniteAmmo = false;
    myanimation = getComponent<Animation>();
    // The smoke is emitted from the particle system on the object of muzzlesmoke; without one
    // mySmoke is null and AnimateGun() skips it.
    mySmoke = muzzlesmoke ? muzzlesmoke->gameObject().getComponent<ParticleSystem>() : nullptr;
    timesPressed = 0;
    time().setTargetFrameRate(60);
}

void PistolScript2::onStart() {
    // The magazine size comes from clipSize, and an authored currentammo is replaced by it.
    currentammo = clipSize;
    if (myanimation) myanimation->stop();
    slideLock = false;
}

void PistolScript2::onEnable() { frame_.onEnable(); }

void PistolScript2::onUpdate() {
    // Tested ahead of the gates below, so going back works during a reload and with a control
    // selected.
    if (input().backReleased()) GoToPreviousScreen();

    // A finger on a control belongs to the control.
    if (frame_.firstTouchOnControl()) return;
    if (frame_.controlSelected()) return;
    // Semi-automatic: only the frame in which the finger goes down pulls the trigger.
    if (!input().pointerDown()) return;
    if (frame_.reloadRunning()) return;
    // Asks about whatever clip is playing, not the fire clip alone. With
    // canFireWhilePlayingFireAnim set, Fire() stops the running clip instead.
    if (!canFireWhilePlayingFireAnim && myanimation && myanimation->isPlaying()) return;

    if (infiniteAmmo || currentammo > 0) {
        Fire();
        ++timesPressed;
        --currentammo;  // also in infinite mode; the end of the frame bounds it
    } else {
        // Reached only with infinite ammunition off and nothing left in the magazine.
        WeaponIsEmpty();
    }
}

void PistolScript2::onLateUpdate() {
    // With a clip of 12 in infinite mode, the shot fired at 0 takes the count to -1 and it becomes
    // 12 here, so it never leaves the frame below zero.
    if (currentammo < 0) currentammo = clipSize;
    // Skipped in infinite mode, where writing the count would replace the "--" set by the toggle.
    if (!infiniteAmmo) frame_.showCount(currentammo);
}

void PistolScript2::onPause(bool paused) { frame_.onPause(paused); }

// The pistol alone gives a selection pulse before going back.
void PistolScript2::GoToPreviousScreen() {
    haptics().pulse(pulses::kNavigation);
    frame_.goBack(categoryNo);
}

// LoadMainMenu goes to the pistol list, not the main menu. It and the light-list shortcut ask
// for an interstitial even with ads disabled; only the heavy one consults the switch. None of
// them touches the time scale.
void PistolScript2::LoadMainMenu() {
    frame_.loadCategory(rd::scenes::kCategoryPistols, WeaponFrame::AdsSwitch::Ignored);
}

void PistolScript2::LoadCatLight() {
    frame_.loadCategory(rd::scenes::kCategoryLight, WeaponFrame::AdsSwitch::Ignored);
}

void PistolScript2::LoadCatHeavy() {
    frame_.loadCategory(rd::scenes::kCategoryHeavy, WeaponFrame::AdsSwitch::Consulted);
}

void PistolScript2::ToggleInfiniteAmmo() {
    frame_.playClick();
    // A false result means finite mode with the clip just refilled, so the count replaces the "--"
    // at once.
    if (!frame_.switchInfiniteAmmo(infiniteAmmo, currentammo, clipSize)) frame_.showCount(currentammo);
}

void PistolScript2::SlowMoToggle() { frame_.SlowMoToggle(slowMoSpeed); }

// --- Fire and reload ---------------------------------------------------------------------------

void PistolScript2::Fire() {
    // A new shot cuts the last one's clip short and starts it again.
    if (myanimation) myanimation->stop();
    if (fireAudioSource) {
        // The pistol drops further in slow motion than the rifle (0.8 against 0.9).
        const float base = slowMoActive ? (1.0f - slowMoSpeed) * 0.8f : 0.9f;
        // At normal speed the pitch falls between 0.91 and 1.09. In slow motion with slowMoSpeed
        // 0.25 the base is 0.75 * 0.8 = 0.6, giving 0.61 to 0.79.
        fireAudioSource->setPitch(base + random().range(0.01f, 0.19f));
        fireAudioSource->playOneShot(fireSound, 1.0f);
    }
    // Passed as a routine and not by name, like ejectshell() below, which is why neither is
    // registered in describe().
    if (playExplosionSounds) startRoutine(PlayExplosionSound());
    if (playShellDropSound) startRoutine("PlayShellDropSound");
    haptics().pulse(pulses::kShot);
    if (ejectsShells) startRoutine(ejectshell(shellejectdelay));
    startRoutine("AnimateGun");
}

void PistolScript2::WeaponIsEmpty() {
    if (fireAudioSource) fireAudioSource->playOneShot(emptySound, kEmptyVolume);
    // The lock lets the slide move back once per empty magazine, however many dry pulls follow.
    if (!slideLock) {
        slideLock = true;
        if (slider) {
            // The rest position has to be stored before the move, since releaseSlide() puts the
            // slide back exactly there.
            slideRest_ = slider->localPosition();
            slider->translateLocal(kSlideTravel);
        }
    }
    // Every dry pull asks again; DoReload refuses those that find the reload running.
    if (!frame_.reloadRunning()) callLater("DoReload", kDoReloadDelay);
}

void PistolScript2::DoReload() {
    if (frame_.reloadRunning()) return;
    // The reload counts as running only once Wait() reaches playReloadClip(), so a second request
    // can still pass the test above; Wait() tests again for that reason.
    startRoutine("Wait", 0.0f);
    // Stays off until ReplenishAmmo() calls endReload(), so the toggle is already dead in the gap
    // before the clip starts.
    frame_.disableSlowMoToggle();
}

// Our reload clips do not move the slide, so the pistol lets it go itself when the lock clears;
// otherwise every empty magazine would leave it another 0.04 further back.
void PistolScript2::releaseSlide() {
    if (slider && slideRest_) slider->setLocalPosition(*slideRest_);
    // Emptied so that a reload with rounds still in the magazine, where the slide never locked,
    // does not move it.
    slideRest_.reset();
}

Routine PistolScript2::Wait(float waitTime) {
    co_await seconds(waitTime);
    if (frame_.reloadRunning()) co_return;  // another request got there first
    slideLock = false;
    releaseSlide();
    const float length = frame_.reloadClipLength();
    // Comes before the sound on purpose: in slow motion it sets the time scale to 1, and the pitch
    // below is read from that scale. The other way round, the reload would sound at the slow
    // pitch.
    frame_.suspendSlowMo(length);
    if (fireAudioSource) {
        fireAudioSource->setPitch(time().timeScale());
        fireAudioSource->playOneShot(reloadSound, kReloadVolume);
    }
    frame_.playReloadClip();
    // The refill waits for the clip's own length, the same span given to suspendSlowMo(). Without
    // a clip the length is 0 and no clip time is waited for.
    startRoutine("ReplenishAmmo", length);
}

Routine PistolScript2::ReplenishAmmo(float waitTime) {
    // Real time, as in the frame's DeactivateSlowMo(), so the refill and the return of slow motion
    // come due after equal waits.
    co_await realSeconds(waitTime);
    currentammo = clipSize;
    frame_.endReload();
}

Routine PistolScript2::DeactivateSlowMo(float waitTime) {
    // The frame starts this by name with the wait alone; the weapon's slowMoSpeed is added here.
    return frame_.DeactivateSlowMo(waitTime, slowMoSpeed);
}

// --- Muzzle, sounds and shells -----------------------------------------------------------------

Routine PistolScript2::AnimateGun() {
    if (muzzleFlash) muzzleFlash->setActive(true);
    // A plain copy, not a pooled one: it goes by itself.
    if (ImpactEffect && newMuzzleTransform) {
        GameObject* effect =
            instantiate(*ImpactEffect, newMuzzleTransform->position(), newMuzzleTransform->rotation());
        destroy(effect, kImpactEffectSeconds);
    }
    if (myanimation && fireAnim) {
        // Set before every play, so a changed fireAnimSpeed takes effect with the next shot.
        myanimation->setSpeed(fireAnim->name, fireAnimSpeed);
        myanimation->play(fireAnim->name);
    }
    // Scaled time: at a time scale of 0.25 the flash stays lit for 0.12 real seconds instead of
    // 0.03.
    co_await seconds(kFlashSeconds);
    if (emitSmoke && mySmoke) mySmoke->emit(smokeAmount);
    if (muzzleFlash) muzzleFlash->setActive(false);
}

Routine PistolScript2::PlayExplosionSound() {
    // A list of fewer than four clips plays nothing at all, even with playExplosionSounds on.
    if (ExplosionSounds.size() < kMinExplosionClips) co_return;
    const int pick = random().range(0, static_cast<int>(ExplosionSounds.size()));
    // The sound follows the shot by 1.25 to 2 seconds of scaled time.
    co_await seconds(1.25f + random().range(0.0f, 0.75f));
    if (fireAudioSource)
        fireAudioSource->playOneShot(ExplosionSounds[static_cast<std::size_t>(pick)], random().range(0.8f, 0.95f));
}

Routine PistolScript2::PlayShellDropSound() {
    co_await seconds(0.3f);
    // Depends on playShellDropSound only, so the sound can play for a weapon that ejects no
    // shells.
    if (shellsounds.empty() || !fireAudioSource) co_return;
    const int pick = random().range(0, static_cast<int>(shellsounds.size()));
    fireAudioSource->playOneShot(shellsounds[static_cast<std::size_t>(pick)], random().range(0.1f, 0.25f));
}

Routine PistolScript2::ejectshell(float waitTime) {
    co_await seconds(waitTime);
    // Looked up after the delay, like the position of shellPos, so the shell leaves from where the
    // weapon is by then.
    Pool* pool = pools().get(kShellPool);
    if (!pool || !shell || !shellPos) co_return;
    Transform* t = pool->spawn(shell, shellPos->position(), shellPos->rotation());
    if (!t) co_return;
    RigidBody* body = t->gameObject().getComponent<RigidBody>();
    if (body) {
        // A shell from the pool may still carry the motion of its last use, which would add to the
        // new push.
        body->setVelocity(Vec3::zero());
        // The push lasts one fixed step, which slow motion shortens: hence the larger values.
        if (slowMoActive) {
            // Against the normal push this is 4.5 times as much along x, three times along y, and
            // three times the torque on each axis.
            body->addRelativeForce({270, 210, 0});
            body->addRelativeTorque({1500, 60, 2400});
        } else {
            body->addRelativeForce({60, 70, 0});
            body->addRelativeTorque({500, 20, 800});
        }
    }
    // Replaces the rotation given at spawn: the weapon's own, turned by up to 90 degrees either
    // way about the up axis, so shells do not all look alike.
    t->setLocalRotation(transform().localRotation() * Quat::angleAxis(random().range(-90.0f, 90.0f), Vec3::up()));
    if (body) body->setVelocity(Vec3::zero());  // the push added above still acts in the next step
    // Each spawned shell is handed back by its own routine, so quick shots can have several in the
    // air.
    startRoutine(ReturnToPool(t, kShellSeconds));
}

Routine PistolScript2::ReturnToPool(Transform* t, float waitTime) {
    co_await seconds(waitTime);
    // The pool is fetched again after the wait and not carried over from ejectshell(); if it is
    // gone, nothing is handed back.
    if (Pool* pool = pools().get(kShellPool)) pool->despawn(t);
}

}  // namespace rd
