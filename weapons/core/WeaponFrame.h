// WeaponFrame: the screen frame that every weapon component shares, held by each weapon as a
// member (there is no weapon base class). It carries what the weapons do alike: the banner when
// the screen is enabled, the app-open ad on resume, the input gating by on-screen controls,
// back navigation and the category shortcuts, the infinite-ammunition and slow-motion toggles
// with the time-scale rule, slow motion suspended across a reload, the shake test, and the span
// of a reload from its clip to its refill. What differs between the weapons is chosen at their
// call sites: the slow-motion speed, the order of switching slow motion off, whether a shortcut
// consults the ads switch, a pulse or a servo before leaving, the read-out after the toggle.
//
// The frame works on the weapon's own fields, bound by reference when the weapon is built, so
// the fields keep their names and stay authorable on the weapon. Timed routines it starts are
// owned by the weapon; those started by name ("DeactivateSlowMo") must be registered on it.
#pragma once

#include <string_view>

#include "platform/framework.h"

namespace rd {

class Animation;
class AudioSource;
class SegmentDisplay;
class Toggle;
struct AnimationClip;
struct AudioClip;

class WeaponFrame {
public:
    /// The weapon's fields that the frame reads and writes.
    struct Fields {
        AudioSource*& fireAudioSource;
        AudioClip*& clickSound;
        AudioClip*& emptySound;
        AudioClip*& speedUp;
        AudioClip*& speedDown;
        Toggle*& infiniteAmmoBtn_v2;
        Toggle*& slowMoBtn_v2;
        SegmentDisplay*& segmentDisplay;
        Animation*& myanimation;
        AnimationClip*& reloadAnim;
        GameObject*& bannerBG;
        bool& slowMoActive;
    };

    WeaponFrame(Component& weapon, Fields fields) : weapon_(weapon), f_(fields) {}
    WeaponFrame(const WeaponFrame&) = delete;
    WeaponFrame& operator=(const WeaponFrame&) = delete;

    // --- Engine entry points ----------------------------------------------------------------

    /// Each time the weapon is enabled: the banner (unless ads are disabled), the backdrop
    /// hidden while screenshots are taken, and a screen that never sleeps.
    void onEnable();
    /// On resume, with the ad pacing timer run out: the app-open ad. Pausing does nothing.
    void onPause(bool paused);

    // --- Input gating -----------------------------------------------------------------------

    /// The first touch of this frame rests on a control that takes pointer input.
    bool firstTouchOnControl() const;
    /// An on-screen control holds the UI selection.
    bool controlSelected() const;

    // --- Navigation ---------------------------------------------------------------------------

    /// The control click: `clickSound` on `fireAudioSource` at volume 0.7.
    void playClick();
    /// Back navigation: time scale 1 and the normal fixed step, the interstitial (unless ads are
    /// disabled), then, when `categoryNo` names a destination, the click and its scene.
    void goBack(int categoryNo);
    /// The same, to a scene given by name (the minigun's `previousScene`).
    void goBack(std::string_view sceneName);

    /// Whether a category shortcut's interstitial consults the controller's `areAdsDisabled`.
    enum class AdsSwitch { Ignored, Consulted };
    /// A category shortcut: the interstitial, the click and the list scene `listScene`. The time
    /// scale stays as it is.
    void loadCategory(std::string_view listScene, AdsSwitch ads);

    /// The ammunition read-out: `count` in decimal digits on the segment display.
    void showCount(int count);

    // --- Toggles ------------------------------------------------------------------------------

    /// Flips infinite ammunition (the caller plays the click first). Switching on shows "--";
    /// switching off refills the clip. Returns whether it is on now: when off, the caller shows
    /// its count at once (the read-out rule is the weapon's).
    bool switchInfiniteAmmo(bool& infiniteAmmo, int& currentammo, int clipSize);

    /// The order of the steps that switch slow motion off.
    enum class SlowMoOff {
        SoundFirst,      // stop the fire sound, time scale 1 with the normal step, pitch 1
        TimeScaleFirst,  // time scale 1, stop the fire sound, pitch 1, then the normal step
    };
    /// The slow-motion toggle: refused with `emptySound` during a reload; otherwise slow
    /// motion at `slowMoSpeed` on, or off again.
    void SlowMoToggle(float slowMoSpeed, SlowMoOff off = SlowMoOff::SoundFirst);

    // --- Reload -------------------------------------------------------------------------------

    /// A reload is under way: from `playReloadClip()` until `endReload()`, and whenever the
    /// reload clip plays. The animation player lets the clip go at the start of the frame in
    /// which it ends, before the weapon's update, while the refill comes due after that update;
    /// asking the player alone would leave a frame in which the weapon is neither reloading nor
    /// refilled.
    bool reloadRunning() const;
    /// The reload clip's length in seconds; 0 without a clip or a player.
    float reloadClipLength() const;
    /// The reload clip starts and the reload is under way until `endReload()`.
    void playReloadClip();
    /// The refill has landed: the slow-motion toggle responds again and the reload is over.
    void endReload();
    /// A reload that was cut short (its clip stopped, its refill abandoned) is over.
    void cancelReload() { refillDue_ = false; }
    /// From the reload request on, the slow-motion toggle ignores taps.
    void disableSlowMoToggle();
    /// At the start of the reload clip, if slow motion is on: time scale 1 (the fixed step stays
    /// at its slow value) and "DeactivateSlowMo" started by name for `reloadLength`.
    void suspendSlowMo(float reloadLength);
    /// The body of "DeactivateSlowMo": after `waitTime` seconds of real time, slow motion at
    /// `slowMoSpeed` again.
    Routine DeactivateSlowMo(float waitTime, float slowMoSpeed);
    /// The body of "reloadSlowMoException": time scale 1, and `slowMoSpeed` again after
    /// `waitTime` minus 0.5 seconds of scaled time. The fixed step and `slowMoActive` stay.
    Routine reloadSlowMoException(float waitTime, float slowMoSpeed);

    // --- Shake test ---------------------------------------------------------------------------

    /// Whether this frame's acceleration counts as a shake: its squared magnitude at or above
    /// `sqrThreshold`, at least `minInterval` seconds of real time after the last accepted one.
    /// An accepted shake moves `timeSinceLastShake` to now.
    bool shaken(float sqrThreshold, float minInterval, float& timeSinceLastShake) const;

private:
    void leave();

    Component& weapon_;
    Fields f_;
    bool refillDue_ = false;
};

}  // namespace rd
