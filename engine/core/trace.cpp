/*
 * Builds trace lines as JSON text and hands each finished one to the sinks that are set. event()
 * starts a line at the end of the shared buffer `line_`, the chained calls append fields to it,
 * and the Event's destructor calls finish(), which delivers the line and cuts it off the buffer
 * again. The stream and the listener get each line at once, while lines for the file descriptor
 * gather in `pending_` until a block is full or flush() is called. Events must therefore end in
 * the reverse order of their start, as nested temporaries do.
 */
#include "engine/core/trace.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>

#include "platform/time.h"

namespace rd {

namespace {
constexpr std::size_t kFileBlock = 64 * 1024;  // written to the file descriptor in blocks of this

// A template so that a float is formatted as a float: 0.1f comes out as 0.1, where widening it to
// double first would give 0.10000000149011612.
template <class F>
void appendFloating(std::string& out, F v) {
    if (!std::isfinite(v)) {  // JSON has no NaN or infinity
        out += "null";
        return;
    }
    char buf[40];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

template <class I>
void appendInteger(std::string& out, I v) {
    // The longest 64-bit value takes 20 characters with its sign, so to_chars cannot run out of
    // room.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

// The cast keeps bytes from 0x80 up out of the control range where char is signed, so UTF-8 text
// passes through unescaped.
bool needsEscape(char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; }
}  // namespace

void Trace::appendNumber(std::string& out, double v) { appendFloating(out, v); }
void Trace::appendNumber(std::string& out, float v) { appendFloating(out, v); }

// Writes `s` as a JSON string, quotes included, alternating between plain runs and single escaped
// characters. An empty text gives just the two quotes.
void Trace::appendString(std::string& out, std::string_view s) {
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        // The run up to the next character that needs escaping goes in at once.
        std::size_t j = i;
        while (j < s.size() && !needsEscape(s[j])) ++j;
        out.append(s.data() + i, j - i);
        if (j == s.size()) break;
        const char c = s[j];
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                static const char* hex = "0123456789abcdef";
                const char u[6] = {'\\', 'u', '0', '0', hex[(c >> 4) & 0xf], hex[c & 0xf]};
                out.append(u, sizeof u);
            }
        }
        i = j + 1;
    }
    out += '"';
}

Trace::~Trace() { flush(); }

void Trace::setSink(std::ostream* out) { out_ = out; }

void Trace::setFile(int fd) {
    // Must come before the descriptor changes, so that lines already gathered go to the file they
    // were meant for.
    flush();
    fd_ = fd;
    // A whole block and the longest line past it, at once: the buffer never regrows as a quiet
    // run (a few lines a second) slowly fills its first block.
    if (fd_ >= 0) pending_.reserve(2 * kFileBlock);
}

// Writes everything gathered so far, going on from `done` when write() takes only part of it. With
// no descriptor set it just empties the buffer and returns true.
bool Trace::flush() {
    bool ok = true;
    std::size_t done = 0;
    while (fd_ >= 0 && done < pending_.size()) {
        const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
        // A signal interrupted the call before anything was written, so the same bytes are tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Emptied after a failure too: the unwritten rest is dropped, and the buffer cannot grow
    // without limit on a descriptor that keeps failing.
    pending_.clear();
    return ok;
}

// Whether tracing is on is settled here for the whole event; with a null trace each field call
// does nothing but return.
Trace::Event Trace::event(std::string_view kind) { return Event(on() ? this : nullptr, kind); }

Trace::Event::Event(Trace* t, std::string_view kind) : trace_(t) {
    if (!trace_) return;
    std::string& line = trace_->line_;
    // Not 0 when another event is still being built: this line then starts right after the
    // unfinished one.
    begin_ = line.size();
    const Time* time = trace_->time_;
    line += "{\"f\":";
    // A frame count below 0 is written as 0, and so are the frame and both times when no clock is
    // attached.
    appendInteger(line, time ? std::max<std::int64_t>(time->frameCount(), 0) : std::int64_t{0});
    line += ",\"t\":";
    appendNumber(line, time ? time->gameSeconds() : 0.0);
    line += ",\"rt\":";
    appendNumber(line, time ? time->realSeconds() : 0.0);
    line += ",\"ev\":";
    appendString(line, kind);
}

// Closes the object and delivers it. `begin` is an offset and not a pointer because the buffer may
// move as it grows.
void Trace::finish(std::size_t begin) {
    line_ += "}\n";
    const char* text = line_.data() + begin;
    const std::size_t size = line_.size() - begin;  // the newline included
    if (out_) out_->write(text, static_cast<std::streamsize>(size));
    if (fd_ >= 0) {
        pending_.append(text, size);
        if (pending_.size() >= kFileBlock) flush();
    }
    // The listener gets a copy of its own, without the newline.
    if (listener_) listener_(std::string(text, size - 1));
    // Cuts off this line only. If an outer event had 40 characters built, the inner one began at
    // 40 and the buffer returns to 40, ready for the outer event's next field.
    line_.resize(begin);
}

Trace::Event::~Event() {
    if (trace_) trace_->finish(begin_);
}

// The leading comma is always right, since the constructor has already written the first fields.
void Trace::Event::key(std::string_view k) {
    std::string& line = trace_->line_;
    line += ',';
    appendString(line, k);
    line += ':';
}

Trace::Event& Trace::Event::str(std::string_view k, std::string_view value) {
    if (trace_) { key(k); appendString(trace_->line_, value); }
    return *this;
}
Trace::Event& Trace::Event::num(std::string_view k, double value) {
    if (trace_) { key(k); appendNumber(trace_->line_, value); }
    return *this;
}
Trace::Event& Trace::Event::num(std::string_view k, float value) {
    if (trace_) { key(k); appendNumber(trace_->line_, value); }
    return *this;
}
Trace::Event& Trace::Event::num(std::string_view k, int value) {
    if (trace_) { key(k); appendInteger(trace_->line_, value); }
    return *this;
}
Trace::Event& Trace::Event::num(std::string_view k, std::int64_t value) {
    if (trace_) { key(k); appendInteger(trace_->line_, value); }
    return *this;
}
Trace::Event& Trace::Event::boolean(std::string_view k, bool value) {
    if (trace_) { key(k); trace_->line_ += value ? "true" : "false"; }
    return *this;
}
Trace::Event& Trace::Event::vec(std::string_view k, Vec3 v) {
    if (trace_) {
        key(k);
        std::string& line = trace_->line_;
        line += '[';
        appendNumber(line, v.x);
        line += ',';
        appendNumber(line, v.y);
        line += ',';
        appendNumber(line, v.z);
        line += ']';
    }
    return *this;
}
// `json` goes in unescaped, so the caller must pass one valid JSON value without line breaks, or
// the line can no longer be read as one object.
Trace::Event& Trace::Event::raw(std::string_view k, std::string_view json) {
    if (trace_) { key(k); trace_->line_ += json; }
    return *this;
}

}  // namespace rd
