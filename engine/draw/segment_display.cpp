/*
 * Stores the text of a segment read-out and fits it to a fixed number of cells. setText keeps the
 * raw string, and shown cuts or pads it anew on each call, so a later change of digitCount or
 * alignment takes effect without a new setText.
 */
#include "platform/segment_display.h"

#include "engine/core/engine.h"

namespace rd {

void SegmentDisplay::describe(ClassBuilder<SegmentDisplay>& c) {
    c.field("digitCount", &SegmentDisplay::digitCount, FieldRange::count().atMost(SegmentDisplay::kMaxDigits))
        .field("alignment", &SegmentDisplay::alignment)
        .field("color", &SegmentDisplay::color)
        .field("x", &SegmentDisplay::x).field("y", &SegmentDisplay::y)
        .field("w", &SegmentDisplay::w).field("h", &SegmentDisplay::h);
}

void SegmentDisplay::setText(std::string_view text) {
    // An unchanged text leaves no trace event, so the trace shows changes only.
    if (text == text_) return;
    text_ = std::string(text);
    engine().trace().event("display").str("object", gameObject().name()).str("text", text_);
}

std::string SegmentDisplay::shown() const {
    const std::size_t n = digitCount > 0 ? static_cast<std::size_t>(digitCount) : 0;
    std::string t = text_;
    // With digitCount 3, "1234" becomes "234". The cut also keeps t.size() at or below n, so the
    // unsigned subtraction for the padding cannot wrap.
    if (t.size() > n) t = t.substr(t.size() - n);  // keep the low digits, like a real counter
    const std::string pad(n - t.size(), ' ');
    return alignment == "left" ? t + pad : pad + t;
}

}  // namespace rd
