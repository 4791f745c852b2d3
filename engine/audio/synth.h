// Sound recipes: turns a clip's synthesis recipe into samples, so the game ships without audio
// files. Every clip sounds the same on every run and machine.
#pragma once

#include <string_view>
#include <vector>

#include "platform/audio.h"

namespace rd {

/// Renders `clip` as mono samples at `sampleRate` Hz.
///
/// Contract:
/// - exactly round(clip.length * sampleRate) samples (none for a length or rate that is not
///   positive and finite);
/// - every sample finite and within [-0.9, 0.9];
/// - deterministic: the same clip (name, recipe, params, length) and rate give the same samples;
///   noise comes from a private generator seeded from the clip's name, never the game's Random;
/// - recipes by `clip.synth`: "gunshot" (params calibre in mm, barrel in m, takes, charge in g
///   of propellant and velocity in m/s (both guessed from calibre and barrel when missing; the
///   charge and the bore set how loud the shot is, a bullet slower than sound has no crack);
///   body, crack and tail in 0..1 shape the mix), "click" (freq), "clack" (freq, knock 0..1: a
///   mechanism's impact), "motor" (burn in s: a rocket's roar), "reload" (clicks; 0 for only
///   a soft rustle of the hands, where the clip's parts sound instead), "sweep" (from, to in Hz),
///   "shell" (freq), "servo" (freq; loopable, starts at a zero crossing and wraps onto one),
///   "flame" (loopable roar), "explosion" (charge in kg), "whoosh"; any other kind gives a short
///   soft beep. Missing params take sensible defaults, out-of-range ones are clamped.
std::vector<float> synthesize(const AudioClip& clip, int sampleRate);

/// Shots are rendered in several takes, so that a burst is not one sound repeated.
constexpr int kGunshotTakes = 4;
constexpr int kMaxTakes = 8;
/// How many takes `clip` has: the shot's param "takes" (1 to kMaxTakes, default kGunshotTakes);
/// 1 for every other recipe.
int takesOf(const AudioClip& clip);
/// Take `take` (clamped to the clip's takes) of `clip`, under the contract above; take 0 is
/// `synthesize(clip, sampleRate)`. Takes differ in their noise, resonances and thump.
std::vector<float> synthesizeTake(const AudioClip& clip, int sampleRate, int take);

/// A shot's layers, to judge one on its own.
enum class ShotLayer { All, Crack };
/// One layer of take `take` of `clip`, at the level it has in the whole shot (All is
/// synthesizeTake); a recipe other than "gunshot" is all one layer.
std::vector<float> synthesizeShotLayer(const AudioClip& clip, int sampleRate, int take,
                                       ShotLayer layer);

/// Whether `kind` names one of the recipes above (content checks use it: a misspelt recipe
/// would only beep).
bool isRecipe(std::string_view kind);

}  // namespace rd
