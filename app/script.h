// The headless script: one timed action per line.
//
//   # comment            blank lines are ignored, '#' starts a comment anywhere on a line
//   at 0.5 fire down     "Fire1" held from then on, and a touch begins away from every control
//   at 5 fire up         released, the touch lifts
//   at 6 tap             a touch and pointer press away from every control, lifted next frame
//   at 6.5 press NAME    a touch lands on the control NAME (object name or component field)
//   at 7 shake 3.2       the accelerometer reads magnitude 3.2 g for one frame
//   at 7 accel X Y Z     the accelerometer reads (X, Y, Z) from then on
//   at 8 back            the back key is released
//   at 8 call CLASS.OP [ARG]   calls a public operation (int, float or text argument)
//   at 9 pause | resume | quit
//   at 9 screenshot NAME writes NAME.png into the screenshot folder (when one is given)
//   at 9 ad close | ad click   the player closes or clicks the interstitial on screen
//   at 9 drag NAME DX DY S    a finger lands on the control NAME and moves by (DX, DY) parts of
//                        the screen over S seconds, then lifts (a scroll view's drag)
//   at 9 consent on | off | close   the consent dialog on screen: every toggle on (or off),
//                        then its close control; or closed without answering
//   at 9 rate rate | later | never   answers the rate prompt on screen
//
// What a recorded window run adds (the desktop's --record writes these):
//
//   at 1 touch F X Y     finger F goes down, or moves, at (X, Y) (0..1 of the screen)
//   at 1 lift F          finger F lifts
//   at 1 pointer down | up       the primary pointer button
//   at 1 button NAME down | up   a named button ("Fire1")
//   at 1 scroll DX DY X Y        the wheel scrolls by (DX, DY) with the pointer at (X, Y)
//   at 1 frame D [N]     the N frames (1 when not given) after the frame at real time 1 each
//                        lasted D seconds: the replay's clock advances by them instead of 1/fps
//   at 1 loaded NAME     the recorded run finished loading scene NAME in this frame
//   at 1 answer OP UNIT  the ad network's answer OP (interstitial_loaded, banner_failed...) for
//                        UNIT arrived in this frame
//   at 1 clock NS...     the first readings of the live clock (platform/frame_clock.h) in this
//                        frame, whole nanoseconds: the replay's clock gives the same
//
// The replay carries the frame lengths out and checks the last two: its own loads and answers
// come in the same frames, or it stops there and says so.
// Times are seconds of real time since start; an action happens at the start of the first frame
// whose real time is at or after it, and no later than kMaxRunSeconds (app/options.h). Actions
// keep their order in the file for equal times.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.h"

namespace rd {

struct ScriptAction {
    enum class Kind { FireDown, FireUp, Tap, Press, Shake, Accel, Back, Call, Pause, Resume, Quit, Screenshot, AdClose, AdClick, Drag, ConsentOn, ConsentOff, ConsentClose, RateAnswer,
        // Recorded runs.
        Touch, Lift, PointerDown, PointerUp, ButtonDown, ButtonUp, Scroll, Frame, Loaded, Answer, Clock };
    double time = 0.0;  // seconds of real time
    std::int64_t timeNs = 0;  // the same, whole nanoseconds rounded up: what the runner compares
    Kind kind = Kind::Tap;
    std::string name;   // Press, Drag: control; RateAnswer: the answer; Call: "CLASS.OPERATION"; Screenshot: file name
    std::string arg;    // Call: the argument as written, empty when none
    Vec3 vector{};      // Shake: (magnitude, 0, 0); Accel: the reading; Drag: (dx, dy, seconds)
    int line = 0;       // line number in the file, from 1
    // Recorded runs.
    int finger = 0;               // Touch, Lift
    Vec3 point{};                 // Scroll: where the pointer is (x, y)
    std::int64_t durationNs = 0;  // Frame: each frame's length
    std::int64_t count = 1;       // Frame: how many frames in a row
    std::vector<std::int64_t> readings;  // Clock: the live clock's readings, nanoseconds
};

/// Whether an action is part of the run's timing or a check rather than something played.
inline bool isTimingLine(ScriptAction::Kind k) {
    return k == ScriptAction::Kind::Frame || k == ScriptAction::Kind::Loaded || k == ScriptAction::Kind::Answer ||
           k == ScriptAction::Kind::Clock;
}

/// A script's actions, or, when a line cannot be read, no actions and the first such line's
/// message: "FILE:LINE: what is wrong".
struct ParsedScript {
    std::vector<ScriptAction> actions;
    std::string error;
};

/// The first line of every recording the window writes.
inline constexpr std::string_view kRecordingHeader = "# Range Day: a run recorded in the window.";

/// Parses script text; `source` names it in errors, as it is (no control bytes in it). Actions
/// come back sorted by time (stable). In a recording (text that starts with kRecordingHeader)
/// a last line without its newline is left out: it is what a kill or crash cut short (the
/// kernel may stop a write at a page of the file for a fatal signal), and the frames before it
/// replay.
ParsedScript parseScript(const std::string& text, const std::string& source);
/// Reads and parses a file; an unreadable file is an error too. Messages name the file as
/// printable() shows it.
ParsedScript loadScript(const std::string& file);

}  // namespace rd
