/*
 * Carries out the behaviour weapons share, acting on the weapon's own fields through the
 * references in f_ and on the engine through weapon_. Reload and slow motion are tied together by
 * slowMoActive and refillDue_: suspendSlowMo() lifts the slow time scale for the clip,
 * playReloadClip() marks the reload as running and endReload() closes it, while SlowMoToggle()
 * refuses taps in between. Both goBack() forms put time back to normal through leave() before they
 * load a scene; loadCategory() does not. A null audio source, toggle, display or animation player
 * just drops the step that needs it.
 */
#include "weapons/core/WeaponFrame.h"

#include <string>

#include "ads/AdController2.h"
#include "common/categories.h"
#include "common/time_scale.h"
#include "platform/animation.h"
#include "platform/audio.h"
#include "platform/display.h"
#include "platform/input.h"
#include "platform/scenes.h"
#include "platform/segment_display.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace rd {

namespace {
constexpr float kClickVolume = 0.7f;
}  // namespace

// --- Engine entry points --------------------------------------------------------------------

void WeaponFrame::onEnable() {
    if (AdController2* ads = AdController2::instance) {
        if (!ads->areAdsDisabled) ads->ShowBanner();
        if (ads->takingScreenshots && f_.bannerBG) f_.bannerBG->setActive(false);
    }
    // Outside the ads test, so the screen stays awake without an ad controller too.
    weapon_.display().setSleepTimeout(Display::kNeverSleep);
}

void WeaponFrame::onPause(bool paused) {
    if (paused) return;
    if (AdController2* ads = AdController2::instance; ads && ads->timer <= 0.0f)
        AppOpenAdManager::Instance()->ShowAdIfAvailable();
}

// --- Input gating ---------------------------------------------------------------------------

bool WeaponFrame::firstTouchOnControl() const {
    const Input& in = weapon_.input();
    // The count is tested first because touch(0) exists only when there is a touch; with none the
    // answer is false. Later fingers are not asked about.
    return in.touchCount() > 0 && weapon_.ui().isPointerOverControl(in.touch(0).fingerId);
}

bool WeaponFrame::controlSelected() const {
    return weapon_.ui().selected() != nullptr;
}

// --- Navigation -----------------------------------------------------------------------------

void WeaponFrame::playClick() {
    if (f_.fireAudioSource) f_.fireAudioSource->playOneShot(f_.clickSound, kClickVolume);
}

void WeaponFrame::leave() {
    restoreNormalTime(weapon_.time());
    if (AdController2* ads = AdController2::instance; ads && !ads->areAdsDisabled)
        ads->ShowInterstitial();
}

void WeaponFrame::goBack(int categoryNo) {
    leave();
    const auto target = categoryDestination(categoryNo);
    // A number without a destination ends here: time is back to normal and the interstitial was
    // handled, but there is no click and no scene change.
    if (!target) return;
    // The load takes effect at the end of the frame; a slow-motion restore due later in this
    // frame would otherwise carry slow motion into the next scene.
    weapon_.stopRoutines("DeactivateSlowMo");
    weapon_.stopRoutines("reloadSlowMoException");
    playClick();
    // A destination is given either by name or by build index; an empty name selects the index.
    if (target->name.empty())
        weapon_.scenes().load(target->buildIndex);
    else
        weapon_.scenes().load(target->name);
}

void WeaponFrame::goBack(std::string_view sceneName) {
    leave();
    weapon_.stopRoutines("DeactivateSlowMo");
    weapon_.stopRoutines("reloadSlowMoException");
    playClick();
    weapon_.scenes().load(sceneName);
}

void WeaponFrame::loadCategory(std::string_view listScene, AdsSwitch adsSwitch) {
    if (AdController2* ads = AdController2::instance;
        ads && (adsSwitch == AdsSwitch::Ignored || !ads->areAdsDisabled))
        ads->ShowInterstitial();
    playClick();
    weapon_.scenes().load(listScene);
}

void WeaponFrame::showCount(int count) {
    if (f_.segmentDisplay) f_.segmentDisplay->setText(std::to_string(count));
}

// --- Toggles --------------------------------------------------------------------------------

bool WeaponFrame::switchInfiniteAmmo(bool& infiniteAmmo, int& currentammo, int clipSize) {
    if (infiniteAmmo) {
        // Shots may have gone on lowering the count while ammunition was infinite, so finite mode
        // starts again from a full clip.
        currentammo = clipSize;
        if (f_.infiniteAmmoBtn_v2) f_.infiniteAmmoBtn_v2->setIsOn(false);
        infiniteAmmo = false;
    } else {
        if (f_.infiniteAmmoBtn_v2) f_.infiniteAmmoBtn_v2->setIsOn(true);
        infiniteAmmo = true;
        if (f_.segmentDisplay) f_.segmentDisplay->setText("--");
    }
    return infiniteAmmo;
}

void WeaponFrame::SlowMoToggle(float slowMoSpeed, SlowMoOff off) {
    AudioSource* source = f_.fireAudioSource;
    // During a reload "DeactivateSlowMo" may be pending with slowMoActive still true. Switching
    // off now would be undone when that routine brings the slow scale back.
    if (reloadRunning()) {
        if (source) source->playOneShot(f_.emptySound, 1.0f);
        // A tap flipped the control; slow motion did not change, so neither does the control.
        if (f_.slowMoBtn_v2) f_.slowMoBtn_v2->setIsOn(f_.slowMoActive);
        return;
    }
    Time& time = weapon_.time();
    if (!f_.slowMoActive) {
        if (source) {
            source->stop();  // cuts the current shot
            source->playOneShot(f_.speedDown, 1.0f);
        }
        if (f_.slowMoBtn_v2) f_.slowMoBtn_v2->setIsOn(true);
        f_.slowMoActive = true;
        applyTimeScale(time, slowMoSpeed);
        return;
    }
    // Both branches end alike, with the sound stopped, time scale 1, the normal fixed step and
    // pitch 1; only the order of the steps differs.
    if (off == SlowMoOff::SoundFirst) {
        if (source) source->stop();
        restoreNormalTime(time);
        if (source) source->setPitch(1.0f);
    } else {
        time.setTimeScale(1.0f);
        if (source) {
            source->stop();
            source->setPitch(1.0f);
        }
        // Must follow setTimeScale(1.0f): the product is then the normal step itself, where the
        // slow scale would shrink it.
        time.setFixedDeltaTime(kNormalFixedStep * time.timeScale());
    }
    if (source) source->playOneShot(f_.speedUp, 1.0f);
    if (f_.slowMoBtn_v2) f_.slowMoBtn_v2->setIsOn(false);
    f_.slowMoActive = false;
}

// --- Reload ---------------------------------------------------------------------------------

bool WeaponFrame::reloadRunning() const {
    return refillDue_ || (f_.myanimation && f_.myanimation->isPlaying(f_.reloadAnim));
}

float WeaponFrame::reloadClipLength() const {
    return f_.myanimation ? f_.myanimation->length(f_.reloadAnim) : 0.0f;
}

void WeaponFrame::playReloadClip() {
    // Set even without a player or clip, so each call needs a later endReload() or cancelReload();
    // until then reloadRunning() stays true and the slow-motion toggle is refused.
    refillDue_ = true;
    if (f_.myanimation && f_.reloadAnim) f_.myanimation->play(f_.reloadAnim->name);
}

void WeaponFrame::endReload() {
    if (f_.slowMoBtn_v2) f_.slowMoBtn_v2->setInteractable(true);
    refillDue_ = false;
}

void WeaponFrame::disableSlowMoToggle() {
    if (f_.slowMoBtn_v2) f_.slowMoBtn_v2->setInteractable(false);
}

void WeaponFrame::suspendSlowMo(float reloadLength) {
    // slowMoActive is left true throughout the suspension, since it records the player's choice
    // and not the present time scale.
    if (!f_.slowMoActive) return;
    weapon_.time().setTimeScale(1.0f);
    // Only the wait is passed on; the routine the weapon registers under this name adds its own
    // slow-motion speed.
    weapon_.startRoutine("DeactivateSlowMo", reloadLength);
}

Routine WeaponFrame::DeactivateSlowMo(float waitTime, float slowMoSpeed) {
    co_await realSeconds(waitTime);
    applyTimeScale(weapon_.time(), slowMoSpeed);
}

Routine WeaponFrame::reloadSlowMoException(float waitTime, float slowMoSpeed) {
    weapon_.time().setTimeScale(1.0f);
    // With a waitTime of 2 the slow scale returns after 1.5 seconds.
    co_await seconds(waitTime - 0.5f);
    weapon_.time().setTimeScale(slowMoSpeed);
}

// --- Shake test -----------------------------------------------------------------------------

bool WeaponFrame::shaken(float sqrThreshold, float minInterval, float& timeSinceLastShake) const {
    // Compared as squares, so a threshold of 4 asks for a magnitude of 2.
    if (weapon_.input().acceleration().sqrMagnitude() < sqrThreshold) return false;
    const float now = weapon_.time().realtimeSinceStartup();
    // timeSinceLastShake holds the moment of the last accepted shake, not an elapsed span. With
    // 10.0 stored and an interval of 0.5, a shake at 10.3 is refused and one at 10.5 counts.
    if (now < timeSinceLastShake + minInterval) return false;
    timeSinceLastShake = now;
    return true;
}

}  // namespace rd
