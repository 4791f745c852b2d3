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
// Times are seconds of real time since start; an action happens at the start of the first frame
// whose real time is at or after it, and no later than kMaxRunSeconds (app/options.h). Actions
// keep their order in the file for equal times.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/math.h"

namespace rd {

struct ScriptAction {
    enum class Kind { FireDown, FireUp, Tap, Press, Shake, Accel, Back, Call, Pause, Resume, Quit, Screenshot, AdClose, AdClick, Drag, ConsentOn, ConsentOff, ConsentClose, RateAnswer };
    double time = 0.0;  // seconds of real time
    Kind kind = Kind::Tap;
    std::string name;   // Press, Drag: control; RateAnswer: the answer; Call: "CLASS.OPERATION"; Screenshot: file name
    std::string arg;    // Call: the argument as written, empty when none
    Vec3 vector{};      // Shake: (magnitude, 0, 0); Accel: the reading; Drag: (dx, dy, seconds)
    int line = 0;       // line number in the file, from 1
};

/// A script line that cannot be read: "FILE:LINE: what is wrong".
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Parses script text; `source` names it in errors. Actions come back sorted by time (stable).
std::vector<ScriptAction> parseScript(const std::string& text, const std::string& source);
/// Reads and parses a file; an unreadable file is a ScriptError too.
std::vector<ScriptAction> loadScript(const std::filesystem::path& file);

}  // namespace rd
