// myNukeScript: the nuke screen. A press of the nuke button plays the explosion sound; three
// seconds later the flash, the alarm, the blast, the walls and the wind zone are set up along the
// line of sight, the camera shakes and the boom loop plays for the length of the blast; when it
// ends the debris is cleared and the next of the four target models replaces the old one. A
// toggle switches slow motion, and the back control returns to build index 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/framework.h"

namespace rd {

class AudioSource;
struct AudioClip;

class myNukeScript : public Component {
public:
    static constexpr std::string_view kClassName = "myNukeScript";
    static void describe(ClassBuilder<myNukeScript>& c);

    // Authored (constructor defaults apply where the scene sets nothing); runtime state marked.
    // Rotations are authored as Euler angles in degrees.
    Template* suvPrefab = nullptr;  // not read
    Vec3 suvPosition{};             // not read
    Vec3 suvRotation{};             // not read
    Template* prefab1 = nullptr;
    Template* prefab2 = nullptr;
    Template* prefab3 = nullptr;
    Template* prefab4 = nullptr;
    Vec3 prefabPos1{};
    Vec3 prefabPos2{};
    Vec3 prefabPos3{};
    Vec3 prefabPos4{};
    Vec3 prefabRotation1{};
    Vec3 prefabRotation2{};
    Vec3 prefabRotation3{};
    Vec3 prefabRotation4{};
    GameObject* suv1 = nullptr;        // never set, not read
    GameObject* prefabGO1 = nullptr;   // runtime: the live copy of each slot
    GameObject* prefabGO2 = nullptr;
    GameObject* prefabGO3 = nullptr;
    GameObject* prefabGO4 = nullptr;
    int activePrefab = 0;              // runtime: model slot 0 to 3
    Template* nukePrefab = nullptr;
    float shockwaveSpeed = 800.0f;
    Template* shockWallPrefab = nullptr;
    Template* dustWallPrefab = nullptr;
    int dustWallDistance = 120;
    Template* groundChurnPrefab = nullptr;
    int nukeDistance = 2500;
    int groundChurnDistance = 90;      // not read
    float timeSlowSpeed = 0.25f;
    GameObject* windZone = nullptr;
    bool timeSlowed = false;           // runtime
    bool timeStopped = false;          // never set
    float nukeTimer = 0.0f;            // runtime: lock-out of the button, seconds
    float launchTimer = 3.0f;          // not read
    bool nukeRoutineActive = false;    // runtime
    Transform* nukeTransform = nullptr;  // never set, not read
    float nukeEndTime = 25.0f;
    AudioClip* nuclearAlarm = nullptr;
    AudioClip* nuclearExplosion = nullptr;
    AudioClip* windSound = nullptr;
    AudioClip* boomLoop = nullptr;
    AudioSource* myAS = nullptr;
    AudioClip* clickSound = nullptr;
    Vec3 movingCloudPos{};
    GameObject* theNukeButton = nullptr;
    GameObject* bannerBG = nullptr;

    void onCreate() override;
    void onEnable() override;
    void onUpdate() override;
    void onPause(bool paused) override;

    // Controls.
    void NukeButtonPressed();
    void GoToPreviousScreen();
    void SetTimeScale();
    void FadeOutNukeButton();
    void StartNukeRoutine();

    // Delayed calls (by name) and the message it receives.
    void EnableWindZone();
    void PlayWindSound();
    void BroadcastNukeStart();
    void BroadcastNukeEnd();
    void SecondShake();
    void OnNukeEnd();

    // Timed routines: "NukeCoroutine" is started by name, the other two directly.
    Routine NukeCoroutine();
    Routine CleanUpDebris();
    Routine CreateNextPrefab();

private:
    void GeneratePrefab();
    /// A copy of `tmpl`, traced so that the timeline can be read from the trace.
    GameObject* spawn(Template& tmpl, Vec3 position, Quat rotation);
    GameObject*& slotCopy(int slot);
    void flash();
    /// Steps 3, 5 and 7 of the blast: the player's line of sight, the blast, the wind zone.
    Vec3 placeBlast();
    void scheduleEnd();
    void setInterpolationBelowActive(bool on);
    /// The lock-out left now, from the clock rather than summed frame times.
    void refreshNukeTimer();

    /// `head` followed by `nukeEndTime` as text, in storage kept between blasts.
    const std::string& logLine(std::string_view head);

    std::int64_t lockedUntilNs_ = 0;
    float lineEndTime_ = 0.0f;
    bool linesMade_ = false;
    std::string lineTail_;
    std::string line_;
};

}  // namespace rd
