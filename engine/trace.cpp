/*
 * Builds each trace line in a string owned by a temporary Event. The constructor writes the common
 * fields, the chained field methods append theirs, and the destructor closes the object and hands
 * it to write. Whether tracing is on is decided once, in event(): a null trace_ turns every later
 * call on that Event into a no-op.
 */
#include "engine/trace.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/time.h"

namespace rd {

namespace {
template <class F>
void appendFloating(std::string& out, F v) {
    if (!std::isfinite(v)) {  // JSON has no NaN or infinity
        out += "null";
        return;
    }
    char buf[40];
    // to_chars without a precision gives the shortest round-trip form, at most 24 characters for a
    // double, so the buffer can't run out.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}
}  // namespace

void Trace::appendNumber(std::string& out, double v) { appendFloating(out, v); }
// Kept apart from the double overload because widening first would lengthen the text: 0.1f is
// written as 0.1, not 0.10000000149011612.
void Trace::appendNumber(std::string& out, float v) { appendFloating(out, v); }

void Trace::appendString(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    static const char* hex = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[(c >> 4) & 0xf];
                    out += hex[c & 0xf];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// Event can't be moved, so this relies on guaranteed elision: the object is built in the caller's
// place and its destructor writes the line once.
Trace::Event Trace::event(std::string_view kind) { return Event(on() ? this : nullptr, kind); }

Trace::Event::Event(Trace* t, std::string_view kind) : trace_(t) {
    if (!trace_) return;
    const Time* time = trace_->time_;
    line_ = "{\"f\":";
    // A count below zero, as before the first frame, is written as 0; without an attached clock
    // all three time fields are 0.
    line_ += std::to_string(time ? std::max<std::int64_t>(time->frameCount(), 0) : 0);
    line_ += ",\"t\":";
    appendNumber(line_, time ? time->gameSeconds() : 0.0);
    line_ += ",\"rt\":";
    appendNumber(line_, time ? time->realSeconds() : 0.0);
    line_ += ",\"ev\":";
    appendString(line_, kind);
}

void Trace::write(const std::string& line) {
    if (out_) {
        *out_ << line << '\n';
    }
    if (listener_) listener_(line);
}

Trace::Event::~Event() {
    if (!trace_) return;
    line_ += '}';
    trace_->write(line_);
}

void Trace::Event::key(std::string_view k) {
    line_ += ',';
    appendString(line_, k);
    line_ += ':';
}

Trace::Event& Trace::Event::str(std::string_view k, std::string_view value) {
    if (trace_) { key(k); appendString(line_, value); }
    return *this;
}
Trace::Event& Trace::Event::num(std::string_view k, double value) {
    if (trace_) { key(k); appendNumber(line_, value); }
    return *this;
}
Trace::Event& Trace::Event::num(std::string_view k, float value) {
    if (trace_) { key(k); appendNumber(line_, value); }
    return *this;
}
Trace::Event& Trace::Event::num(std::string_view k, int value) {
    if (trace_) { key(k); line_ += std::to_string(value); }
    return *this;
}
Trace::Event& Trace::Event::num(std::string_view k, std::int64_t value) {
    if (trace_) { key(k); line_ += std::to_string(value); }
    return *this;
}
Trace::Event& Trace::Event::boolean(std::string_view k, bool value) {
    if (trace_) { key(k); line_ += value ? "true" : "false"; }
    return *this;
}
Trace::Event& Trace::Event::vec(std::string_view k, Vec3 v) {
    if (trace_) {
        key(k);
        line_ += '[';
        appendNumber(line_, v.x);
        line_ += ',';
        appendNumber(line_, v.y);
        line_ += ',';
        appendNumber(line_, v.z);
        line_ += ']';
    }
    return *this;
}
Trace::Event& Trace::Event::raw(std::string_view k, std::string_view json) {
    // The text goes in unescaped and unchecked, so the caller must pass one complete JSON value on
    // a single line.
    if (trace_) { key(k); line_ += json; }
    return *this;
}

}  // namespace rd
