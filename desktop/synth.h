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
/// - recipes by `clip.synth`: "gunshot" (params body, crack, tail in 0..1), "click" (freq),
///   "reload" (clicks), "sweep" (from, to in Hz), "shell" (freq), "servo" (freq; loopable, starts
///   at a zero crossing and wraps onto one), "flame" (loopable roar), "explosion", "whoosh"; any
///   other kind gives a short soft beep. Missing params take sensible defaults, out-of-range ones
///   are clamped.
std::vector<float> synthesize(const AudioClip& clip, int sampleRate);

/// Whether `kind` names one of the recipes above (content checks use it: a misspelt recipe
/// would only beep).
bool isRecipe(std::string_view kind);

}  // namespace rd
