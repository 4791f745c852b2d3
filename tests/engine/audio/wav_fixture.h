// Sound files for the mixer's tests: WAV files built part by part, so that each damaged one is
// wrong in one way, and a sound folder of a test's own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/audio/mixer.h"

namespace rd::test {

/// A WAV file's parts, each of which a damaged file gets wrong in its own way. Its sound: a 500 Hz
/// sine, 0.8 loud on the first channel and 0.2 on the others (0.5 on the only one).
struct Wav {
    std::uint16_t tag = 1;  // 1 PCM, 3 float, 0xFFFE the extended form naming either
    std::uint16_t channels = 2;
    std::uint32_t rate = 24000;
    std::uint16_t bits = 16;
    double seconds = 0.25;
    std::optional<std::uint16_t> align{};      // declared; else channels * bits / 8
    std::optional<std::uint32_t> riffBytes{};  // declared; else the real ones
    std::optional<std::uint32_t> dataBytes{};
    bool dataChunk = true;
    bool listChunk = false;  // an odd-sized chunk before the data, as editors add
    bool floats = false;     // with tag 0xFFFE: float rather than PCM

    std::string bytes() const {
        std::string d;
        auto put = [&](std::uint64_t v, int n) {
            for (int k = 0; k < n; ++k) d += static_cast<char>((v >> (8 * k)) & 0xFF);
        };
        const int width = bits / 8;
        const bool extended = tag == 0xFFFE;
        d += "WAVEfmt ";
        put(extended ? 40 : 16, 4);
        put(tag, 2);
        put(channels, 2);
        put(rate, 4);
        put(std::uint64_t{rate} * channels * static_cast<unsigned>(width), 4);
        put(align.value_or(static_cast<std::uint16_t>(channels * width)), 2);
        put(bits, 2);
        if (extended) {
            put(22, 2);
            put(bits, 2);
            put(0, 4);  // no speaker positions
            put(floats ? 3 : 1, 2);
            d += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
        }
        if (listChunk) d += std::string("LIST\x05\x00\x00\x00hello\x00", 14);
        if (dataChunk) {
            const auto frames = static_cast<std::uint32_t>(std::lround(seconds * rate));
            d += "data";
            put(dataBytes.value_or(frames * channels * static_cast<unsigned>(width)), 4);
            for (std::uint32_t i = 0; i < frames; ++i) {
                const double v = std::sin(2.0 * 3.141592653589793 * 500.0 * i / rate);
                for (int c = 0; c < channels; ++c) {
                    const double x = (channels == 1 ? 0.5 : c == 0 ? 0.8 : 0.2) * v;
                    if (tag == 3 || floats)
                        put(std::bit_cast<std::uint32_t>(static_cast<float>(x)), 4);
                    else if (width == 1)
                        put(static_cast<std::uint8_t>(std::lround(128 + 127 * x)), 1);
                    else
                        put(static_cast<std::uint64_t>(
                                std::llround(std::ldexp(x, bits - 1) * 0.9999)),
                            width);
                }
            }
        }
        std::string riff = "RIFF";
        const auto real = static_cast<std::uint32_t>(d.size());
        for (int k = 0; k < 4; ++k)
            riff += static_cast<char>((riffBytes.value_or(real) >> (8 * k)) & 0xFF);
        return riff + d;
    }
};

/// A sound folder of its own for one test, gone afterwards.
class SoundFolder {
public:
    SoundFolder()
        : dir_(std::filesystem::temp_directory_path() /
               ("rangeday-mixer-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::create_directories(dir_ / "sounds");
    }
    ~SoundFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    SoundFolder(const SoundFolder&) = delete;
    SoundFolder& operator=(const SoundFolder&) = delete;

    std::filesystem::path sounds() const { return dir_ / "sounds"; }
    std::filesystem::path base() const { return dir_; }
    std::filesystem::path write(const std::filesystem::path& path, const std::string& bytes) const {
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

private:
    std::filesystem::path dir_;
};

/// The lines a mixer reports, one per refused file. Filled on the mixer's file thread: read them
/// after finishLoading().
struct Lines {
    std::vector<std::string> seen;
    rd::Mixer::Report sink() {
        return [this](const std::string& line) { seen.push_back(line); };
    }
};

}  // namespace rd::test
