/*
 * Turns a windowed run into a script that the headless runner can replay. Input calls only queue
 * lines in pending_, because the time they belong to is known once beforeFrame() sets nowNs_; the
 * frame then runs, and afterFrame() adds the deliveries and clock readings gathered meanwhile.
 * Text passes from writer_ into out_, and writeOut() moves it to the file descriptor once per
 * frame. The header waits for the first frame, or for finish() if none came, so that the replay
 * command can still be extended after start().
 */
#include "desktop/recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "app/script.h"
#include "engine/base/quote.h"
#include "engine/base/stored_file.h"
#include "platform/settings.h"

namespace rd {

namespace {

/// Seconds since 1970 of a wall-clock reading as "YYYY-MM-DDTHH:MM:SS" (what --now reads).
std::string dateTimeText(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division truncates toward zero, so a time before 1970 leaves a negative rest. For -1 this
    // gives day -1 and rest 86399, which prints as 1969-12-31T23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    const std::int64_t z = days + 719468;
    // Shifting negative z by 146096 makes the division round down, which keeps doe within 0 to
    // 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Years are counted from 1 March here, so a leap day falls at the end and month lengths follow
    // one formula. Day 0 gives doy 306, mp 10, d 1 and m 1; January and February belong to the
    // next calendar year, hence the 1 added to y, giving 1970-01-01.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld", static_cast<long long>(y),
                  static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(rest / 3600),
                  static_cast<long long>(rest % 3600 / 60), static_cast<long long>(rest % 60));
    return buf;
}

/// A zone's offset from UTC as --now reads it after the date-time: "Z", "+09:00", "-05:30".
std::string offsetText(std::int64_t seconds) {
    if (seconds == 0) return "Z";
    const std::int64_t a = seconds < 0 ? -seconds : seconds;
    char buf[32];
    // The sign comes from the original value, since the hours alone can be zero: -1800 becomes
    // "-00:30".
    std::snprintf(buf, sizeof buf, "%c%02lld:%02lld", seconds < 0 ? '-' : '+', static_cast<long long>(a / 3600),
                  static_cast<long long>(a % 3600 / 60));
    return buf;
}

// Quotes a word for a POSIX shell unless it holds only characters from the plain list. An empty
// string becomes '' so that it still counts as an argument, and it's becomes 'it'\''s': close the
// quote, add an escaped one, open again.
std::string shellWord(const std::string& s) {
    bool plain = !s.empty();
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.' || c == '/' || c == ':' || c == ',' || c == '@'))
            plain = false;
    if (plain) return s;
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

// writer_ is bound to out_, so out_ must stay declared before it in the class. Opening empties an
// existing file at once; a failure other than an interrupted call leaves fd_ negative for start()
// to report.
Recorder::Recorder(std::filesystem::path file) : file_(std::move(file)), writer_(out_) {
    do {
        fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd_ < 0 && errno == EINTR);
}

Recorder::~Recorder() {
    if (fd_ >= 0) ::close(fd_);
}

void Recorder::writeOut() {
    const std::string text = out_.str();
    // Emptied even after a failure, so that a long run does not pile up text that can no longer be
    // written.
    out_.str({});
    if (fd_ < 0 || failed_) return;
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        // A write may take only part of the text, so the loop goes on from where it stopped. Zero
        // counts as failure too, or the loop could spin forever. failed_ is never reset: later
        // frames are dropped rather than written after a gap.
        if (n <= 0) {
            failed_ = true;
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

std::filesystem::path Recorder::settingsCopyOf(const std::filesystem::path& file) {
    return file.string() + ".settings.json";
}

std::unique_ptr<Recorder> Recorder::start(const std::filesystem::path& file, const RunOptions& options,
                                          const DeviceClock& clock, std::string& error) {
    std::unique_ptr<Recorder> r(new Recorder(file));
    if (r->fd_ < 0) {
        error = "--record: cannot write " + quote(file.string());
        return nullptr;
    }
    // The game's settings as they were when the run began: the replay starts from the same.
    namespace fs = std::filesystem;
    const fs::path settings = options.settings.empty() ? Settings::defaultFile() : options.settings;
    const fs::path copy = settingsCopyOf(file);
    std::error_code ec;
    // A copy left by an earlier recording of the same name must not pass for this run's settings
    // when there are none to copy.
    fs::remove(copy, ec);
    const StoredRead current = readStored(settings, kMaxSettingsBytes);
    const bool copied =
        current.status == StoredRead::Status::Read && writeStored(copy, current.text).empty();

    std::string replay = "rangeday --headless";
    if (!options.scene.empty()) replay += " --scene " + shellWord(options.scene);
    replay += " --seed " + std::to_string(options.seed.value_or(1)) + " --now " + dateTimeText(clock.localStart) +
              offsetText(clock.utcOffset) + " --ads " +
              shellWord(options.ads);
    r->replay_ = replay;
    r->copied_ = copied;
    return r;
}

void Recorder::noteDisplay(int vSyncCount, int refreshRate) {
    replay_ += " --vsync " + std::to_string(vSyncCount) + " --refresh " + std::to_string(refreshRate);
}

void Recorder::writeHeader() {
    ScriptWriter& w = writer_;
    w.comment(std::string(kRecordingHeader.substr(2)) + " Replay it with");
    // Only the file name is given, so the command is meant to be run from the recording's own
    // folder.
    w.comment("  " + replay_ + " --settings COPY --script " + shellWord(file_.filename().string()));
    if (copied_) {
        w.comment("where COPY is a copy of " + settingsCopyOf(file_.filename()).string() +
                  " (the settings the run began with; the game saves into it).");
    } else {
        w.comment("where COPY names a file that does not exist (the run began with no settings file).");
    }
    w.comment("Attach both files to a bug report. Each frame line gives the real length of the frames it names;");
    w.comment("\"loaded\" and \"answer\" lines say in which frame a scene load finished and an ad answer came,");
    w.comment("\"clock\" lines the first readings of the live clock in a frame.");
    headerWritten_ = true;
}

// The caller's clock is borrowed and must outlive its use through the returned wrapper.
FrameClock& Recorder::clock(FrameClock& live) {
    clock_.live_ = &live;
    return clock_;
}

std::int64_t Recorder::RecordingClock::nowNs() {
    const std::int64_t v = live_->nowNs();
    // The game gets every reading unchanged; only the noting is limited. A ninth reading in a
    // frame, or one taken between frames, is returned but not recorded.
    if (recorder_.inFrame_ && recorder_.readings_.size() < kReadingsPerFrame) recorder_.readings_.push_back(v);
    return v;
}

void Recorder::buttonSet(const std::string& name, bool held) {
    pending_.push_back({"button " + name + (held ? " down" : " up"), name == "Fire1" ? "fire" : ""});
}

void Recorder::touchedDown(int fingerId, float x, float y) {
    pending_.push_back({"touch " + std::to_string(fingerId) + " " + formatFloat(x) + " " + formatFloat(y), {}});
}

void Recorder::touchedUp(int fingerId) { pending_.push_back({"lift " + std::to_string(fingerId), {}}); }

void Recorder::pointerSet(bool down) { pending_.push_back({down ? "pointer down" : "pointer up", {}}); }

void Recorder::backReleased() { pending_.push_back({"back", {}}); }

void Recorder::accelerationSet(Vec3 a) {
    // Exactly zero x and y with z below -1 earns the note; the recorded action is the same either
    // way.
    const bool shake = a.x == 0.0f && a.y == 0.0f && a.z < -1.0f;
    pending_.push_back({"accel " + formatFloat(a.x) + " " + formatFloat(a.y) + " " + formatFloat(a.z),
                        shake ? "shake" : ""});
}

void Recorder::scrolled(float dx, float dy, float x, float y) {
    pending_.push_back(
        {"scroll " + formatFloat(dx) + " " + formatFloat(dy) + " " + formatFloat(x) + " " + formatFloat(y), {}});
}

void Recorder::beforeFrame(std::int64_t frame, std::int64_t previousNs, std::int64_t lengthNs) {
    if (!headerWritten_) writeHeader();
    inFrame_ = true;
    // Frame 0 has no predecessor, so it gets no frame line and its actions stand at time 0. Later,
    // a previous time of 1000000000 and a length of 16700000 put them at 1016700000.
    if (frame > 0) writer_.frame(previousNs, lengthNs);
    nowNs_ = frame > 0 ? previousNs + lengthNs : 0;
    for (const Line& l : pending_) writer_.action(nowNs_, l.action, l.note);
    pending_.clear();
}

void Recorder::pauseChanged(bool paused) { writer_.action(nowNs_, paused ? "pause" : "resume"); }

void Recorder::traced(const std::string& line) {
    // Held until afterFrame(), so deliveries traced while the first scene loads are written with
    // frame 0.
    if (auto d = deliveryIn(line)) arrived_.push_back(std::move(*d));
}

void Recorder::afterFrame() {
    inFrame_ = false;
    for (const Delivery& d : arrived_) writer_.action(nowNs_, d.text());
    arrived_.clear();
    if (!readings_.empty()) {
        // Readings 5 and 9 become the single line "clock 5 9".
        std::string line = "clock";
        for (std::int64_t v : readings_) {
            line += ' ';
            line += std::to_string(v);
        }
        writer_.action(nowNs_, line);
        readings_.clear();
    }
    // This frame's length is known: its line goes out with the frame's others.
    writer_.flush();
    writeOut();
}

std::string Recorder::finish() {
    // Input still pending is not written, as no frame took it in.
    if (!headerWritten_) writeHeader();
    // One nanosecond on: the replay stops before its next frame, as the window did.
    writer_.action(nowNs_ + 1, "quit");
    writer_.flush();
    writeOut();
    if (failed_ || !writer_.good()) return "--record: cannot write " + quote(file_.string());
    return {};
}

}  // namespace rd
