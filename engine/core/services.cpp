// Small services: input, haptics, application, random numbers, log, display.
#include <algorithm>
#include <ostream>

#include "engine/base/quote.h"
#include "engine/core/trace.h"
#include "platform/app.h"
#include "platform/display.h"
#include "platform/haptics.h"
#include "platform/input.h"
#include "platform/time.h"

namespace rd {

// --- Input ------------------------------------------------------------------------------------

bool Input::button(std::string_view name) const {
    // A name that was never set answers false, and so does a button marked by holdUntilReleased()
    // until it is let go.
    auto it = buttons_.find(name);
    if (it == buttons_.end() || it->second.carried) return false;
    // `pressed` outlives the release: a tap that goes down and up between two frames still reads
    // true until endFrame() clears it.
    return it->second.held || it->second.pressed;
}

// Called for presses and releases alike, and repeated reports of the same state are harmless. The
// listener is told first because the name is moved into the map on the next step.
void Input::setButton(std::string name, bool held) {
    if (listener_) listener_->buttonSet(name, held);
    ButtonState& b = buttons_[std::move(name)];
    // Only the change from up to down counts as a press, so a repeated `held` report does not set
    // `pressed` again after endFrame() has cleared it.
    if (held && !b.held) b.pressed = true;
    // The release ends the masking, so the next press of this button is seen by button() again.
    if (!held) b.carried = false;
    b.held = held;
}

// Makes button() ignore whatever is down at this moment. A held button stays masked until
// setButton() reports its release; one that is up is not masked, but a tap already finished in
// this frame is dropped with `pressed`.
void Input::holdUntilReleased() {
    for (auto& [name, b] : buttons_) {
        b.carried = b.held;
        b.pressed = false;
    }
}

// Takes both new contacts and further reports of a finger already down, told apart by whether
// `fingerId` is in the list. A touch that is still Began keeps that phase for the rest of the
// frame, so its start is not hidden by a later report.
void Input::touchDown(int fingerId, float x, float y) {
    if (listener_) listener_->touchedDown(fingerId, x, y);
    for (Touch& t : touches_) {
        if (t.fingerId != fingerId) continue;
        if (t.phase == TouchPhase::Ended) {  // lifted and put down again in one frame
            t = {fingerId, x, y, TouchPhase::Began, true};
        } else if (t.phase != TouchPhase::Began) {
            // The phase compares the new position with the stored one, so it has to be worked out
            // before x and y are overwritten.
            t.phase = (t.x != x || t.y != y) ? TouchPhase::Moved : TouchPhase::Stationary;
            t.x = x;
            t.y = y;
        }
        return;
    }
    touches_.push_back({fingerId, x, y, TouchPhase::Began, true});
}

// The touch stays in the list as Ended so the rest of the frame can see the lift; endFrame()
// removes it. An unknown finger changes nothing in the list, though the listener still hears of
// it.
void Input::touchUp(int fingerId) {
    if (listener_) listener_->touchedUp(fingerId);
    for (Touch& t : touches_)
        if (t.fingerId == fingerId) t.phase = TouchPhase::Ended;
}

void Input::endFrame() {
    // Ended touches must go before the loop below, which would otherwise turn them into Stationary
    // ones that nobody lifts.
    std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended; });
    for (Touch& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.wentDown = false;
    }
    pointerDown_ = false;
    backReleased_ = false;
    // Only the one-frame press is cleared; `held` and `carried` last until setButton() or
    // holdUntilReleased() changes them.
    for (auto& [name, b] : buttons_) b.pressed = false;
    scrollDelta_ = {};
}

// --- Haptics ----------------------------------------------------------------------------------

const char* hapticName(HapticKind kind) {
    switch (kind) {
        case HapticKind::Selection: return "selection";
        case HapticKind::Success: return "success";
        case HapticKind::MediumImpact: return "medium";
        case HapticKind::HeavyImpact: return "heavy";
    }
    // Reached only by a value that matches none of the cases above.
    return "?";
}

// The trace line is written whether or not a device is attached, so a run without haptics still
// records the request.
void Haptics::pulse(HapticKind kind) {
    if (trace_) trace_->event("haptic").str("kind", hapticName(kind));
    if (device_) device_->pulse(kind);
}

void Haptics::stopAll() {
    if (trace_) trace_->event("haptic").str("kind", "stop");
    if (device_) device_->stopAll();
}

// --- Random -----------------------------------------------------------------------------------

// The standard distributions' algorithms differ from one standard library to another (only the
// generator's own sequence is fixed), and a seed must give the same draws in every build of the
// game, the WebAssembly one included: so the draws are made from the generator's bits here.
std::uint64_t Random::below(std::uint64_t n) {
    // Rejecting the lowest 2^64 mod n values leaves a whole number of runs of n: no bias.
    const std::uint64_t rejected = (0 - n) % n;
    // When n is a power of two `rejected` is 0 and the first draw is always taken.
    std::uint64_t x = gen_();
    while (x < rejected) x = gen_();
    // For n = 3, `rejected` is 1: only x = 0 is drawn again, and the other 2^64 - 1 values split
    // evenly between 0, 1 and 2. n must not be 0; both range() overloads pass at least 1.
    return x % n;
}

float Random::range(float min, float max) {
    // Equal, reversed or NaN bounds give `min` without drawing, so the generator's sequence does
    // not advance.
    if (!(min < max)) return min;
    // 24 random bits over [0, 2^24] inclusive, so both ends can come out.
    const float u = static_cast<float>(below((1u << 24) + 1)) / static_cast<float>(1u << 24);
    // Rounding in the sum can land just outside the bounds, hence the clamp.
    return std::clamp(min + (max - min) * u, min, max);
}

// Unlike the float overload, `max` itself never comes out: range(2, 5) has a span of 3, below()
// gives 0 to 2, and the result is 2, 3 or 4. An empty or reversed range gives `min` without a
// draw.
int Random::range(int min, int max) {
    if (max <= min) return min;
    // Widened before subtracting, since the distance between two ints can exceed the range of int.
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(max) - min);
    return static_cast<int>(min + static_cast<std::int64_t>(below(span)));
}

// --- Log --------------------------------------------------------------------------------------

void Log::keep(bool error, std::string_view text) {
    // The ring's storage is made on the first line logged: one block of characters, divided into
    // kKeptLines cells of kLineRoom each.
    if (slots_.empty()) {
        slots_.resize(kKeptLines);
        room_.reset(new char[kKeptLines * kLineRoom]);
    }
    // When full, the oldest line gives way. With room for 4 lines and `first_` at 0, `first_`
    // becomes 1 and `count_` 3, so the new line goes to (1 + 3) % 4 = 0, the place just vacated.
    if (count_ == kKeptLines) {
        first_ = (first_ + 1) % kKeptLines;
        --count_;
        ++dropped_;
    }
    const std::size_t at = (first_ + count_) % kKeptLines;
    Slot& slot = slots_[at];
    slot.error = error;
    slot.size = text.size();
    // Text that fits its cell is copied there; only a longer one uses the slot's own string.
    if (text.size() <= kLineRoom) {
        std::copy(text.begin(), text.end(), room_.get() + at * kLineRoom);
        slot.longer.clear();
    } else {
        slot.longer.assign(text);
    }
    ++count_;
}

// `i` counts from the oldest kept line and must be below the number of lines kept; it is not
// checked here. The recorded size tells which of the two stores holds the text, by the same limit
// as in keep().
Log::Line Log::line(std::size_t i) const {
    const std::size_t at = (first_ + i) % kKeptLines;
    const Slot& slot = slots_[at];
    if (slot.size > kLineRoom) return {slot.error, slot.longer};
    return {slot.error, std::string_view(room_.get() + at * kLineRoom, slot.size)};
}

void Log::info(std::string_view text) {
    keep(false, text);
    if (trace_) trace_->event("log").str("level", "info").str("text", text);
}

// Errors differ from info lines in also being echoed, when an echo stream is set. Only the echo
// goes through printable(); the kept line and the trace receive the text as given.
void Log::error(std::string_view text) {
    keep(true, text);
    if (trace_) trace_->event("log").str("level", "error").str("text", text);
    if (echo_) *echo_ << "rangeday: " << printable(text) << '\n';
}

// --- App --------------------------------------------------------------------------------------

bool App::openURL(std::string_view address) {
    // Only web pages: a file:// or custom scheme could open anything on the machine.
    const bool web = address.starts_with("https://") || address.starts_with("http://");
    // Refuses control characters, spaces and DEL. The cast matters where char is signed: bytes
    // from 0x80 up would be negative there and count as control characters.
    const bool clean = std::none_of(address.begin(), address.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
    });
    if (!web || !clean || address.size() <= 8) {
        if (log_) log_->error("refused to open " + quote(address) + ": not an http or https address");
        return false;
    }
    // From here the result is true even with no opener attached: it says the address was accepted,
    // not that a page opened.
    if (trace_) trace_->event("url").str("address", address);
    if (opener_) opener_->open(std::string(address));
    return true;
}

// Advances with real time, so the game's time scale does not affect it. With no clock attached it
// stays at the starting value.
double App::localNow() const {
    return static_cast<double>(clockStart_) + (time_ ? time_->realSeconds() : 0.0);
}

// --- Display ----------------------------------------------------------------------------------

void Display::setBrightness(float b) {
    // Setting the present value again does nothing, so the trace holds changes only.
    if (b == brightness_) return;
    brightness_ = b;
    if (trace_) trace_->event("brightness").num("value", b);
}

void Display::setSleepTimeout(int timeout) {
    if (timeout == sleepTimeout_) return;
    sleepTimeout_ = timeout;
    if (trace_) trace_->event("display_sleep").num("timeout", timeout);
}

}  // namespace rd
