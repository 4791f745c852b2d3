// GenericShooter2: the rifle-type weapon screen. Fires while the finger is held, counts down on
// the segment display, reloads 0.3 s after running empty and when the phone is shaken, switches
// infinite ammunition and slow motion, throws pooled shells, flashes the muzzle, and goes back to
// the scene its category number names.
#pragma once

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

class GenericShooter2 : public Component {
public:
    static constexpr std::string_view kClassName = "GenericShooter2";
    static void describe(ClassBuilder<GenericShooter2>& c);

    // Authored (constructor defaults apply where the scene sets nothing); runtime state marked.
    AudioSource* myAudioSource = nullptr;
    AudioSource* fireAudioSource = nullptr;
    AudioClip* emptySound = nullptr;
    AudioClip* fireSound = nullptr;
    AudioClip* clickSound = nullptr;
    AudioClip* reloadSound = nullptr;
    AudioClip* speedUp = nullptr;
    AudioClip* speedDown = nullptr;
    bool playShellDropSound = false;
    std::vector<AudioClip*> shellsounds;
    float recoil = 0.0f;  // runtime, not read
    AnimationClip* fireAnim = nullptr;
    float fireAnimSpeed = 1.1f;
    AnimationClip* reloadAnim = nullptr;
    AnimationClip* readyAnim = nullptr;
    int currentammo = 20;
    int clipSize = 20;
    Transform* muzzle = nullptr;
    Transform* muzzlesmoke = nullptr;
    bool canfire = true;        // runtime, not read
    bool canreload = true;      // runtime
    bool isreloading = false;   // runtime: a reload is pending or running
    Animation* myanimation = nullptr;  // runtime: the player on this object
    bool infiniteAmmo = false;
    float ShakeDetectionThreshold = 0.0f;  // g
    float MinShakeInterval = 0.0f;         // seconds of real time
    float sqrShakeDetectionThreshold = 0.0f;  // runtime
    float timeSinceLastShake = 0.0f;          // runtime: real time of the last accepted shake
    int categoryNo = 0;
    bool slowMoActive = false;
    float slowMoSpeed = 0.25f;
    TextLabel* ammoCounttxt = nullptr;
    Template* shell = nullptr;
    Transform* shellPos = nullptr;
    float shellejectdelay = 0.0f;
    Transform* clipShell = nullptr;
    bool ejectsShells = false;
    bool reverseShellDrop = false;
    Template* ImpactEffect = nullptr;
    Transform* newMuzzleTransform = nullptr;
    SegmentDisplay* segmentDisplay = nullptr;
    bool playARandomSoundOnReload = false;
    std::vector<AudioClip*> randomSounds;
    Toggle* infiniteAmmoBtn_v2 = nullptr;
    Toggle* slowMoBtn_v2 = nullptr;
    float doReloadTime = 0.3f;
    bool useReverseMuzzleLocation = false;
    float YCordToAdjust = 180.0f;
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
    void GoToPreviousScreen();
    void LoadCatPistols();
    void LoadCatLight();
    void LoadCatHeavy();
    void DoReload();
    void reload();

    // Timed routines (those in quotes in the interface are started by name).
    Routine Wait(float waitTime);
    Routine ReplenishAmmo(float waitTime);
    Routine DeactivateSlowMo(float waitTime);
    Routine reloadSlowMoException(float waitTime);
    Routine setreload(float waitTime);

private:
    void Fire();
    void WeaponIsEmpty();
    void ShakeTest();

    Routine flashthemuzzle();
    Routine ejectshell(float waitTime);
    Routine ReturnToPool(Transform* t, float waitTime);
    Routine PlayShellDropSound();             // started by name
    Routine deactivateShell(float waitTime);  // left to scene or animation data

    Transform* lastShell_ = nullptr;  // the shell thrown last: its drop is heard where it is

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
