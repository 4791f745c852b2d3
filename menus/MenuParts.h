// What the menu screens share: the click, showing and hiding their parts, the progress bar of
// a background load, and the scroll view's local space. Each screen composes these; none of
// them holds state.
#pragma once

#include <algorithm>
#include <string_view>

#include "platform/audio.h"
#include "platform/framework.h"
#include "platform/scroll.h"
#include "platform/ui.h"

namespace rd::menu {

/// Address opened when a scene authors none: a placeholder of the maker's privacy page.
inline constexpr std::string_view kPrivacyPolicyUrl = "https://rangeday.example/privacy";
/// Volume of every menu button's click.
inline constexpr float kClickVolume = 0.7f;

/// One click, overlapping whatever already plays; nothing without a source or a clip.
inline void playClick(AudioSource* source, AudioClip* clip) {
    if (source && clip) source->playOneShot(clip, kClickVolume);
}

/// The progress bar's value for a reported load progress: 0.9 already fills the bar.
inline float progressBarValue(float progress) {
    return std::clamp(progress / 0.9f, 0.0f, 1.0f);
}

inline void show(Component* c, bool on) {
    if (c) c->gameObject().setActive(on);
}
inline void show(Transform* t, bool on) {
    if (t) t->gameObject().setActive(on);
}
inline void show(GameObject* o, bool on) {
    if (o) o->setActive(on);
}

/// A world position in the scroll view's local space. The menus' scroll views neither turn nor
/// scale, so their local space is the world moved to their own position.
inline Vec3 toScrollLocal(const ScrollRect* view, Vec3 world) {
    return view ? world - view->transform().position() : world;
}

}  // namespace rd::menu
