/*
 * Watches the nuke screen and draws its arming wait. onUpdate restarts the clock whenever the
 * arming state flips, then works out digit and bar from the game time gone by, so no error builds
 * up over the frames.
 */
#include "nuke/NukeCountdown.h"

#include <algorithm>
#include <cmath>

#include "nuke/myNukeScript.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace rd {

void NukeCountdown::describe(ClassBuilder<NukeCountdown>& c) {
    c.field("screen", &NukeCountdown::screen)
        .field("panel", &NukeCountdown::panel)
        .field("digits", &NukeCountdown::digits)
        .field("bar", &NukeCountdown::bar)
        .field("seconds", &NukeCountdown::seconds);
}

void NukeCountdown::onStart() {
    if (bar) barWidth_ = bar->w;
    if (panel) panel->setActive(false);
}

void NukeCountdown::onUpdate() {
    // The flag rises at the press, while nukeTimer stays 0 until the blast is scheduled.
    const bool arming = screen && screen->nukeRoutineActive && screen->nukeTimer <= 0.0f;
    if (arming != shown_) {
        shown_ = arming;
        startNs_ = time().gameNs();
        digit_ = -1;
        if (panel) panel->setActive(arming);
    }
    if (!arming) return;
    const float wait = std::max(seconds, 0.001f);
    const float gone = static_cast<float>(static_cast<double>(time().gameNs() - startNs_) / 1e9);
    const float left = std::clamp(wait - gone, 0.0f, wait);
    // Rounded up, so 2.1 s left reads 3; the limits keep it one character and never 0.
    const int digit = std::clamp(static_cast<int>(std::ceil(left)), 1, 9);
    if (digit != digit_ && digits) {
        digit_ = digit;
        const char text[2] = {static_cast<char>('0' + digit), '\0'};
        digits->setText(text);
    }
    if (bar) bar->w = barWidth_ * left / wait;
}

}  // namespace rd
