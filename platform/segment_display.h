// The segment display widget: a row of seven-segment digits showing a text.
#pragma once

#include <string>
#include <string_view>

#include "platform/framework.h"

namespace rd {

class SegmentDisplay : public Component {
public:
    static constexpr std::string_view kClassName = "SegmentDisplay";
    static void describe(ClassBuilder<SegmentDisplay>& c);

    static constexpr int kMaxDigits = 32;
    int digitCount = 3;
    /// "right" (default) or "left": where the text sits when it is shorter than the display.
    std::string alignment = "right";
    Vec3 color{1.0f, 0.15f, 0.1f};
    /// On-screen rectangle (x, y from the top left, w, h as parts of the screen).
    float x = 0.0f, y = 0.0f, w = 0.2f, h = 0.08f;
    /// The rectangle on a screen wider than tall (as UiControl's wide box): unset while wideW is 0.
    float wideX = 0.0f, wideY = 0.0f, wideW = 0.0f, wideH = 0.0f;

    /// Shows `text`; positions it does not fill are blank. A longer text keeps its last digits.
    void setText(std::string_view text);
    const std::string& text() const { return text_; }
    /// Exactly digitCount characters, blanks as spaces.
    std::string shown() const;

private:
    std::string text_;
};

}  // namespace rd
