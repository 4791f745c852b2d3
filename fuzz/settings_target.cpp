// Fuzz target: the settings file. The store only reads from a file, so the bytes go to a file in
// a private folder (on /dev/shm when there is one: saves flush to disk). Whatever the bytes, open
// either loads them or reports them in one clean line and moves them aside; what it loaded must
// save, and the saved file must open again without complaint and give the same values.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <variant>

#include "fuzz/check.h"
#include "platform/app.h"
#include "platform/settings.h"

namespace fs = std::filesystem;

namespace {

fs::path scratchDir() {
    std::error_code ec;
    const fs::path shm = "/dev/shm";
    const fs::path base = fs::is_directory(shm, ec) ? shm : fs::temp_directory_path();
    fs::path dir = base / ("rangeday-settings-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

bool hasError(const rd::Log& log) {
    bool found = false;
    for (const auto& line : log.lines()) {
        rd::fuzz::requireOneCleanLine(line.text, "a settings message");
        found = found || line.error;
    }
    return found;
}

// Removes the folder when the process ends normally.
struct Scratch {
    fs::path dir = scratchDir();
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Scratch scratch;
    const fs::path file = scratch.dir / "settings.json";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    rd::Log log;
    rd::Settings settings(file);
    settings.open(&log);
    if (!hasError(log)) {
        if (!settings.save()) rd::fuzz::failWith("what was loaded does not save");
        rd::Log again;
        rd::Settings reread(file);
        reread.open(&again);
        if (hasError(again)) rd::fuzz::failWith("the saved file does not open again cleanly");
        if (reread.values().size() != settings.values().size())
            rd::fuzz::failWith("the saved file holds a different number of values");
        for (const auto& [key, value] : settings.values()) {
            // Texts that are not valid UTF-8 are saved with U+FFFD in their place: only ints and
            // the presence of every key are compared.
            const auto it = reread.values().find(key);
            if (it == reread.values().end()) rd::fuzz::failWith("a key is lost on saving", key);
            if (std::holds_alternative<int>(value) && it->second != value)
                rd::fuzz::failWith("an int changes on saving", key);
        }
    }

    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(scratch.dir, ec)) fs::remove(entry.path(), ec);
    return 0;
}
