// The frame the three weapon lists share: the steps before the first frame, SnapTo, the
// background load with its progress bar, GoBack and the privacy page. Each list composes one,
// bound to its own authored fields, and keeps its own weapon operations: their one difference
// (whether "ScrollPos" is stored before or after the test for a running load) stays visible in
// each list's LoadWeapon.
//
// A load the engine refuses (a weapon whose scene file is missing) puts the list back to idle,
// buttons shown, so the player can pick another: the engine has logged why.
#pragma once

#include <string>
#include <vector>

#include "platform/framework.h"

namespace rd {

class AudioSource;
class ScrollRect;
class Slider;
struct AudioClip;

class WeaponList {
public:
    /// The list's fields that the frame reads and writes.
    struct Fields {
        Slider*& sliderBar;
        Transform*& ButtonContainer;
        AudioClip*& clickSound;
        AudioSource*& MainMenuAudioSource;
        ScrollRect*& scrollRect;
        Transform*& contentPanel;
        std::vector<Transform*>& theTargets;
        std::string& privacyPolicyUrl;
        bool& loadScene;
    };

    WeaponList(Component& list, Fields fields) : list_(list), f_(fields) {}
    WeaponList(const WeaponList&) = delete;
    WeaponList& operator=(const WeaponList&) = delete;

    /// Before the first frame: the tiles' facts, the anchors where the tiles are laid out, the
    /// remembered weapon placed in view (when "ScrollPos" is one of
    /// this list's anchors), 60 frames per second, the bar hidden and the buttons shown.
    void onStart();
    /// Places `target` at the scroll view's origin at once.
    void SnapTo(Transform* target);
    void SaveScrollPos(int position);
    /// The click, the loading state, the buttons hidden and the bar shown; the list then starts
    /// its LoadNewScene.
    void beginLoad();
    /// The background load: each frame until the scene is in, the bar shows the progress.
    Routine LoadNewScene(std::string scene);
    /// The click, then the hub "Categories" at once, whatever the state.
    void GoBack();
    void ShowPrivacyPolicy();

private:
    /// Each weapon's tile says what the weapon is (WeaponFacts), from the scene it opens.
    void showFacts();
    void alignAnchors();

    Component& list_;
    Fields f_;
};

}  // namespace rd
