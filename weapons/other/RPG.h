// RPG: the rocket-launcher screen. A rocket sits in the launcher; each shot hides it, launches a
// copy of the projectile template, puffs smoke, flashes the muzzle and schedules a distant
// explosion. An empty launcher reloads at the next held touch (or a shake, through the shake
// detector); the rocket shows again a fifth of the way into the reload clip, or 0.75 s after the
// shot in infinite mode. Around firing it composes the weapon screen frame (WeaponFrame):
// banner, back navigation, input gating, the two toggles and the read-out.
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

class RPG : public Component {
public:
    static constexpr std::string_view kClassName = "RPG";
    static void describe(ClassBuilder<RPG>& c);

    // Authored (constructor defaults apply where the scene sets nothing); runtime state marked.
    float speed = 1.0f;  // not read
    AudioSource* fireAudioSource = nullptr;
    AudioClip* emptySound = nullptr;
    AudioClip* fireSound = nullptr;
    AudioClip* readySound = nullptr;  // not read
    AudioClip* reloadSound = nullptr;
    /// Distant explosions; fewer than four clips means none play.
    std::vector<AudioClip*> ExplosionSounds;
    int ammoToReload = 1;  // not read
    float recoil = 5.0f;   // not read
    Transform* rocket = nullptr;
    Template* projectile = nullptr;
    Transform* projectilePos = nullptr;
    Transform* muzzle = nullptr;
    Transform* muzzlesmoke = nullptr;
    AnimationClip* fireAnim = nullptr;
    float fireAnimSpeed = 1.1f;
    AnimationClip* reloadAnim = nullptr;
    AnimationClip* readyAnim = nullptr;  // not read
    AudioClip* clickSound = nullptr;
    TextLabel* ammoCounttxt = nullptr;  // not read
    int categoryNo = 0;
    bool infiniteAmmo = false;  // runtime
    AudioClip* speedUp = nullptr;
    AudioClip* speedDown = nullptr;
    bool slowMoActive = false;  // runtime
    float slowMoSpeed = 0.2f;
    int ammo = 200;  // not read
    int currentammo = 20;
    int clipSize = 20;
    bool canfire = true;       // runtime: cleared for 0.75 s after a shot in infinite mode
    bool canreload = true;     // runtime
    bool retract = false;      // runtime, not read
    bool isreloading = false;  // runtime: set by the first reload, never cleared
    Transform* slider = nullptr;  // not read
    bool slideLock = false;       // runtime, not read
    Animation* myanimation = nullptr;  // runtime: the player on this object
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
    /// Reloads unless a clip is playing, reloading is barred or the last reload has not yet
    /// refilled the launcher; a full launcher reloads too.
    void reload();
    void SlowMoToggle();
    void ToggleInfiniteAmmo();
    void GoToPreviousScreen();
    /// The ready step again: reloads if a reload has ever run (a running one starts over),
    /// else shows the rocket.
    void doNormal();
    void onstart();

    // Timed routines ("DeactivateSlowMo" and "setreload" are started by name).
    Routine DeactivateSlowMo(float waitTime);
    Routine setreload(float waitTime);
    Routine ReactivateRocket();
    Routine flashthemuzzle();
    Routine PlayExplosionSound();

private:
    void fire();
    bool anyClipPlaying() const;
    void emitSmoke(int count);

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
