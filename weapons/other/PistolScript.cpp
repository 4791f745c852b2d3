/*
 * Turns each pointer press into at most one shot, unless a control is selected, the reload clip
 * plays or the magazine is empty. onCreate() finds the animation player that onStart() then uses
 * to play the opening reload. Fire() lights one flash object and starts two routines by name, one
 * to put that object out and one to play the fire clip. timesPressed links onUpdate() and Fire():
 * the first raises it after each shot, the second picks the object from it and wraps it.
 */
#include "weapons/other/PistolScript.h"

#include <array>
#include <string>
#include <utility>

#include "platform/animation.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace rd {

// The number is a template argument so that each flash object has a routine of its own to
// register, and the one for muzzle 3 can never put out muzzle 4.
template <int N>
Routine PistolScript::Flash() {
    co_await seconds(waitDelay);
    if (GameObject* m = muzzle(N)) m->setActive(false);
}

namespace {

constexpr float kVolume = 0.7f;

// Order matters: muzzle n sits at index n - 1, and describeMuzzles() derives the field names from
// the same index, so index 7 is "muzzle8".
constexpr std::array<GameObject* PistolScript::*, PistolScript::kFlashCount> kMuzzles = {
    &PistolScript::muzzle1,  &PistolScript::muzzle2,  &PistolScript::muzzle3,
    &PistolScript::muzzle4,  &PistolScript::muzzle5,  &PistolScript::muzzle6,
    &PistolScript::muzzle7,  &PistolScript::muzzle8,  &PistolScript::muzzle9,
    &PistolScript::muzzle10, &PistolScript::muzzle11, &PistolScript::muzzle12,
    &PistolScript::muzzle13, &PistolScript::muzzle14, &PistolScript::muzzle15,
};

template <std::size_t... I>
void describeMuzzles(ClassBuilder<PistolScript>& c, std::index_sequence<I...>) {
    (c.field("muzzle" + std::to_string(I + 1), kMuzzles[I]), ...);
}

// Registers "Flash1" to "Flash15", the names Fire() builds from the number it picked; the two must
// stay in step.
template <std::size_t... I>
void describeFlashes(ClassBuilder<PistolScript>& c, std::index_sequence<I...>) {
    (c.routine("Flash" + std::to_string(I + 1), &PistolScript::Flash<static_cast<int>(I) + 1>), ...);
}

}  // namespace

void PistolScript::describe(ClassBuilder<PistolScript>& c) {
    constexpr auto muzzles = std::make_index_sequence<kFlashCount>{};
    c.field("fireAnim", &PistolScript::fireAnim)
        .field("reloadAnim", &PistolScript::reloadAnim)
        .field("myAnim", &PistolScript::myAnim)
        .field("fireAnimSpeed", &PistolScript::fireAnimSpeed, FieldRange::atLeast(0).atMost(Animation::kMaxSpeed));
    describeMuzzles(c, muzzles);
    c.field("fireAudioSource", &PistolScript::fireAudioSource)
        .field("fireSound", &PistolScript::fireSound)
        .field("reloadSound", &PistolScript::reloadSound)
        .field("emptySound", &PistolScript::emptySound)
        .field("infiniteAmmoON", &PistolScript::infiniteAmmoON)
        .field("infiniteAmmoOFF", &PistolScript::infiniteAmmoOFF)
        .field("currentammo", &PistolScript::currentammo, FieldRange::count(1))
        .field("clipSize", &PistolScript::clipSize, FieldRange::count(1))
        .field("infiniteAmmoBtn", &PistolScript::infiniteAmmoBtn)
        .method("DoReload", &PistolScript::DoReload)
        .method("ToggleInfiniteAmmo", &PistolScript::ToggleInfiniteAmmo)
        .routine("AnimateGun", &PistolScript::AnimateGun);
    describeFlashes(c, muzzles);
}

GameObject* PistolScript::muzzle(int n) const {
    if (n < 1 || n > kFlashCount) return nullptr;
    return this->*kMuzzles[static_cast<std::size_t>(n - 1)];
}

void PistolScript::onCreate() {
    infiniteAmmo = false;
    myAnim = getComponent<Animation>();
    timesPressed = 0;
    time().setTargetFrameRate(60);
}

void PistolScript::onStart() {
    clipSize = currentammo;
    if (myAnim) myAnim->stop();
    // The screen opens on the pistol being loaded; the magazine is full already.
    playReload();
    if (fireAudioSource) fireAudioSource->playOneShot(reloadSound, kVolume);
}

void PistolScript::onUpdate() {
    // No test of a finger over a control: a tap on one selects it, which is enough here.
    if (ui().selected() != nullptr || !input().pointerDown()) return;
    // The clip started by onStart() counts too, so the opening reload holds fire until it ends.
    if (reloadClipPlaying()) return;
    if (currentammo <= 0 && !infiniteAmmo) {
        if (fireAudioSource) fireAudioSource->playOneShot(emptySound, kVolume);
        return;
    }
    Fire();
    ++timesPressed;
    --currentammo;  // keeps falling in infinite mode; only DoReload brings it back
}

void PistolScript::Fire() {
    if (fireAudioSource) {
        // Played as the source's own clip, so a new shot cuts the previous one off.
        fireAudioSource->setClip(fireSound);
        // A small random change of pitch per shot: a value of 0.5 gives 0.95.
        fireAudioSource->setPitch(0.9f + random().value() * 0.1f);
        fireAudioSource->play();
    }
    int n = kFlashCount;
    bool wrap = false;
    // The first shot lights 8, the next fourteen light 1 to 14, and the one after that finds
    // timesPressed at 15 and lights 15.
    if (timesPressed == 0) n = 8;
    else if (timesPressed >= 1 && timesPressed < kFlashCount) n = timesPressed;
    else wrap = true;
    if (GameObject* m = muzzle(n)) m->setActive(true);
    startRoutine("Flash" + std::to_string(n));
    // onUpdate() adds one straight after, so the next shot sees 1 and the round goes on from
    // muzzle 1; 8 as the opening choice does not come back.
    if (wrap) timesPressed = 0;
    startRoutine("AnimateGun");
}

Routine PistolScript::AnimateGun() {
    co_await seconds(0.05f);
    if (myAnim && fireAnim) myAnim->play(fireAnim->name);
}

bool PistolScript::reloadClipPlaying() const {
    return myAnim && myAnim->isPlaying(reloadAnim);
}

void PistolScript::playReload() {
    if (!myAnim || !reloadAnim) return;
    // At speed 2.1 a clip of 2.1 seconds takes one second, which also shortens the time that
    // firing is blocked.
    myAnim->setSpeed(reloadAnim->name, kReloadSpeed);
    myAnim->play(reloadAnim->name);
}

void PistolScript::DoReload() {
    if (reloadClipPlaying()) return;
    // The count is full at once; what delays the next shot is the clip started below, through
    // reloadClipPlaying().
    currentammo = clipSize;
    if (fireAudioSource) fireAudioSource->playOneShot(reloadSound, kVolume);
    playReload();
}

void PistolScript::ToggleInfiniteAmmo() {
    // Chosen before the flag flips, so the picture is the one for the state being entered.
    if (infiniteAmmoBtn) infiniteAmmoBtn->setSprite(infiniteAmmo ? infiniteAmmoOFF : infiniteAmmoON);
    infiniteAmmo = !infiniteAmmo;
}

}  // namespace rd
