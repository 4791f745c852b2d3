#include "weapons/core/Minigun2.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/haptic_kinds.h"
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

namespace {
constexpr float kReloadVolume = 0.7f;
constexpr float kEmptyVolume = 0.7f;
constexpr float kDoReloadDelay = 0.3f;  // scaled seconds from the last shot to the reload
constexpr int kTargetFps = 60;
}  // namespace

void Minigun2::describe(ClassBuilder<Minigun2>& c) {
    c.field("speed", &Minigun2::speed)
        .field("myAudioSource", &Minigun2::myAudioSource)
        .field("fireAudioSource", &Minigun2::fireAudioSource)
        .field("servoAudioSource", &Minigun2::servoAudioSource)
        .field("emptySound", &Minigun2::emptySound)
        .field("fireSound", &Minigun2::fireSound)
        .field("servosound", &Minigun2::servosound)
        .field("reloadSound", &Minigun2::reloadSound)
        .field("clickSound", &Minigun2::clickSound)
        .field("shellDropSounds", &Minigun2::shellDropSounds)
        .field("speedUp", &Minigun2::speedUp)
        .field("speedDown", &Minigun2::speedDown)
        .field("barrels", &Minigun2::barrels)
        .field("barrelrotatedirection", &Minigun2::barrelrotatedirection)
        .field("ammoToReload", &Minigun2::ammoToReload, FieldRange::count())
        .field("fireAnim", &Minigun2::fireAnim)
        .field("fireAnimSpeed", &Minigun2::fireAnimSpeed, FieldRange::atLeast(0).atMost(Animation::kMaxSpeed))
        .field("reloadAnim", &Minigun2::reloadAnim)
        .field("currentammo", &Minigun2::currentammo, FieldRange::count())
        .field("clipSize", &Minigun2::clipSize, FieldRange::count(1))
        .field("muzzle", &Minigun2::muzzle)
        .field("muzzlesmoke", &Minigun2::muzzlesmoke)
        .field("shotinterval", &Minigun2::shotinterval)
        .field("ShakeDetectionThreshold", &Minigun2::ShakeDetectionThreshold, FieldRange::atLeast(0))
        .field("MinShakeInterval", &Minigun2::MinShakeInterval, FieldRange::atLeast(0))
        .field("ammoCounttxt", &Minigun2::ammoCounttxt)
        .field("shell", &Minigun2::shell)
        .field("shellPos", &Minigun2::shellPos)
        .field("shellejectdelay", &Minigun2::shellejectdelay, FieldRange::atLeast(0))
        .field("clipShell", &Minigun2::clipShell)
        .field("ejectsShells", &Minigun2::ejectsShells)
        .field("ImpactEffect", &Minigun2::ImpactEffect)
        .field("newMuzzleTransform", &Minigun2::newMuzzleTransform)
        .field("segmentDisplay", &Minigun2::segmentDisplay)
        .field("infiniteAmmoBtn_v2", &Minigun2::infiniteAmmoBtn_v2)
        .field("slowMoBtn_v2", &Minigun2::slowMoBtn_v2)
        .field("previousScene", &Minigun2::previousScene)
        .field("bannerBG", &Minigun2::bannerBG)
        .method("SlowMoToggle", &Minigun2::SlowMoToggle)
        .method("ToggleInfiniteAmmo", &Minigun2::ToggleInfiniteAmmo)
        .method("LoadMainMenu", &Minigun2::LoadMainMenu)
        .method("DoReload", &Minigun2::DoReload)
        .method("WeaponIsEmpty", &Minigun2::WeaponIsEmpty)
        .routine("Wait", &Minigun2::Wait)
        .routine("ReplenishAmmo", &Minigun2::ReplenishAmmo)
        .routine("DeactivateSlowMo", &Minigun2::DeactivateSlowMo)
        .routine("reloadSlowMoException", &Minigun2::reloadSlowMoException);
}

// --- Screen frame ------------------------------------------------------------------------------

void Minigun2::onCreate() {
    infiniteAmmo = false;
    myanimation = getComponent<Animation>();
    time().setTargetFrameRate(kTargetFps);
}

void Minigun2::onStart() {
    currentammo = clipSize;
    if (myanimation) myanimation->stop();
    sqrShakeDetectionThreshold = ShakeDetectionThreshold * ShakeDetectionThreshold;
    if (servoAudioSource) servoVolume_ = servoAudioSource->volume;
}

void Minigun2::onEnable() { frame_.onEnable(); }

void Minigun2::onUpdate() {
    if (input().backReleased()) LoadMainMenu();
    wantedrotation = {-9.0f, 0.0f, 0.0f};

    // No test of the first touch. A control that holds the selection keeps the barrels where
    // they are; shaking still counts.
    if (!frame_.controlSelected()) {
        // The reload freezes the spin where it is, shake test included.
        if (frame_.reloadRunning()) return;
        SpinBarrels();
    }
    ShakeTest();
}

// A count at or below zero reads "0".
void Minigun2::onLateUpdate() {
    if (!infiniteAmmo) frame_.showCount(std::max(currentammo, 0));
}

void Minigun2::onPause(bool paused) { frame_.onPause(paused); }

void Minigun2::servoFollowsSpin() {
    if (!servoAudioSource) return;
    servoAudioSource->setVolume(servoVolume_ *
                                std::sqrt(std::clamp(wantedspeed / kFiringSpin, 0.0f, 1.0f)));
}

void Minigun2::stopServo() {
    if (servoAudioSource) servoAudioSource->stop();
}

// Back by the authored scene name, not by a category number; the servo goes quiet first.
void Minigun2::LoadMainMenu() {
    stopServo();
    frame_.goBack(previousScene);
}

void Minigun2::ToggleInfiniteAmmo() {
    frame_.playClick();
    stopServo();
    if (!frame_.switchInfiniteAmmo(infiniteAmmo, currentammo, clipSize))
        frame_.showCount(std::max(currentammo, 0));
}

void Minigun2::SlowMoToggle() {
    // Even a refused tap silences the servo; the next spinning frame starts it again.
    stopServo();
    // slowMoSpeed is the fixed 0.4; switching off restores the time scale before the sound.
    frame_.SlowMoToggle(slowMoSpeed, WeaponFrame::SlowMoOff::TimeScaleFirst);
}

// --- Spin and fire -----------------------------------------------------------------------------

void Minigun2::SpinBarrels() {
    const float dt = time().deltaTime();

    // Spin and pitch ease towards the targets chosen last frame, so input acts a frame late.
    const float k = std::clamp(2.0f * dt, 0.0f, 1.0f);
    wantedspeed += (barrelsrotatespeed - wantedspeed) * k;
    wantedpitch += (pitchspeed - wantedpitch) * k;
    if (servoAudioSource) servoAudioSource->setPitch(wantedpitch);
    servoFollowsSpin();

    if (barrels) {
        const Vec3 turn = barrelrotatedirection * (dt * wantedspeed);
        barrels->setLocalRotation(barrels->localRotation() * Quat::euler(turn));
    }

    const bool wanted = input().button("Fire1");
    barrelsrotatespeed = wanted ? kFiringSpin : 0.0f;
    pitchspeed = wanted ? kServoPitchFiring : kServoPitchIdle;

    if (wantedspeed >= kServoAudibleSpin) {
        if (servoAudioSource && !servoAudioSource->isPlaying()) {
            servoAudioSource->setClip(servosound);
            servoAudioSource->setLoop(true);
            servoAudioSource->play();
        }
        canfire = wantedspeed >= kFiringSpeed;
    } else if (servoAudioSource && servoAudioSource->isPlaying()) {
        // Only a sounding servo is stopped: at rest this runs every frame.
        servoAudioSource->stop();
    }

    if (canfire && (infiniteAmmo || currentammo > 0)) Fire();
}

void Minigun2::Fire() {
    // Any clip playing (the last shot's fire clip among them) holds the next shot back.
    if (myanimation && myanimation->isPlaying()) return;
    startRoutine(flashthemuzzle());
    if (fireAudioSource) {
        fireAudioSource->setClip(fireSound);
        const float spread = slowMoActive ? 0.01f : 0.1f;
        fireAudioSource->setPitch(0.9f + random().value() * spread);
        // Restarted, not layered: each shot cuts the one before.
        fireAudioSource->play();
    }
    haptics().pulse(pulses::kShot);
    if (myanimation && fireAnim) {
        myanimation->setSpeed(fireAnim->name, fireAnimSpeed);
        myanimation->play(fireAnim->name);
    }
    --currentammo;  // also in infinite mode, where it may go below zero
    startRoutine(ejectshell(shellejectdelay));
    // No pending flag is needed: with the belt empty no further shot reaches here.
    if (currentammo <= 0 && !infiniteAmmo) callLater("DoReload", kDoReloadDelay);
}

void Minigun2::WeaponIsEmpty() {
    if (fireAudioSource) fireAudioSource->playOneShot(emptySound, kEmptyVolume);
}

// --- Reload ------------------------------------------------------------------------------------

void Minigun2::DoReload() {
    startRoutine("Wait", 0.0f);
    frame_.disableSlowMoToggle();
}

Routine Minigun2::Wait(float waitTime) {
    co_await seconds(waitTime);
    if (frame_.reloadRunning()) co_return;  // the running reload will finish the job
    stopServo();
    const float length = frame_.reloadClipLength();
    frame_.suspendSlowMo(length);
    if (fireAudioSource) {
        fireAudioSource->setPitch(time().timeScale());
        fireAudioSource->playOneShot(reloadSound, kReloadVolume);
    }
    frame_.playReloadClip();
    startRoutine("ReplenishAmmo", length);
}

Routine Minigun2::ReplenishAmmo(float waitTime) {
    co_await realSeconds(waitTime);
    currentammo = clipSize;
    frame_.endReload();
}

Routine Minigun2::DeactivateSlowMo(float waitTime) {
    return frame_.DeactivateSlowMo(waitTime, slowMoSpeed);
}

Routine Minigun2::reloadSlowMoException(float waitTime) {
    return frame_.reloadSlowMoException(waitTime, slowMoSpeed);
}

void Minigun2::ShakeTest() {
    if (frame_.shaken(sqrShakeDetectionThreshold, MinShakeInterval, timeSinceLastShake)) DoReload();
}

// --- Shells and muzzle flash -------------------------------------------------------------------

Routine Minigun2::flashthemuzzle() {
    if (muzzle) {
        muzzle->setLocalEulerAngles({0.0f, 0.0f, random().range(0.0f, 360.0f)});
        muzzle->gameObject().setActive(true);
    }
    if (Pool* pool = pools().get(kShellPool); pool && ImpactEffect && newMuzzleTransform) {
        Transform* effect = pool->spawn(ImpactEffect, newMuzzleTransform->position(),
                                        newMuzzleTransform->rotation());
        startRoutine(ReturnToPool(effect, 1.5f));
    }
    co_await seconds(0.05f);
    if (muzzle) muzzle->gameObject().setActive(false);
}

Routine Minigun2::ejectshell(float waitTime) {
    co_await seconds(waitTime);
    Pool* pool = pools().get(kShellPool);
    if (!pool || !shell || !shellPos) co_return;
    Transform* t = pool->spawn(shell, shellPos->position(), shellPos->rotation());
    if (!t) co_return;
    RigidBody* body = t->gameObject().getComponent<RigidBody>();
    if (body) body->setVelocity(Vec3::zero());
    co_await nextFrame();
    if (body) {
        body->addRelativeForce(slowMoActive ? Vec3{270, 210, 0} : Vec3{60, 70, 0});
        body->addRelativeTorque(slowMoActive ? Vec3{1500, 60, 2400} : Vec3{500, 20, 800});
    }
    t->setLocalRotation(transform().localRotation() *
                        Quat::angleAxis(random().range(-90.0f, 90.0f), Vec3::up()));
    if (body) body->setVelocity(Vec3::zero());  // the push added above still acts in the next step
    startRoutine(ReturnToPool(t, 0.25f));
}

Routine Minigun2::ReturnToPool(Transform* t, float waitTime) {
    co_await seconds(waitTime);
    if (Pool* pool = pools().get(kShellPool)) pool->despawn(t);
}

}  // namespace rd
