/*
 * Turns held touches into rocket launches and reloads. Each frame onUpdate lets the UI and a
 * running reload veto the touch, then picks fire or reload by the count; fire sets off timed
 * routines for the flash, the distant blast and, in infinite mode, the rocket's return. The reload
 * spans several frames: reload starts it, setreload shows the rocket and refills, and frame_ holds
 * the under-way state that both fire and reload depend on. onstart returns the launcher to
 * readiness, restarting an interrupted reload.
 */
#include "weapons/other/RPG.h"

#include <string>

#include "common/haptic_kinds.h"
#include "platform/animation.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/particles.h"
#include "platform/segment_display.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace rd {

namespace {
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
    // The names given to routine() are the strings that reload and onstart use to start and stop
    // them, so a rename has to change both places.
    c.field("speed", &RPG::speed)
        .field("fireAudioSource", &RPG::fireAudioSource)
        .field("emptySound", &RPG::emptySound)
        .field("fireSound", &RPG::fireSound)
        .field("readySound", &RPG::readySound)
        .field("reloadSound", &RPG::reloadSound)
        .field("ExplosionSounds", &RPG::ExplosionSounds)
        .field("ammoToReload", &RPG::ammoToReload, FieldRange::count())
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
        .field("ammo", &RPG::ammo, FieldRange::count())
        .field("currentammo", &RPG::currentammo, FieldRange::count())
        .field("clipSize", &RPG::clipSize, FieldRange::count(1))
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
    // Overrides any authored currentammo: the screen opens with a full launcher.
    currentammo = clipSize;
    if (myanimation) myanimation->stop();
    onstart();
}

void RPG::onEnable() { frame_.onEnable(); }

void RPG::onUpdate() {
    // Going back does not end the frame's work; the touch tests below still run.
    if (input().backReleased()) GoToPreviousScreen();

    // A finger on a control, or a control holding the selection, belongs to the UI.
    if (frame_.firstTouchOnControl()) return;
    if (frame_.controlSelected()) return;
    if (!input().button("Fire1")) return;
    // Needed beside the clip test in fire: the reload clip can end before setreload has refilled
    // the launcher.
    if (frame_.reloadRunning()) return;

    // An empty launcher reloads at the touch instead of clicking dry.
    if (infiniteAmmo || currentammo > 0) fire();
    else reload();
}

void RPG::onLateUpdate() {
    // In infinite mode the read-out is not rewritten here, so the count that fire keeps lowering
    // does not show.
    if (!infiniteAmmo) frame_.showCount(currentammo);
}

void RPG::onPause(bool paused) { frame_.onPause(paused); }

void RPG::GoToPreviousScreen() { frame_.goBack(categoryNo); }

void RPG::ToggleInfiniteAmmo() {
    frame_.playClick();
    if (!frame_.switchInfiniteAmmo(infiniteAmmo, currentammo, clipSize)) frame_.showCount(currentammo);
}

void RPG::SlowMoToggle() { frame_.SlowMoToggle(slowMoSpeed); }

// The launcher's own version breaks slow motion once more as it starts.
Routine RPG::DeactivateSlowMo(float waitTime) {
    // Not a coroutine itself: the time scale is set during the call, before the frame's routine is
    // even created.
    time().setTimeScale(1.0f);
    return frame_.DeactivateSlowMo(waitTime, slowMoSpeed);
}

// --- Fire and reload ---------------------------------------------------------------------------

void RPG::doNormal() { onstart(); }

void RPG::onstart() {
    if (fireAudioSource) fireAudioSource->stop();
    // Has to come before reload below, which refuses while any clip plays.
    if (myanimation) myanimation->stop();
    if (isreloading) {
        // Stopping every clip cut a running reload short: it starts over, its refill and its
        // slow-motion restore with it, instead of being refused as still under way.
        if (frame_.reloadRunning()) {
            // Both the routines and the frame's mark must go: a surviving setreload would refill
            // early, and without cancelReload the call to reload below would be refused.
            stopRoutines("setreload");
            stopRoutines("DeactivateSlowMo");
            frame_.cancelReload();
        }
        reload();
        return;
    }
    if (rocket) rocket->gameObject().setActive(true);
    canfire = true;
}

// False when the object has no animation player, so a missing one blocks neither firing nor
// reloading.
bool RPG::anyClipPlaying() const { return myanimation && myanimation->isPlaying(); }

void RPG::emitSmoke(int count) {
    if (!muzzlesmoke) return;
    if (auto* smoke = muzzlesmoke->gameObject().getComponent<ParticleSystem>()) smoke->emit(count);
}

void RPG::fire() {
    // The fire clip paces the launcher: the next rocket waits for it to end.
    if (anyClipPlaying() || !canfire) return;
    // Outside infinite mode the rocket stays hidden until setreload or onstart shows it again.
    if (rocket) rocket->gameObject().setActive(false);
    // The copy's flight (its authored start velocity) and explosion are the template's own.
    if (projectile && projectilePos) instantiate(*projectile, projectilePos->position(), projectilePos->rotation());
    emitSmoke(kLaunchSmoke);
    if (fireAudioSource) fireAudioSource->setClip(fireSound);
    startRoutine(PlayExplosionSound());
    if (fireAudioSource) {
        // Slow motion narrows the pitch variation: a random value of 0.5 gives 0.95 at normal
        // speed but 0.905 in slow motion.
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
        // A second gate besides the fire clip: if that clip ends after 0.5 s, the next shot still
        // waits until 0.75 s, when the rocket is back.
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
        // A random roll about the z axis, set before the flash is shown, so that successive shots
        // look different.
        muzzle->setLocalEulerAngles({0.0f, 0.0f, random().range(0.0f, 360.0f)});
        muzzle->gameObject().setActive(true);
    }
    co_await seconds(kMuzzleFlashTime);
    if (muzzle) muzzle->gameObject().setActive(false);
}

Routine RPG::PlayExplosionSound() {
    if (ExplosionSounds.size() < kMinExplosionSounds) co_return;
    // Picked before the wait but looked up after it, so the list must not shrink in between. The
    // blast follows the shot by 1.25 to 2 s.
    const int pick = random().range(0, static_cast<int>(ExplosionSounds.size()));
    co_await seconds(1.25f + random().range(0.0f, 0.75f));
    if (fireAudioSource)
        fireAudioSource->playOneShot(ExplosionSounds[static_cast<std::size_t>(pick)], random().range(0.65f, 0.8f));
}

void RPG::reload() {
    // Under way until the refill, also in the frame in which the clip has just ended.
    if (anyClipPlaying() || !canreload || frame_.reloadRunning()) return;
    // Stays set after the refill, so it only tells onstart that a reload has been started; ask
    // frame_.reloadRunning() whether one is under way.
    isreloading = true;
    frame_.disableSlowMoToggle();
    // One length drives both the slow-motion break and the refill, which keeps them in step.
    const float length = frame_.reloadClipLength();
    frame_.suspendSlowMo(length);
    startRoutine("setreload", length);
    if (fireAudioSource) {
        // Read after suspendSlowMo, so the pitch matches whatever time scale that call leaves.
        fireAudioSource->setPitch(time().timeScale());
        fireAudioSource->playOneShot(reloadSound, kReloadVolume);
    }
    frame_.playReloadClip();
}

Routine RPG::setreload(float waitTime) {
    // The two waits add up to the whole clip: for 2 s, the rocket shows at 0.4 s and the refill
    // comes at 2 s.
    co_await seconds(waitTime * kRocketBackShare);
    if (rocket) rocket->gameObject().setActive(true);
    co_await seconds(waitTime * (1.0f - kRocketBackShare));
    // No wait separates the refill from endReload, so onUpdate cannot find the reload over and the
    // launcher still empty.
    currentammo = clipSize;
    frame_.endReload();
}

}  // namespace rd
