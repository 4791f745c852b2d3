// Categoriesb: the hub of "Categories_b". One scrolling column of weapon buttons in rows of
// three, each opening its weapon scene by build index (its authored number + 1) in the
// background; the column snaps to the row nearest the `center` marker and remembers the row of
// the button last tapped under "ScrollPos" for the next visit. The hub hides the banner, keeps
// the screen awake, dims the display and asks the rate prompt to show itself; its privacy
// button shows the consent dialog.
//
// Snapping: each frame the row whose anchor is vertically nearest `center` is the current row
// (on a tie the higher row). Unless the finger drags the column or a load runs, the content
// moves towards placing that row at the scroll view's origin, at a rate of 5 per second of
// scaled time; the first three and the last three rows are never snapped to.
//
// The row stored for button N is N / 3.1 truncated: 1 to 3 give row 0 and so on up to 31 to 33,
// which give 10; from 34 on it falls one row behind (34 gives 10). A load the engine refuses
// puts the hub back to idle, as when it is enabled again.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/framework.h"
#include "platform/scroll.h"
#include "platform/ui.h"

namespace rd {

class Categoriesb : public Component {
public:
    static constexpr std::string_view kClassName = "Categoriesb";
    static void describe(ClassBuilder<Categoriesb>& c);

    // Authored.
    Slider* sliderBar = nullptr;
    Transform* ButtonContainer = nullptr;
    Transform* LoadingCircle = nullptr;
    AudioClip* clickSound = nullptr;
    AudioSource* MainMenuAudioSource = nullptr;
    std::string privacyLink = "https://rangeday.example/privacy";
    ScrollRect* scrollRect = nullptr;
    Transform* contentPanel = nullptr;
    /// One anchor per row; row 0 holds the buttons numbered 1 to 3.
    std::vector<Transform*> theTargets;
    Transform* center = nullptr;
    Button* helpButton = nullptr;
    GameObject* pageTitle = nullptr;

    void onCreate() override;
    void onEnable() override;
    void onStart() override;
    void onUpdate() override;
    void onPause(bool paused) override;
    void onDestroy() override;

    void LoadScene(int sceneToLoad);
    void ShowPrivacyPolicy();
    /// Places the row of `target` at the scroll view's origin at once.
    void SnapTo(Transform* target);
    void StartDrag() { dragging = true; }
    void EndDrag() { dragging = false; }

    bool loading() const { return loadScene; }
    int nearestRow() const { return minButtonNum; }

private:
    /// Where SnapTo would put the content for `target`.
    Vec3 goalFor(Transform* target);
    void LerpTo(Transform* target);
    Routine LoadNewScene(int scene);
    Routine ShowGDPRConsentDialogAndWait();
    void backToIdle();

    static constexpr std::string_view ADS_PERSONALIZATION_CONSENT = "Ads";
    bool loadScene = false;
    float m_XAxis = 0.0f;
    std::vector<float> distance;
    bool dragging = false;
    int minButtonNum = 0;
};

}  // namespace rd
