// flamethrower: the flamethrower screen. Burns continuously while the finger is held: flame
// particles, a looping roar, the muzzle glow and a haptic pulse every frame, with the fuel
// falling 5 units per second of scaled time. Releasing puts the flames out and shows the pilot
// flame again. An empty tank reloads by itself and a reload fills it to 99. Around firing it
// composes the weapon screen frame (WeaponFrame): banner, back navigation, input gating and the
// slow-motion toggle, which it keeps through a reload. Its infinite-fuel toggle (sprite digits
// on a label) and its fuel read-out are its own.
#pragma once

#include <vector>

#include "platform/framework.h"
#include "weapons/core/WeaponFrame.h"

namespace rd {

class AudioSource;
class Animation;
class ParticleSystem;
class SegmentDisplay;
class TextLabel;
class Toggle;
struct AudioClip;
struct AnimationClip;

class flamethrower : public Component {
public:
    static constexpr std::string_view kClassName = "flamethrower";
    static void describe(ClassBuilder<flamethrower>& c);

    /// A curve of (time, value) keys.
    struct AnimationCurve {
        struct Key {
            float time = 0.0f;
            float value = 0.0f;
        };
        std::vector<Key> keys;
    };

    // Authored (constructor defaults apply where the scene sets nothing); runtime state marked.
    float speed = 2.0f;  // not read
    AudioSource* myAudioSource = nullptr;
    AudioSource* fireAudioSource = nullptr;
    AudioClip* emptySound = nullptr;
    AudioClip* fireSound = nullptr;
    /// Root of the flame particle systems whose emission is switched on and off.
    Transform* flames = nullptr;
    ParticleSystem* newFlames = nullptr;
    AudioClip* readySound = nullptr;  // not read
    AudioClip* reloadSound = nullptr;
    int ammoToReload = 200;  // not read
    float ammo = 200.0f;     // not read
    /// Fuel left; the authored amount is also the tank size.
    float currentammo = 40.0f;
    /// Tank size: replaced on creation by the authored fuel, rounded half to even.
    int clipSize = 40;
    AnimationClip* fireAnim = nullptr;
    float fireAnimSpeed = 1.1f;
    AnimationClip* reloadAnim = nullptr;
    /// While this clip plays the flamethrower does not burn.
    AnimationClip* readyAnim = nullptr;
    Transform* muzzlesmoke = nullptr;  // not read
    AudioClip* clickSound = nullptr;
    /// Written only by the infinite-ammunition toggle.
    TextLabel* ammoCounttxt = nullptr;
    int categoryNo = 0;
    GameObject* ignitionFlame = nullptr;
    bool infiniteAmmo = false;  // runtime
    AudioClip* speedUp = nullptr;
    AudioClip* speedDown = nullptr;
    bool slowMoActive = false;  // runtime
    float slowMoSpeed = 0.2f;
    bool canfire = true;       // runtime, never cleared
    bool canreload = true;     // runtime, never cleared
    bool retract = false;      // runtime, not read
    bool isreloading = false;  // runtime: a reload runs
    bool isShooting = false;   // runtime: the flames burn
    AnimationCurve curve;      // runtime, not read
    Animation* myanimation = nullptr;  // runtime: the player on this object
    GameObject* muzzleFlash = nullptr;
    SegmentDisplay* segmentDisplay = nullptr;
    Toggle* infiniteAmmoBtn_v2 = nullptr;
    Toggle* slowMoBtn_v2 = nullptr;
    GameObject* bannerBG = nullptr;

    void onCreate() override;
    void onStart() override;
    void onEnable() override;
    void onUpdate() override;
    void onLateUpdate() override;
    void onPause(bool paused) override;

    // Controls and other components.
    /// Puts the flames out, then refills the tank unless a reload already runs.
    void reload();
    void SlowMoToggle();
    void ToggleInfiniteAmmo();
    void GoToPreviousScreen();
    void onstart();
    void doNormal();

    // Timed routines.
    Routine setreload(float waitTime);

private:
    void burn();
    void idle();
    void stopFiring();
    void setFlameRate(float perSecond);
    void stopFireSound();
    void freezeFireClip();
    bool clipPlaying(const AnimationClip* clip) const;
    // The particle systems below `flames`, looked up once rather than every burning frame.
    Transform* flameRoot_ = nullptr;
    std::vector<ParticleSystem*> flameSystems_;
    Routine keepMuzzleFlashOn();

    bool glowRunning_ = false;
    // The last update burned: the pilot flame is hidden and the flames may still be lit.
    bool burning_ = false;

    // Declared after the fields it is bound to.
    WeaponFrame frame_{*this,
                       {.fireAudioSource = fireAudioSource,
                        .clickSound = clickSound,
                        .emptySound = emptySound,
                        .speedUp = speedUp,
                        .speedDown = speedDown,
                        .infiniteAmmoBtn_v2 = infiniteAmmoBtn_v2,
                        .slowMoBtn_v2 = slowMoBtn_v2,
                        .segmentDisplay = segmentDisplay,
                        .myanimation = myanimation,
                        .reloadAnim = reloadAnim,
                        .bannerBG = bannerBG,
                        .slowMoActive = slowMoActive}};
};

}  // namespace rd
