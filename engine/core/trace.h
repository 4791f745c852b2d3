// The trace: one JSON object per line for every call the game makes on a platform service with
// an effect outside the component. Tests, replays and headless runs read it.
//
// Every line starts with "f" (frame number from 0), "t" (scaled game time, s), "rt" (real time,
// s) and "ev" (the kind); the fields that follow depend on the kind. Numbers are written in
// their shortest form that reads back to the same value.
//
//   trace.event("sound").str("op", "oneshot").str("clip", clip.name).num("volume", v);
//
// The line is written when the builder goes out of scope. With no sink attached nothing is
// formatted at all. Lines are built in one buffer the trace keeps and reuses, so an event costs
// no allocation once the buffer has grown to the longest line; an event begun while another is
// being built (a value computed by a call that traces) is built past it and written first.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/math.h"

namespace rd {

class Time;

class Trace {
public:
    Trace() = default;
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    class Event {
    public:
        Event(Event&&) = delete;
        ~Event();
        Event& str(std::string_view key, std::string_view value);
        Event& num(std::string_view key, double value);
        Event& num(std::string_view key, float value);
        Event& num(std::string_view key, int value);
        Event& num(std::string_view key, std::int64_t value);
        Event& boolean(std::string_view key, bool value);
        Event& vec(std::string_view key, Vec3 value);
        /// Appends an already formatted JSON value.
        Event& raw(std::string_view key, std::string_view json);

    private:
        friend class Trace;
        Event(Trace* t, std::string_view kind);
        void key(std::string_view k);
        Trace* trace_;  // null when tracing is off
        std::size_t begin_ = 0;  // where this line starts in the trace's buffer
    };

    /// Writes to `out` (not owned); null turns this sink off.
    void setSink(std::ostream* out);
    /// Writes to the open file descriptor `fd` (not owned) with write(2), in blocks; -1 turns
    /// this sink off. Pending lines are written by flush(), by another setFile() and on
    /// destruction.
    void setFile(int fd);
    /// Also hands each finished line to `listener` (tests).
    void setListener(std::function<void(const std::string&)> listener) { listener_ = std::move(listener); }
    bool on() const { return out_ != nullptr || fd_ >= 0 || static_cast<bool>(listener_); }
    void attachTime(const Time* time) { time_ = time; }
    /// Writes what is pending for the file descriptor; false when the write failed.
    bool flush();

    Event event(std::string_view kind);

    static void appendString(std::string& out, std::string_view s);
    static void appendNumber(std::string& out, double v);
    static void appendNumber(std::string& out, float v);

private:
    void finish(std::size_t begin);
    std::ostream* out_ = nullptr;
    int fd_ = -1;
    std::function<void(const std::string&)> listener_;
    const Time* time_ = nullptr;
    std::string line_;     // lines being built, innermost last
    std::string pending_;  // finished lines not yet written to fd_
};

}  // namespace rd
