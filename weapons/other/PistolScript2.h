// PistolScript2: the pistol screen. One shot per tap; a dry pull on an empty magazine clicks,
// locks the slide back and asks for a reload 0.3 s later. Shots flash the muzzle, may puff
// smoke, throw pooled shells, sound a dropped shell and a distant explosion; a background sound
// may loop for the whole screen. Around firing it composes the weapon-screen frame
// (WeaponFrame): banner, back navigation with a selection pulse of its own, input gating, the
// infinite-ammunition and slow-motion toggles, the time-scale rule and the ammunition read-out.
#pragma once

#include <optional>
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

class PistolScript2 : public Component {
public:
    static constexpr std::string_view kClassName = "PistolScript2";
    static void describe(ClassBuilder<PistolScript2>& c);

    // Authored (constructor defaults apply where the scene sets nothing); runtime state marked.
    AnimationClip* fireAnim = nullptr;
    AnimationClip* reloadAnim = nullptr;
    float fireAnimSpeed = 1.1f;
    Animation* myanimation = nullptr;  // runtime: the player on this object
    Transform* muzzlesmoke = nullptr;
    int timesPressed = 0;  // runtime: shots since creation, not read
    AudioSource* fireAudioSource = nullptr;
    AudioClip* fireSound = nullptr;
    AudioClip* reloadSound = nullptr;
    AudioClip* emptySound = nullptr;
    AudioClip* clickSound = nullptr;
    AudioClip* speedUp = nullptr;
    AudioClip* speedDown = nullptr;
    float waitDelay = 0.7f;  // runtime, not read
    int currentammo = 20;
    int clipSize = 20;
    Toggle* infiniteAmmoBtn_v2 = nullptr;
    bool infiniteAmmo = false;  // runtime
    bool slideLock = false;     // runtime: the slide is held back after a dry pull
    Transform* slider = nullptr;
    int categoryNo = 0;
    Toggle* slowMoBtn_v2 = nullptr;
    bool slowMoActive = false;  // runtime
    float slowMoSpeed = 0.25f;
    TextLabel* ammoCounttxt = nullptr;
    Template* shell = nullptr;
    Transform* shellPos = nullptr;
    float shellejectdelay = 0.0f;
    Transform* clipShell = nullptr;
    bool ejectsShells = false;
    GameObject* muzzleFlash = nullptr;
    Template* ImpactEffect = nullptr;
    Transform* newMuzzleTransform = nullptr;
    SegmentDisplay* segmentDisplay = nullptr;
    bool playShellDropSound = false;
    std::vector<AudioClip*> shellsounds;
    bool emitSmoke = false;
    int smokeAmount = 3;
    ParticleSystem* mySmoke = nullptr;  // runtime: the system on muzzlesmoke
    bool playExplosionSounds = false;
    /// Used only when it holds at least four clips.
    std::vector<AudioClip*> ExplosionSounds;
    bool canFireWhilePlayingFireAnim = true;
    bool playBackgroundSound = false;
    AudioSource* backgroundAS = nullptr;
    GameObject* bannerBG = nullptr;

    void onCreate() override;
    void onStart() override;
    void onEnable() override;
    void onUpdate() override;
    void onLateUpdate() override;
    void onPause(bool paused) override;

    // Controls and other components.
    /// Refused while the reload clip plays; otherwise reloads whatever the count.
    void DoReload();
    void SlowMoToggle();
    void ToggleInfiniteAmmo();
    void GoToPreviousScreen();
    /// Goes to the pistol list (not the main menu), like the rifle's pistol shortcut.
    void LoadMainMenu();
    void LoadCatLight();
    void LoadCatHeavy();

    // Timed routines started by name.
    Routine AnimateGun();
    Routine Wait(float waitTime);
    Routine ReplenishAmmo(float waitTime);
    Routine DeactivateSlowMo(float waitTime);
    Routine PlayShellDropSound();

private:
    void Fire();
    void WeaponIsEmpty();
    void releaseSlide();

    Routine PlayExplosionSound();
    Routine ejectshell(float waitTime);
    Routine ReturnToPool(Transform* t, float waitTime);

    // Where the slide sat before the dry pull pushed it back.
    std::optional<Vec3> slideRest_;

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
