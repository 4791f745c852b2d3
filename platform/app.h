// Application services: web addresses, seeded random numbers, the log, screen sleep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace rd {

class Trace;
class Time;

/// Every random draw of the game goes through this, so a seed reproduces a run.
class Random {
public:
    explicit Random(std::uint64_t seed = 1) : gen_(seed) {}
    void seed(std::uint64_t s) { gen_.seed(s); }

    /// Uniform in [min, max], both ends included.
    float range(float min, float max);
    /// Uniform in [min, max), max excluded; min when the range is empty.
    int range(int min, int max);
    /// Uniform in [0, 1].
    float value() { return range(0.0f, 1.0f); }

private:
    std::uint64_t below(std::uint64_t n);  // uniform in [0, n), n > 0
    std::mt19937_64 gen_;
};

/// The log: each line goes to the trace (a `log` event) as it is written; errors also to the
/// echo stream when one is set. In memory it keeps only the last kKeptLines lines, so a long
/// run that logs every frame does not grow without end; the trace has them all. Their room is
/// made with the first line and used again, so writing a line of up to kLineRoom bytes on a
/// frame allocates nothing.
class Log {
public:
    static constexpr std::size_t kKeptLines = 1000;
    static constexpr std::size_t kLineRoom = 120;

    void info(std::string_view text);
    void error(std::string_view text);

    struct Line {
        bool error;
        std::string_view text;  // valid until the line is dropped
    };
    /// The kept lines, oldest first.
    class Lines {
    public:
        class iterator {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = Line;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = Line;
            iterator(const Log* log, std::size_t i) : log_(log), i_(i) {}
            Line operator*() const { return log_->line(i_); }
            iterator& operator++() {
                ++i_;
                return *this;
            }
            iterator operator++(int) {
                iterator was = *this;
                ++i_;
                return was;
            }
            bool operator==(const iterator&) const = default;

        private:
            const Log* log_;
            std::size_t i_;
        };
        explicit Lines(const Log* log) : log_(log) {}
        std::size_t size() const { return log_->count_; }
        bool empty() const { return log_->count_ == 0; }
        Line operator[](std::size_t i) const { return log_->line(i); }
        Line front() const { return log_->line(0); }
        Line back() const { return log_->line(log_->count_ - 1); }
        iterator begin() const { return {log_, 0}; }
        iterator end() const { return {log_, log_->count_}; }

    private:
        const Log* log_;
    };
    /// The last kKeptLines lines (tests read them).
    Lines lines() const { return Lines(this); }
    /// Lines written before the oldest one kept.
    std::size_t dropped() const { return dropped_; }
    void attachTrace(Trace* trace) { trace_ = trace; }
    /// Also writes each error to `out` as one line "rangeday: TEXT", control bytes escaped
    /// (front ends); null: not.
    void setEcho(std::ostream* out) { echo_ = out; }

private:
    struct Slot {
        bool error = false;
        std::size_t size = 0;
        std::string longer;  // a line that does not fit the slot's room
    };
    void keep(bool error, std::string_view text);
    Line line(std::size_t i) const;  // i from the oldest kept

    Trace* trace_ = nullptr;
    std::vector<Slot> slots_;       // kKeptLines once the first line is written, a ring
    std::unique_ptr<char[]> room_;  // kLineRoom bytes for each slot
    std::size_t first_ = 0;         // the oldest line's slot
    std::size_t count_ = 0;
    std::size_t dropped_ = 0;
    std::ostream* echo_ = nullptr;
};

/// Opens addresses in the system browser (desktop) or only records them (headless).
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void open(const std::string& address) = 0;
};

class App {
public:
    /// Opens an http or https address; anything else is refused with an error in the log.
    /// Returns whether it was handed on.
    bool openURL(std::string_view address);
    /// Whether the application has been asked to quit.
    bool quitRequested() const { return quit_; }
    void quit() { quit_ = true; }

    void attach(Trace* trace, Log* log, UrlOpener* opener) { trace_ = trace; log_ = log; opener_ = opener; }

    /// The device's local clock: seconds since 1970 as a local wall-clock reading (no zone
    /// arithmetic: what the phone would show), set at start and advancing with real time.
    void setLocalClockStart(std::int64_t localSecondsAtStart) { clockStart_ = localSecondsAtStart; }
    void attachTime(const Time* time) { time_ = time; }
    double localNow() const;
    /// Seconds the device's local clock runs ahead of UTC (0 unless a front end says otherwise).
    void setUtcOffset(std::int64_t seconds) { utcOffset_ = seconds; }
    /// The current UTC time, seconds since 1970.
    double utcNow() const { return localNow() - static_cast<double>(utcOffset_); }

private:
    std::int64_t clockStart_ = 0;
    std::int64_t utcOffset_ = 0;
    const Time* time_ = nullptr;
    Trace* trace_ = nullptr;
    Log* log_ = nullptr;
    UrlOpener* opener_ = nullptr;
    bool quit_ = false;
};

}  // namespace rd
