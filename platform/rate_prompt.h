// The rate-the-app prompt: a small dialog asking the player to rate the game, shown only when
// its own conditions are met, with three answers: rate (opens the store page), later, never.
//
// Conditions, checked when a screen asks it to show itself: not rated and not "never" yet; at
// least kLaunchesBeforeAsking runs that asked (this one included) since the first ask or the
// last "later"; and a day of use gone by since then (the device's local calendar day). It
// shows at most once per run.
//
// Its state is its own, kept in rate_prompt.json beside the settings file ({"firstDay": D,
// "launches": N, "done": false, "storeUrl": "https://..."}), written as it changes: a new file
// renamed into place. The store address is a setting of that file, a placeholder until edited. A file
// that cannot be read is reported in one log line and the prompt starts afresh; one that cannot
// be written is reported and the state stays for the run.
//
// On screen it is a panel of the UI's own controls over the active scene, like the consent
// dialog; the back key answers "later".
//
// Trace: "rate_prompt" with op "show", and op "answer" (`answer`: rate, later, never).
#pragma once

#include <filesystem>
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

    static std::filesystem::path fileBeside(const std::filesystem::path& settingsFile);

    void attach(Trace* trace, Log* log, App* app, Engine* engine = nullptr) {
        trace_ = trace;
        log_ = log;
        app_ = app;
        engine_ = engine;
    }
    /// Where the state is kept (empty: memory only); read on the first ask of a run.
    void setFile(std::filesystem::path file) { file_ = std::move(file); }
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
    std::filesystem::path file_;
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
