// Writing a script: what the desktop's recorder uses to put a played run down in the runner's
// own language (app/script.h), so that `rangeday --headless --script FILE` plays it again.
//
// Each line reaches the stream whole, in one write, so a stream that passes its writes on as
// they come never holds half a line.
//
// Times are written as whole nanoseconds in decimal seconds and numbers in their shortest form
// that reads back to the same float, so the replay sees exactly what the recorded run saw.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace rd {

/// Nanoseconds as decimal seconds, exact: 1500000000 is "1.5", 16666667 is "0.016666667".
std::string formatNs(std::int64_t ns);
/// The shortest plain decimal that the script reads back to the same float.
std::string formatFloat(float value);

/// Something that arrives in a frame of its own accord, which a replay must see in the same
/// frame: a scene whose load finished, or an ad network's answer.
struct Delivery {
    enum class Kind { Loaded, Answer };
    Kind kind = Kind::Loaded;
    std::string name;  // the scene, or the ad unit
    std::string op;    // Answer: interstitial_loaded, interstitial_failed, banner_loaded, banner_failed

    bool operator==(const Delivery&) const = default;
    /// As a script line would say it: "loaded NAME" or "answer OP UNIT".
    std::string text() const;
};

/// The delivery a trace line reports, if it reports one (a scene_loaded event, or an ads event
/// answering a load) and its names can stand in a script line.
std::optional<Delivery> deliveryIn(std::string_view traceLine);

/// Writes script lines in time order. Frame lengths come one frame at a time and are written as
/// runs (`at T frame D N`): a run goes out when a frame of another length or any other line
/// comes.
class ScriptWriter {
public:
    explicit ScriptWriter(std::ostream& out) : out_(out) {}
    ScriptWriter(const ScriptWriter&) = delete;
    ScriptWriter& operator=(const ScriptWriter&) = delete;

    /// A comment line ("# text").
    void comment(std::string_view text);
    /// `at TIME ACTION`; `note`, when given, follows as a comment.
    void action(std::int64_t timeNs, std::string_view action, std::string_view note = {});
    /// The frame after the one at `previousNs` of real time lasted `lengthNs`.
    void frame(std::int64_t previousNs, std::int64_t lengthNs);
    /// Writes out the pending run of frames and flushes the stream.
    void flush();
    bool good() const { return static_cast<bool>(out_); }

private:
    void endRun();
    void line(const std::string& text);

    std::ostream& out_;
    std::int64_t runStartNs_ = 0;
    std::int64_t runLengthNs_ = 0;
    std::int64_t runCount_ = 0;
};

}  // namespace rd
