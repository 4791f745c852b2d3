// PistolScript: the older, self-contained pistol. One shot per tap; fifteen muzzle-flash objects
// are lit in turn so that each stays up for 0.7 s while later shots light others. It counts
// ammunition, clicks when empty, reloads only when told to, and swaps the picture of its
// infinite-ammunition button. It has no screen frame: no back navigation, ads, slow motion,
// haptics, shells or read-out.
#pragma once

#include <string>

#include "platform/framework.h"

namespace rd {

class AudioSource;
class Animation;
class Button;
struct AudioClip;
struct AnimationClip;

class PistolScript : public Component {
public:
    static constexpr std::string_view kClassName = "PistolScript";
    static void describe(ClassBuilder<PistolScript>& c);

    static constexpr int kFlashCount = 15;
    static constexpr float kReloadSpeed = 2.1f;

    // Authored (constructor defaults apply where the scene sets nothing); runtime state marked.
    AnimationClip* fireAnim = nullptr;
    AnimationClip* reloadAnim = nullptr;
    /// Whatever the scene names, the player on this object replaces it on creation.
    Animation* myAnim = nullptr;
    float fireAnimSpeed = 1.1f;  // not read
    GameObject* muzzle1 = nullptr;
    GameObject* muzzle2 = nullptr;
    GameObject* muzzle3 = nullptr;
    GameObject* muzzle4 = nullptr;
    GameObject* muzzle5 = nullptr;
    GameObject* muzzle6 = nullptr;
    GameObject* muzzle7 = nullptr;
    GameObject* muzzle8 = nullptr;
    GameObject* muzzle9 = nullptr;
    GameObject* muzzle10 = nullptr;
    GameObject* muzzle11 = nullptr;
    GameObject* muzzle12 = nullptr;
    GameObject* muzzle13 = nullptr;
    GameObject* muzzle14 = nullptr;
    GameObject* muzzle15 = nullptr;
    int timesPressed = 0;  // runtime: picks the next muzzle-flash object
    AudioSource* fireAudioSource = nullptr;
    AudioClip* fireSound = nullptr;
    AudioClip* reloadSound = nullptr;
    AudioClip* emptySound = nullptr;
    float waitDelay = 0.7f;  // runtime: seconds (scaled) a muzzle-flash object stays lit
    std::string infiniteAmmoON;   // button picture while infinite ammunition is on
    std::string infiniteAmmoOFF;  // button picture while it is off
    /// The authored value is also the magazine size.
    int currentammo = 20;
    /// Overwritten from currentammo before the first frame.
    int clipSize = 20;
    Button* infiniteAmmoBtn = nullptr;
    bool infiniteAmmo = false;  // runtime

    void onCreate() override;
    void onStart() override;
    void onUpdate() override;

    // Controls.
    /// Refills at once; refused while the reload clip plays.
    void DoReload();
    void ToggleInfiniteAmmo();

    // Timed routines started by name.
    Routine AnimateGun();
    /// "Flash1" to "Flash15": after waitDelay, switch muzzle N off, lit again meanwhile or not.
    template <int N>
    Routine Flash();

    /// Muzzle-flash object 1 to 15, null for any other number.
    GameObject* muzzle(int n) const;

private:
    void Fire();
    bool reloadClipPlaying() const;
    void playReload();
};

}  // namespace rd
