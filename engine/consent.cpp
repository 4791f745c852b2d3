/*
 * Keeps the player's yes or no to each consent section and stores them as a JSON object of "yes"
 * and "no" strings. A dialog is filled with sections and links, then handed to show(); its toggles
 * stay its own until close() copies them into the answers and saves. dismiss() ends the dialog
 * without touching the answers. open() sets the file that later saves write to, so it comes before
 * the first dialog.
 */
#include "platform/consent.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "engine/quote.h"
#include "engine/trace.h"
#include "platform/app.h"

namespace rd {

void ConsentDialog::addSection(std::string id, std::string title, std::string description, bool initiallyOn) {
    sections_.push_back({std::move(id), std::move(title), std::move(description), initiallyOn});
}

void ConsentDialog::addPrivacyLinks(std::vector<std::string> addresses) {
    for (std::string& a : addresses) links_.push_back(std::move(a));
}

// Changes the first section with this id and returns false when there is none.
bool ConsentDialog::setToggle(std::string_view id, bool on) {
    for (Section& s : sections_)
        if (s.id == id) {
            s.isOn = on;
            return true;
        }
    return false;
}

// For "data/settings.json" this gives "data/consent.json". An empty path stays empty, which open()
// and save() take to mean that answers live in memory only.
std::filesystem::path Consent::fileBeside(const std::filesystem::path& settingsFile) {
    if (settingsFile.empty()) return {};
    return settingsFile.parent_path() / "consent.json";
}

void Consent::open(std::filesystem::path file) {
    file_ = std::move(file);
    answers_.clear();
    if (file_.empty()) return;
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) return;
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The false turns parse exceptions off: broken text gives a discarded value, which is no
    // object and so ends in the else branch.
    const nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
    bool good = in.good() || in.eof();
    if (good && j.is_object()) {
        // One odd value spoils the whole file: {"a": "yes", "b": 1} leaves "a" unanswered too.
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (*it == "yes") answers_[it.key()] = true;
            else if (*it == "no") answers_[it.key()] = false;
            else good = false;
        }
    } else {
        good = false;
    }
    if (!good) {
        answers_.clear();
        if (log_) log_->error("consent answers " + quote(file_.string()) + " cannot be read: starting unanswered");
    }
}

void Consent::show(std::shared_ptr<ConsentDialog> dialog) {
    if (!dialog) return;
    // A dialog still up is ended as dismissed, so its toggles are not recorded.
    if (showing_) finish(false);
    showing_ = std::move(dialog);
    showing_->showing_ = true;
    if (trace_) {
        std::string ids;
        for (const auto& s : showing_->sections()) ids += (ids.empty() ? "" : ",") + s.id;
        trace_->event("consent").str("op", "show").str("sections", ids).num("links",
                                                                       static_cast<int>(showing_->privacyLinks().size()));
    }
}

bool Consent::close() {
    if (!showing_) return false;
    finish(true);
    return true;
}

bool Consent::dismiss() {
    if (!showing_) return false;
    finish(false);
    return true;
}

// Needs a dialog in showing_, which the callers check. Moving it to a local keeps it alive to the
// end while showing_ is already empty.
void Consent::finish(bool answered) {
    std::shared_ptr<ConsentDialog> d = std::move(showing_);
    showing_.reset();
    d->showing_ = false;
    if (answered) {
        for (const auto& s : d->sections()) {
            answers_[s.id] = s.isOn;
            if (trace_) trace_->event("consent").str("op", "answer").str("section", s.id).boolean("on", s.isOn);
        }
        save();
    }
    if (trace_) trace_->event("consent").str("op", "close").boolean("answered", answered);
}

ConsentState Consent::state(std::string_view sectionId) const {
    auto it = answers_.find(sectionId);
    if (it == answers_.end()) return ConsentState::NotAnswered;
    return it->second ? ConsentState::Yes : ConsentState::No;
}

void Consent::save() {
    if (file_.empty()) return;
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [id, on] : answers_) j[id] = on ? "yes" : "no";
    std::filesystem::path tmp = file_;
    tmp += ".tmp-" + std::to_string(::getpid());
    bool ok = false;
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << j.dump(2) << '\n';
        // Flushed before the check, so that a write error held back by buffering still shows in
        // the stream's state.
        out.flush();
        ok = static_cast<bool>(out);
    }
    // The rename comes after the stream has closed and replaces the old file in one step, so a
    // failed write leaves the earlier answers in place.
    if (ok) ok = std::rename(tmp.c_str(), file_.c_str()) == 0;
    if (!ok) {
        std::remove(tmp.c_str());
        if (log_) log_->error("consent answers " + quote(file_.string()) + " cannot be written: kept for this run");
    }
}

}  // namespace rd
