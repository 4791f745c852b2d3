/*
 * Runs the nuke screen: it shows a model, arms and sets off the blast, then brings the next model.
 * NukeButtonPressed starts NukeCoroutine, which waits, spawns the effects and has scheduleEnd plan
 * the start and end broadcasts; the end broadcast leads to OnNukeEnd, which starts the debris
 * clean-up and CreateNextPrefab. nukeRoutineActive bars a second blast until the end broadcast,
 * and lockedUntilNs_ holds the button for one second more. GoToPreviousScreen cancels whatever is
 * still pending before it leaves.
 */
#include "nuke/myNukeScript.h"

#include <string>

#include "ads/AdController2.h"
#include "common/haptic_kinds.h"
#include "common/time_scale.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "nuke/CameraShake.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/destruction.h"
#include "platform/display.h"
#include "platform/haptics.h"
#include "platform/physics.h"
#include "platform/scenes.h"
#include "platform/time.h"
#include "platform/tween.h"

namespace rd {

namespace {
// NukeCountdown's seconds has the same default. The two must stay equal, or the countdown ends
// before or after the blast begins.
constexpr float kArmingSeconds = 3.0f;
constexpr float kFadeSeconds = 5.0f;
constexpr float kAlarmVolume = 0.1f;
constexpr float kReducedAlarmVolume = 0.075f;
constexpr float kWindZoneDelay = 5.0f;
constexpr float kWindZoneSeconds = 25.0f;
constexpr float kWindSoundLead = 11.0f;  // the wind sound plays this long before the end
constexpr float kStartBroadcastDelay = 0.1f;
constexpr float kClickVolume = 0.7f;
// A build index, so it depends on the order of the build list.
constexpr int kBackScene = 1;

std::string nukeEndText(float seconds) {
    // The log shows the length as the game's own number formatting would: 25, 12.5.
    std::string s = std::to_string(seconds);
    // std::to_string writes six decimals, so 30 arrives as 30.000000. The point stops this cut and
    // protects the zero of 30; the next line then drops the bare point.
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}
}  // namespace

void myNukeScript::describe(ClassBuilder<myNukeScript>& c) {
    // callLater and startRoutine are given these names as text, so a method renamed here must be
    // renamed in those calls too.
    c.field("suvPrefab", &myNukeScript::suvPrefab)
        .field("suvPosition", &myNukeScript::suvPosition)
        .field("suvRotation", &myNukeScript::suvRotation)
        .field("prefab1", &myNukeScript::prefab1)
        .field("prefab2", &myNukeScript::prefab2)
        .field("prefab3", &myNukeScript::prefab3)
        .field("prefab4", &myNukeScript::prefab4)
        .field("prefabPos1", &myNukeScript::prefabPos1)
        .field("prefabPos2", &myNukeScript::prefabPos2)
        .field("prefabPos3", &myNukeScript::prefabPos3)
        .field("prefabPos4", &myNukeScript::prefabPos4)
        .field("prefabRotation1", &myNukeScript::prefabRotation1)
        .field("prefabRotation2", &myNukeScript::prefabRotation2)
        .field("prefabRotation3", &myNukeScript::prefabRotation3)
        .field("prefabRotation4", &myNukeScript::prefabRotation4)
        .field("suv1", &myNukeScript::suv1)
        .field("prefabGO1", &myNukeScript::prefabGO1)
        .field("prefabGO2", &myNukeScript::prefabGO2)
        .field("prefabGO3", &myNukeScript::prefabGO3)
        .field("prefabGO4", &myNukeScript::prefabGO4)
        .field("activePrefab", &myNukeScript::activePrefab)
        .field("nukePrefab", &myNukeScript::nukePrefab)
        .field("shockwaveSpeed", &myNukeScript::shockwaveSpeed)
        .field("shockWallPrefab", &myNukeScript::shockWallPrefab)
        .field("dustWallPrefab", &myNukeScript::dustWallPrefab)
        .field("dustWallDistance", &myNukeScript::dustWallDistance)
        .field("groundChurnPrefab", &myNukeScript::groundChurnPrefab)
        .field("nukeDistance", &myNukeScript::nukeDistance)
        .field("groundChurnDistance", &myNukeScript::groundChurnDistance)
        .field("timeSlowSpeed", &myNukeScript::timeSlowSpeed)
        .field("windZone", &myNukeScript::windZone)
        .field("timeSlowed", &myNukeScript::timeSlowed)
        .field("timeStopped", &myNukeScript::timeStopped)
        .field("nukeTimer", &myNukeScript::nukeTimer)
        .field("launchTimer", &myNukeScript::launchTimer)
        .field("nukeRoutineActive", &myNukeScript::nukeRoutineActive)
        .field("nukeTransform", &myNukeScript::nukeTransform)
        .field("nukeEndTime", &myNukeScript::nukeEndTime)
        .field("nuclearAlarm", &myNukeScript::nuclearAlarm)
        .field("nuclearExplosion", &myNukeScript::nuclearExplosion)
        .field("windSound", &myNukeScript::windSound)
        .field("boomLoop", &myNukeScript::boomLoop)
        .field("myAS", &myNukeScript::myAS)
        .field("clickSound", &myNukeScript::clickSound)
        .field("movingCloudPos", &myNukeScript::movingCloudPos)
        .field("theNukeButton", &myNukeScript::theNukeButton)
        .field("bannerBG", &myNukeScript::bannerBG)
        .method("NukeButtonPressed", &myNukeScript::NukeButtonPressed)
        .method("GoToPreviousScreen", &myNukeScript::GoToPreviousScreen)
        .method("SetTimeScale", &myNukeScript::SetTimeScale)
        .method("FadeOutNukeButton", &myNukeScript::FadeOutNukeButton)
        .method("StartNukeRoutine", &myNukeScript::StartNukeRoutine)
        .method("EnableWindZone", &myNukeScript::EnableWindZone)
        .method("PlayWindSound", &myNukeScript::PlayWindSound)
        .method("BroadcastNukeStart", &myNukeScript::BroadcastNukeStart)
        .method("BroadcastNukeEnd", &myNukeScript::BroadcastNukeEnd)
        .method("SecondShake", &myNukeScript::SecondShake)
        .method("OnNukeEnd", &myNukeScript::OnNukeEnd)
        .routine("NukeCoroutine", &myNukeScript::NukeCoroutine)
        .routine("CleanUpDebris", &myNukeScript::CleanUpDebris)
        .routine("CreateNextPrefab", &myNukeScript::CreateNextPrefab);
}

// --- Lifecycle --------------------------------------------------------------------------------

void myNukeScript::onCreate() {
    // An authored lock-out counts down from the start like any other.
    if (nukeTimer > 0.0f) lockedUntilNs_ = time().gameNs() + Time::toNs(nukeTimer);
    // The screen opens with the first model, whatever slot was authored.
    activePrefab = 0;
    GeneratePrefab();
}

void myNukeScript::onEnable() {
    if (AdController2* ads = AdController2::instance) {
        if (!ads->areAdsDisabled) ads->ShowBanner();
        if (ads->takingScreenshots && bannerBG) bannerBG->setActive(false);
    }
    display().setSleepTimeout(Display::kNeverSleep);
    time().setTargetFrameRate(60);
}

void myNukeScript::onUpdate() { refreshNukeTimer(); }

void myNukeScript::onPause(bool paused) {
    // Only the return to the app may bring up an ad, and only with a controller whose timer has
    // run out.
    if (paused) return;
    if (AdController2* ads = AdController2::instance; ads && ads->timer <= 0.0f)
        AppOpenAdManager::Instance()->ShowAdIfAvailable();
}

void myNukeScript::refreshNukeTimer() {
    // lockedUntilNs_ is the source and nukeTimer is worked out from it, so a value written to
    // nukeTimer alone is gone at the next update. With 2,500,000,000 ns left it reads 2.5; once
    // the moment has passed it stays at 0.
    const std::int64_t left = lockedUntilNs_ - time().gameNs();
    nukeTimer = left > 0 ? static_cast<float>(static_cast<double>(left) / 1e9) : 0.0f;
}

// --- Models -----------------------------------------------------------------------------------

GameObject*& myNukeScript::slotCopy(int slot) {
    // Returns the field itself, not a copy of the pointer, so that callers can assign or clear the
    // slot. A number outside 1 to 3 means the first slot, just as GeneratePrefab falls back to the
    // first model.
    switch (slot) {
        case 1: return prefabGO2;
        case 2: return prefabGO3;
        case 3: return prefabGO4;
        default: return prefabGO1;
    }
}

GameObject* myNukeScript::spawn(Template& tmpl, Vec3 position, Quat rotation) {
    // The models and effects of this screen are all made through here, so the trace holds each one
    // with its position, written before the object exists.
    engine().trace().event("spawn").str("template", tmpl.name()).vec("at", position);
    return instantiate(tmpl, position, rotation);
}

void myNukeScript::GeneratePrefab() {
    // Undoes FadeOutNukeButton. It comes before the template test, so the button returns even for
    // a slot without a model.
    if (theNukeButton) theNukeButton->setActive(true);
    Template* tmpl = prefab1;
    Vec3 pos = prefabPos1;
    Vec3 rot = prefabRotation1;
    switch (activePrefab) {
        case 1: tmpl = prefab2; pos = prefabPos2; rot = prefabRotation2; break;
        case 2: tmpl = prefab3; pos = prefabPos3; rot = prefabRotation3; break;
        case 3: tmpl = prefab4; pos = prefabPos4; rot = prefabRotation4; break;
        default: break;
    }
    if (!tmpl) return;
    slotCopy(activePrefab) = spawn(*tmpl, pos, Quat::euler(rot));
}

// --- The button and the blast -----------------------------------------------------------------

void myNukeScript::NukeButtonPressed() {
    // A press may arrive before this frame's onUpdate, so the timer is brought up to date before
    // it is tested.
    refreshNukeTimer();
    if (nukeTimer > 0.0f) return;
    Tweens(engine()).playById("nukeButtonTween");
    haptics().pulse(pulses::kBlast);
    // During the arming wait nukeTimer is still 0 and the test above lets a press through;
    // NukeCoroutine then turns it away by its own flag.
    startRoutine("NukeCoroutine");
}

void myNukeScript::flash() { ScreenFade::addTo(gameObject(), Vec3{1.0f, 1.0f, 1.0f}, 1.0f, kFadeSeconds); }

Vec3 myNukeScript::placeBlast() {
    // The blast is laid out from the player's position and view direction. Without an object
    // tagged Player, the world's origin and forward direction take their place.
    GameObject* player = findWithTag("Player");
    const Vec3 P = player ? player->transform().position() : Vec3{};
    const Vec3 F = player ? player->transform().forward() : Vec3::forward();
    const float D = static_cast<float>(nukeDistance);
    // The blast stands at height 0, while the point returned keeps the height of the line of
    // sight. For a player at (0, 2, 0) looking along (0, 0, 1) and a distance of 100, the blast is
    // at (0, 0, 100) and the returned point at (0, 2, 100).
    if (nukePrefab) {
        if (GameObject* blast = spawn(*nukePrefab, Vec3{P.x + F.x * D, 0.0f, P.z + F.z * D}, Quat::identity()))
            blast->transform().lookAt(P);
    }
    const Vec3 G = P + F * D;
    if (windZone) {
        windZone->transform().setPosition(G);
        windZone->transform().lookAt(P);
        callLater("EnableWindZone", kWindZoneDelay);
        // One is added at each blast, hence removeItself: otherwise they would pile up on the one
        // windZone.
        DisableAfter& off = DisableAfter::addTo(*windZone);
        off.seconds = kWindZoneSeconds;
        off.removeItself = true;
    }
    return G;
}

void myNukeScript::scheduleEnd() {
    // Times count from the blast, not from the press. With a nukeEndTime of 25, the start is
    // broadcast at 0.1 s, the end at 25 s, and the lock-out runs to 26 s, so the button opens only
    // after BroadcastNukeEnd has cleared nukeRoutineActive.
    callLater("BroadcastNukeStart", kStartBroadcastDelay);
    callLater("BroadcastNukeEnd", nukeEndTime);
    // Set here and not left to the next update, because NukeCountdown takes a timer above 0 as the
    // end of arming.
    nukeTimer = nukeEndTime + 1.0f;
    lockedUntilNs_ = time().gameNs() + Time::toNs(nukeTimer);
}

Routine myNukeScript::NukeCoroutine() {
    if (nukeRoutineActive) co_return;
    // Must be set before the wait below; otherwise a second press within those three seconds would
    // start a second blast.
    nukeRoutineActive = true;
    // The clip in nuclearExplosion plays from the press, through the arming wait; the one in
    // nuclearAlarm starts with the flash.
    if (myAS) myAS->playOneShot(nuclearExplosion, 1.0f);
    co_await seconds(kArmingSeconds);

    flash();
    if (myAS) myAS->playOneShot(nuclearAlarm, kAlarmVolume);
    if (groundChurnPrefab) spawn(*groundChurnPrefab, movingCloudPos, Quat::identity());
    const Vec3 G = placeBlast();
    // Looked up after the wait, in the same step as placeBlast, so that both work from the same
    // player position.
    GameObject* player = findWithTag("Player");
    const Vec3 P = player ? player->transform().position() : Vec3{};
    // The walls are placed at the height of G, but the starting point handed to them lies on the
    // ground.
    const Vec3 ground{G.x, 0.0f, G.z};
    if (dustWallPrefab) {
        // With a nukeEndTime of 25 the wind is heard 14 s after the blast. Without a dust wall
        // there is no wind sound.
        callLater("PlayWindSound", nukeEndTime - kWindSoundLead);
        if (GameObject* wall = spawn(*dustWallPrefab, G, Quat::identity())) {
            // The wall must be turned first: its forward direction gives both the shift and the
            // push below. With G at z 100, the player at z 0 on the same line and a
            // dustWallDistance of 20, the wall starts at z 80.
            wall->transform().lookAt(P);
            wall->transform().setPosition(G + wall->transform().forward() * static_cast<float>(dustWallDistance));
            if (auto* body = wall->getComponent<RigidBody>()) body->addForce(wall->transform().forward() * shockwaveSpeed);
            if (auto* dust = wall->getComponent<DustWall>()) dust->fixedFrom = ground;
        }
    }
    if (shockWallPrefab) {
        if (GameObject* wall = spawn(*shockWallPrefab, G, Quat::identity())) {
            // Pushed with the same force as the dust wall, but from G itself, so it starts farther
            // from the player when dustWallDistance is positive.
            wall->transform().lookAt(P);
            if (auto* body = wall->getComponent<RigidBody>()) body->addForce(wall->transform().forward() * shockwaveSpeed);
            if (auto* shock = wall->getComponent<ShockWall>()) shock->origin = ground;
        }
    }
    scheduleEnd();
}

void myNukeScript::StartNukeRoutine() {
    // The shorter blast: no arming wait, no nuclearExplosion clip, no ground churn and no walls.
    // It shares the flag with NukeCoroutine, so neither can start while the other is under way.
    if (nukeRoutineActive) return;
    nukeRoutineActive = true;
    flash();
    if (myAS) myAS->playOneShot(nuclearAlarm, kReducedAlarmVolume);
    placeBlast();
    scheduleEnd();
}

// --- Delayed calls and messages ---------------------------------------------------------------

const std::string& myNukeScript::logLine(std::string_view head) {
    // Made once per length of the blast, not at every blast.
    if (lineEndTime_ != nukeEndTime || !linesMade_) {
        lineEndTime_ = nukeEndTime;
        linesMade_ = true;
        lineTail_ = nukeEndText(nukeEndTime);
    }
    // The result refers to line_, which the next call overwrites, so it must be used before then.
    line_.assign(head);
    line_ += lineTail_;
    return line_;
}

void myNukeScript::BroadcastNukeStart() {
    log().info(logLine("Nuke broadcasted start"));
    CameraShake::Shake(6.0f, 0.5f);
    // Follows on as the first shake ends, with a tenth of its strength: 0.5 for six seconds, then
    // 0.05 for six more.
    callLater("SecondShake", 6.0f);
    engine().trace().event("broadcast").str("message", "OnNukeStart");
    gameObject().broadcast("OnNukeStart");
    if (myAS) {
        // Loops until BroadcastNukeEnd or GoToPreviousScreen stops the source.
        myAS->setClip(boomLoop);
        myAS->setLoop(true);
        myAS->play();
    }
}

void myNukeScript::SecondShake() { CameraShake::Shake(6.0f, 0.05f); }

void myNukeScript::EnableWindZone() {
    if (windZone) windZone->setActive(true);
}

void myNukeScript::PlayWindSound() {
    if (myAS) myAS->playOneShot(windSound, 1.0f);
}

void myNukeScript::BroadcastNukeEnd() {
    engine().trace().event("broadcast").str("message", "OnNukeEnd");
    // This component answers the message too: its OnNukeEnd starts the routines that prepare the
    // next round.
    gameObject().broadcast("OnNukeEnd");
    if (myAS) myAS->stop();
    nukeRoutineActive = false;
    // Takes the button's tween back to its start, ready for the next press, along with the other
    // tweens.
    Tweens(engine()).rewindAll();
    log().info(logLine("Nuke broadcasted over"));
}

void myNukeScript::OnNukeEnd() {
    // Two routines side by side, so the model's 1.5 s wait runs within the 3 s of the clean-up and
    // not after it.
    startRoutine(CleanUpDebris());
    startRoutine(CreateNextPrefab());
}

Routine myNukeScript::CleanUpDebris() {
    // With a limit of 0 no debris is kept while the models change. Afterwards the limit is 100,
    // whatever it was before. The manager is fetched again after the wait, as it may have changed
    // meanwhile.
    if (DestructionManager* m = DestructionManager::instance) m->setMaxPersistentDebris(0);
    co_await seconds(3.0f);
    if (DestructionManager* m = DestructionManager::instance) m->setMaxPersistentDebris(100);
}

Routine myNukeScript::CreateNextPrefab() {
    co_await seconds(1.5f);
    // The slot is picked by activePrefab, so the old model must be destroyed and its field cleared
    // before the number moves on. The order runs 0, 1, 2, 3 and back to 0.
    GameObject*& live = slotCopy(activePrefab);
    if (live) destroy(live);
    live = nullptr;
    activePrefab = activePrefab >= 3 ? 0 : activePrefab + 1;
    GeneratePrefab();
}

// --- Controls ---------------------------------------------------------------------------------

void myNukeScript::setInterpolationBelowActive(bool on) {
    // Covers the active scene and the persistent one. Roots that are switched off are passed over,
    // and the bodies under them keep their setting.
    auto visit = [on](const Scene* s) {
        if (!s) return;
        for (GameObject* root : s->roots()) {
            if (!root->activeSelf()) continue;
            for (RigidBody* b : root->getComponentsInChildren<RigidBody>())
                b->interpolation = on ? RigidBody::Interpolation::Interpolate : RigidBody::Interpolation::None;
        }
    };
    visit(engine().activeScene());
    visit(&engine().persistentScene());
}

void myNukeScript::SetTimeScale() {
    timeSlowed = !timeSlowed;
    // The fixed step stays as it is: only the weapon screens follow the time-scale rule.
    time().setTimeScale(timeSlowed ? timeSlowSpeed : 1.0f);
    // With the fixed step unchanged, slow motion spreads the physics steps out in real time: at a
    // scale of 0.1, a step of 0.02 s comes every 0.2 s. Interpolation fills the frames between. It
    // is set on the bodies present at the toggle.
    setInterpolationBelowActive(timeSlowed);
}

void myNukeScript::FadeOutNukeButton() {
    if (theNukeButton) theNukeButton->setActive(false);
}

void myNukeScript::GoToPreviousScreen() {
    // The time scale belongs to the engine and not to this screen, so slow motion would otherwise
    // carry over into the next scene.
    restoreNormalTime(time());
    Tweens(engine()).killAll();
    haptics().stopAll();
    // The scene goes at the end of this frame; nothing of the blast may start before then.
    cancelCalls();
    stopAllRoutines();
    // Stopped before the click is played, so that ending the blast's sound cannot cut the click
    // short.
    if (myAS) myAS->stop();
    // The ad is optional: without a controller, or with ads disabled, the way back is the same.
    if (AdController2* ads = AdController2::instance; ads && !ads->areAdsDisabled) ads->ShowInterstitial();
    if (myAS) myAS->playOneShot(clickSound, kClickVolume);
    scenes().load(kBackScene);
}

}  // namespace rd
