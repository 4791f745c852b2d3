// Sound files a player puts in place of a clip's recipe: WAV files, checked against their real
// size and the limits below before anything is allocated from what they declare, and brought to
// the mixer's rate.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace rd {

// What a sound file may be: a gun's sound, not an album. PCM of 8, 16, 24 or 32 bits or 32-bit
// float, mono or stereo, at a rate in this range, and at most this long.
constexpr int kMinSoundFileRate = 8000;
constexpr int kMaxSoundFileRate = 192000;
constexpr int kMaxSoundFileChannels = 2;
constexpr int kMaxSoundFileSeconds = 30;
/// The longest sound at the highest rate in the widest samples, and room for the chunks a sound
/// editor adds; a larger file is refused before it is read.
constexpr std::uintmax_t kMaxSoundFileBytes =
    std::uintmax_t{kMaxSoundFileSeconds} * kMaxSoundFileRate * kMaxSoundFileChannels * 4 +
    (1u << 20);

/// Why the WAV file at `path` is not played ("is not a WAV file", "has 9 channels; ..."), or
/// empty when it is: `samples` then holds it as mono float within [-1, 1] at `rate` Hz, its
/// channels averaged. Raised `stop` ends the reading early, and the reason then says so.
std::string readSoundFile(const std::string& path, int rate, const std::atomic<bool>& stop,
                          std::vector<float>& samples);

}  // namespace rd
