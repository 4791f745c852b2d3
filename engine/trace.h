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
// formatted at all.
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
        std::string line_;
    };

    /// Writes to `out` (not owned); null turns tracing off.
    void setSink(std::ostream* out) { out_ = out; }
    /// Also hands each finished line to `listener` (tests).
    void setListener(std::function<void(const std::string&)> listener) { listener_ = std::move(listener); }
    bool on() const { return out_ != nullptr || static_cast<bool>(listener_); }
    void attachTime(const Time* time) { time_ = time; }

    Event event(std::string_view kind);

    static void appendString(std::string& out, std::string_view s);
    static void appendNumber(std::string& out, double v);
    static void appendNumber(std::string& out, float v);

private:
    void write(const std::string& line);
    std::ostream* out_ = nullptr;
    std::function<void(const std::string&)> listener_;
    const Time* time_ = nullptr;
};

}  // namespace rd
