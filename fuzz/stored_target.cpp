// Fuzz target: the stored files other than the settings (fuzz_settings has those): the consent
// answers, the rate prompt's state and the window's file (its place, then the comfort options).
// The same bytes go to each, in a private folder (on /dev/shm when there is one: saves flush to
// disk). Whatever the bytes, each reader either loads them or reports them in clean lines; what
// it loaded must save, and the saved file must read again without complaint and the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "desktop/comfort_options.h"
#include "desktop/window_place.h"
#include "fuzz/check.h"
#include "platform/app.h"
#include "platform/consent.h"
#include "platform/rate_prompt.h"

namespace fs = std::filesystem;

namespace {

fs::path scratchDir() {
    std::error_code ec;
    const fs::path shm = "/dev/shm";
    const fs::path base = fs::is_directory(shm, ec) ? shm : fs::temp_directory_path();
    fs::path dir = base / ("rangeday-stored-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return dir;
}

// Removes the folder when the process ends normally.
struct Scratch {
    fs::path dir = scratchDir();
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

bool hasError(const rd::Log& log) {
    bool found = false;
    for (const auto& line : log.lines()) {
        rd::fuzz::requireOneCleanLine(line.text, "a stored file's message");
        found = found || line.error;
    }
    return found;
}

/// Each line said on `err` clean; whether anything was said.
bool saidSomething(const std::string& err) {
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        rd::fuzz::requireOneCleanLine(line, "a window file's message");
    if (!err.empty() && err.back() != '\n')
        rd::fuzz::failWith("a window file's message does not end its line", err);
    return !err.empty();
}

void put(const fs::path& file, const std::uint8_t* data, std::size_t size) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void consent(const fs::path& settings) {
    rd::Log log;
    rd::Consent c;
    c.attach(nullptr, &log);
    c.open(rd::Consent::fileBeside(settings));
    const bool damaged = hasError(log);
    const rd::ConsentState before = c.state("Ads");
    auto d = c.createDialog();
    d->addSection("Fuzz", "t", "d", true);
    c.show(d);
    c.close();
    if (hasError(log) != damaged) rd::fuzz::failWith("the consent answers do not save");
    rd::Log again;
    rd::Consent reread;
    reread.attach(nullptr, &again);
    reread.open(rd::Consent::fileBeside(settings));
    if (hasError(again)) rd::fuzz::failWith("the saved consent answers do not read again cleanly");
    if (reread.state("Fuzz") != rd::ConsentState::Yes)
        rd::fuzz::failWith("the answer given is lost");
    if (reread.state("Ads") != before) rd::fuzz::failWith("an answer read changes on saving");
}

void ratePrompt(const fs::path& settings) {
    rd::Log log;
    rd::App app;
    app.setLocalClockStart(86400 * 40);
    rd::RatePrompt p;
    p.attach(nullptr, &log, &app);
    p.setFile(rd::RatePrompt::fileBeside(settings));
    const bool damaged = hasError(log);
    p.showIfDue();  // counts the run and saves
    if (hasError(log) != damaged) rd::fuzz::failWith("the rate prompt's state does not save");
    rd::Log again;
    rd::RatePrompt reread;
    reread.attach(nullptr, &again, &app);
    reread.setFile(rd::RatePrompt::fileBeside(settings));
    if (hasError(again))
        rd::fuzz::failWith("the saved rate prompt state does not read again cleanly");
    if (reread.launches() != p.launches() || reread.done() != p.done())
        rd::fuzz::failWith("the rate prompt's state changes on saving");
}

void windowFile(const fs::path& settings) {
    const fs::path file = rd::WindowPlace::fileBeside(settings);
    std::ostringstream err;
    const std::optional<rd::WindowPlace> place = rd::WindowPlace::read(file, err);
    rd::ComfortOptions options = rd::ComfortOptions::read(file, err);
    saidSomething(err.str());
    options.noShake = !options.noShake;
    std::ostringstream saving;
    if (!options.write(file, saving))
        rd::fuzz::failWith("the comfort options do not save", saving.str());
    if (!rd::WindowPlace{7, 8, 450, 800}.write(file, saving))
        rd::fuzz::failWith("the place does not save", saving.str());
    std::ostringstream again;
    const std::optional<rd::WindowPlace> back = rd::WindowPlace::read(file, again);
    const rd::ComfortOptions reread = rd::ComfortOptions::read(file, again);
    if (saidSomething(again.str()))
        rd::fuzz::failWith("the saved window file does not read again cleanly", again.str());
    if (!back || back->x != 7 || back->y != 8) rd::fuzz::failWith("the place saved is lost");
    if (reread.noShake != options.noShake || reread.reducedFlashing != options.reducedFlashing ||
        reread.acoustic != options.acoustic)
        rd::fuzz::failWith("the comfort options change on saving");
    (void)place;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Scratch scratch;
    const fs::path settings = scratch.dir / "settings.json";
    put(rd::Consent::fileBeside(settings), data, size);
    put(rd::RatePrompt::fileBeside(settings), data, size);
    put(rd::WindowPlace::fileBeside(settings), data, size);
    consent(settings);
    ratePrompt(settings);
    windowFile(settings);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(scratch.dir, ec))
        fs::remove_all(entry.path(), ec);
    return 0;
}
