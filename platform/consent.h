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
// {"Ads": "yes"}), written as each dialog closes: a new file renamed into place. A file that
// cannot be read is reported in one log line and the service starts with no answers; one that
// cannot be written is reported and the answers stay for the run.
//
// Trace: "consent" with op "show" (`sections`: the identifiers joined by ",", `links`: their
// number), op "answer" (`section`, `on`) for each section stored, and op "close" (`answered`).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rd {

class Trace;
class Log;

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
    static std::filesystem::path fileBeside(const std::filesystem::path& settingsFile);

    void attach(Trace* trace, Log* log) { trace_ = trace; log_ = log; }
    /// Reads the stored answers from `file` (empty: memory only).
    void open(std::filesystem::path file);

    std::shared_ptr<ConsentDialog> createDialog() const { return std::make_shared<ConsentDialog>(); }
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
    void finish(bool answered);
    void save();

    Trace* trace_ = nullptr;
    Log* log_ = nullptr;
    std::filesystem::path file_;
    std::map<std::string, bool, std::less<>> answers_;
    std::shared_ptr<ConsentDialog> showing_;
};

}  // namespace rd
