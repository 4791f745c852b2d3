// Minigun2: the minigun weapon screen. While the finger is held the barrel cluster spins up
// towards 600 and a looping servo rises in pitch; shots come only once the spin reaches 500, one
// per fire clip. On release the barrels run down and the servo fades out. It reloads 0.3 s after
// running empty and when the phone is shaken, switches infinite ammunition and slow motion (0.4,
// fixed), throws pooled shells, flashes the muzzle, and goes back to the scene `previousScene`
// names.
#pragma once

#include <string>
#include <vector>

#include "platform/framework.h"
#include "weapons/core/WeaponFrame.h"

namespace rd {

class AudioSource;
class Animation;
class SegmentDisplay;
class TextLabel;
class Toggle;
struct AudioClip;
struct AnimationClip;

class Minigun2 : public Component {
public:
    static constexpr std::string_view kClassName = "Minigun2";
    static void describe(ClassBuilder<Minigun2>& c);

    /// Target spin while firing is wanted, and the spin at or above which the minigun fires.
    static constexpr float kFiringSpin = 600.0f;
    static constexpr float kFiringSpeed = 500.0f;
    /// Below this spin the servo is silent.
    static constexpr float kServoAudibleSpin = 0.35f;
    /// Servo pitch targets while firing is wanted and while it is not.
    static constexpr float kServoPitchFiring = 1.0f;
    static constexpr float kServoPitchIdle = 0.3f;

    // Authored (constructor defaults apply where the scene sets nothing); runtime state marked.
    float speed = 1.0f;                    // not read
    AudioSource* myAudioSource = nullptr;  // not read
    AudioSource* fireAudioSource = nullptr;
    AudioSource* servoAudioSource = nullptr;
    AudioClip* emptySound = nullptr;
    AudioClip* fireSound = nullptr;
    AudioClip* servosound = nullptr;
    AudioClip* reloadSound = nullptr;
    AudioClip* clickSound = nullptr;
    std::vector<AudioClip*> shellDropSounds;  // not read
    AudioClip* speedUp = nullptr;
    AudioClip* speedDown = nullptr;
    Transform* barrels = nullptr;
    /// Degrees about the barrels' own x, y and z axes per unit of spin and second.
    Vec3 barrelrotatedirection{};
    float barrelsrotatespeed = 0.0f;  // runtime: target spin
    float wantedspeed = 0.0f;         // runtime: current spin, following the target
    float wantedpitch = 0.0f;         // runtime: current servo pitch, following the target
    float pitchspeed = 0.0f;          // runtime: target servo pitch
    int ammoToReload = 20;            // not read
    AnimationClip* fireAnim = nullptr;
    float fireAnimSpeed = 1.1f;
    AnimationClip* reloadAnim = nullptr;
    int currentammo = 20;
    int clipSize = 20;
    Transform* muzzle = nullptr;
    Transform* muzzlesmoke = nullptr;         // not read
    float shotinterval = 0.2f;                // not read
    Vec3 wantedrotation{};                    // runtime, not read
    bool canfire = false;                     // runtime: the spin is fast enough to fire
    bool canfire2 = true;                     // runtime, not read
    bool isreloading = false;                 // runtime, not read
    Animation* myanimation = nullptr;         // runtime: the player on this object
    bool infiniteAmmo = false;                // runtime
    float ShakeDetectionThreshold = 0.0f;     // g
    float MinShakeInterval = 0.0f;            // seconds of real time
    float sqrShakeDetectionThreshold = 0.0f;  // runtime
    float timeSinceLastShake = 0.0f;          // runtime: real time of the last accepted shake
    bool slowMoActive = false;                // runtime
    float slowMoSpeed = 0.4f;                 // runtime: not authorable
    TextLabel* ammoCounttxt = nullptr;        // not read
    Template* shell = nullptr;
    Transform* shellPos = nullptr;
    float shellejectdelay = 0.0f;
    Transform* clipShell = nullptr;  // not read
    bool ejectsShells = false;       // not read: every shot ejects a shell
    Template* ImpactEffect = nullptr;
    Transform* newMuzzleTransform = nullptr;
    SegmentDisplay* segmentDisplay = nullptr;
    Toggle* infiniteAmmoBtn_v2 = nullptr;
    Toggle* slowMoBtn_v2 = nullptr;
    /// The scene the back key loads.
    std::string previousScene;
    GameObject* bannerBG = nullptr;

    void onCreate() override;
    void onStart() override;
    void onEnable() override;
    void onUpdate() override;
    void onLateUpdate() override;
    void onPause(bool paused) override;

    // Controls and other components.
    void SlowMoToggle();
    void ToggleInfiniteAmmo();
    void LoadMainMenu();
    void DoReload();

    // Timed routines (those in quotes in the interface are started by name).
    Routine Wait(float waitTime);
    Routine ReplenishAmmo(float waitTime);
    Routine DeactivateSlowMo(float waitTime);
    Routine reloadSlowMoException(float waitTime);

private:
    void Fire();
    /// Refusal sound only; nothing in the game calls it, authored data may.
    void WeaponIsEmpty();
    void SpinBarrels();
    void ShakeTest();
    void stopServo();
    /// The servo as loud as the barrels turn fast: it swells with the spin-up and dies away
    /// with the run-down instead of stopping at full level.
    void servoFollowsSpin();

    Routine flashthemuzzle();
    Routine ejectshell(float waitTime);
    Routine ReturnToPool(Transform* t, float waitTime);

    float servoVolume_ = 1.0f;  // the servo source's authored volume, taken before the first frame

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
