// The consent dialog service: a modal dialog of sections, each with a title, a description and
// a toggle, and a list of privacy links; the player's answer kept per section identifier.
//
// A screen creates a dialog, adds its sections and links, shows it and waits (a routine polls
// isShowing()) until the player closes it. Closing with the dialog's close control stores every
// section's toggle as that section's answer (yes when on); dismissing it (the back key, or the
// window closed) stores nothing. Only one dialog shows at a time: showing another replaces it,
// and the one replaced counts as dismissed.
//
// The answers are the service's own, kept in a file beside the settings file (consent.json,
// {"Ads": "yes"}), written as each dialog closes through the one writer of stored files
// (engine/base/stored_file.h). A save merges onto the file as it is then: the sections answered in
// this run take this run's answer, every other section keeps what the file holds (another copy
// of the game may have answered it). A damaged file is reported in one log line, moved aside
// ("consent.json.damaged-N") and the service starts with no answers; anything else in its place
// (a folder, a pipe, a device, a huge file) is refused, never read or replaced, and refusal()
// says so (the front ends stop with status 2). One that cannot be written is reported and the
// answers stay for the run. open() removes "consent.json.tmp-PID" files left by saves that did
// not finish, as the settings store does.
//
// On screen the dialog is a panel of the UI's own controls over the active scene, built when
// it shows and gone when it closes (or when its scene goes): a backdrop that takes every touch
// away from the controls below, each section's title, description and toggle, one button per
// privacy link (opening it in the browser), and the close button. The back key dismisses it.
//
// Trace: "consent" with op "show" (`sections`: the identifiers joined by ",", `links`: their
// number), op "answer" (`section`, `on`) for each section stored, and op "close" (`answered`).
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework.h"

namespace rd {

class Trace;
class Log;
class Toggle;
class ConsentPanel;

enum class ConsentState { NotAnswered, No, Yes };

class ConsentDialog {
public:
    struct Section {
        std::string id;
        std::string title;
        std::string description;
        bool isOn = false;
    };

    void addSection(std::string id, std::string title, std::string description, bool initiallyOn);
    void addPrivacyLinks(std::vector<std::string> addresses);

    const std::vector<Section>& sections() const { return sections_; }
    const std::vector<std::string>& privacyLinks() const { return links_; }
    /// The player flips a section's toggle; false when there is no such section.
    bool setToggle(std::string_view id, bool on);
    bool isShowing() const { return showing_; }

private:
    friend class Consent;
    std::vector<Section> sections_;
    std::vector<std::string> links_;
    bool showing_ = false;
};

class Consent {
public:
    /// The answers file beside a settings file; empty (answers kept in memory) for none.
    static std::string fileBeside(const std::string& settingsFile);

    /// `engine` (optional) is where the dialog is shown as a panel of controls.
    void attach(Trace* trace, Log* log, Engine* engine = nullptr) {
        trace_ = trace;
        log_ = log;
        engine_ = engine;
    }
    /// Reads the stored answers from `file` (empty: memory only).
    void open(std::string file);
    /// Why the file was refused (the line already logged), empty when it was not.
    const std::string& refusal() const { return refusal_; }

    std::shared_ptr<ConsentDialog> createDialog() const {
        return std::make_shared<ConsentDialog>();
    }
    /// Shows `dialog` modally until it is closed or dismissed.
    void show(std::shared_ptr<ConsentDialog> dialog);
    /// The dialog on screen, or null.
    ConsentDialog* showing() const { return showing_.get(); }

    // The player (the window, or a script action).
    /// Closes the dialog on screen, storing each section's toggle as its answer.
    bool close();
    /// Closes the dialog on screen without answering.
    bool dismiss();

    ConsentState state(std::string_view sectionId) const;

private:
    friend class ConsentPanel;
    void finish(bool answered);
    void save();
    void buildPanel();

    Trace* trace_ = nullptr;
    Log* log_ = nullptr;
    Engine* engine_ = nullptr;
    ConsentPanel* panel_ = nullptr;  // cleared by the panel as it goes
    std::string file_;
    std::map<std::string, bool, std::less<>> answers_;
    std::set<std::string, std::less<>> touched_;  // answered since the file was read or saved
    std::string refusal_;
    std::shared_ptr<ConsentDialog> showing_;
};

/// The dialog on screen: keeps the dialog's toggles in step with the panel's, and carries the
/// operations of its buttons.
class ConsentPanel : public Component {
public:
    static constexpr std::string_view kClassName = "ConsentPanel";
    static void describe(ClassBuilder<ConsentPanel>& c);

    void Close();
    void OpenLink(int index);
    void onUpdate() override;
    void onDestroy() override;

private:
    friend class Consent;
    std::vector<Toggle*> toggles_;  // one per section, in order
    std::vector<bool> seen_;        // each toggle's state when last looked at
};

}  // namespace rd
