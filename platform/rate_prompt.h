// The rate-the-app prompt: a small dialog asking the player to rate the game, shown only when
// its own conditions are met, with three answers: rate (opens the store page), later, never.
//
// Conditions, checked when a screen asks it to show itself: not rated and not "never" yet; at
// least kLaunchesBeforeAsking runs that asked (this one included) since the first ask or the
// last "later"; and a day of use gone by since then (the device's local calendar day). It
// shows at most once per run.
//
// Its state is its own, kept in rate_prompt.json beside the settings file ({"firstDay": D,
// "launches": N, "done": false, "storeUrl": "https://..."}), read when the file is set and
// written as it changes through the one writer of stored files (engine/base/stored_file.h). A save
// merges onto the file as it is then: the fields this run changed take this run's value, the
// others the file's (another copy of the game may have moved them on); the store address is
// always the file's when it has one: a setting of that file, a placeholder until edited. A
// damaged file is reported in one log line, moved aside ("rate_prompt.json.damaged-N") and the
// prompt starts afresh; anything else in its place (a folder, a pipe, a device, a huge file) is
// refused, never read or replaced, and refusal() says so (the front ends stop with status 2).
// One that cannot be written is reported and the state stays for the run. Reading removes
// "rate_prompt.json.tmp-PID" files left by saves that did not finish.
//
// On screen it is a panel of the UI's own controls over the active scene, like the consent
// dialog; the back key answers "later".
//
// Trace: "rate_prompt" with op "show", and op "answer" (`answer`: rate, later, never).
#pragma once

#include <string>
#include <string_view>

#include "platform/framework.h"

namespace rd {

class Trace;
class Log;
class App;
class RatePromptPanel;

class RatePrompt {
public:
    static constexpr int kLaunchesBeforeAsking = 3;
    enum class Answer { Rate, Later, Never };

    static std::string fileBeside(const std::string& settingsFile);

    void attach(Trace* trace, Log* log, App* app, Engine* engine = nullptr) {
        trace_ = trace;
        log_ = log;
        app_ = app;
        engine_ = engine;
    }
    /// Where the state is kept (empty: memory only); read at once.
    void setFile(std::string file);
    /// Why the file was refused (the line already logged), empty when it was not.
    const std::string& refusal() const { return refusal_; }
    /// The store page "rate" opens.
    void setStoreUrl(std::string address) { storeUrl_ = std::move(address); }
    const std::string& storeUrl() const { return storeUrl_; }

    /// Shows the prompt if its conditions are met; returns whether it is showing.
    bool showIfDue();
    bool isShowing() const { return showing_; }
    /// The player answers the prompt on screen; false when none is.
    bool answer(Answer a);

    int launches() const { return launches_; }
    bool done() const { return done_; }

private:
    friend class RatePromptPanel;
    void load();
    void save();
    long long today() const;

    Trace* trace_ = nullptr;
    Log* log_ = nullptr;
    App* app_ = nullptr;
    Engine* engine_ = nullptr;
    RatePromptPanel* panel_ = nullptr;  // cleared by the panel as it goes
    // The fields changed since the file was read or saved.
    static constexpr unsigned kFirstDay = 1, kLaunches = 2, kDone = 4;
    unsigned touched_ = 0;
    std::string refusal_;
    std::string file_;
    std::string storeUrl_ = "https://store.rangeday.example/apps/rangeday";
    bool loaded_ = false;
    bool askedThisRun_ = false;
    bool showing_ = false;
    bool done_ = false;
    int launches_ = 0;
    long long firstDay_ = -1;
};

class RatePromptPanel : public Component {
public:
    static constexpr std::string_view kClassName = "RatePromptPanel";
    static void describe(ClassBuilder<RatePromptPanel>& c);

    void Rate();
    void Later();
    void Never();
    void onUpdate() override;
    void onDestroy() override;
};

}  // namespace rd
