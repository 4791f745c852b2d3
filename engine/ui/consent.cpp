/*
 * Puts yes-or-no privacy questions to the player on a modal panel and keeps the answers in a small
 * JSON file. open() loads the stored answers, show() takes a dialog and builds its panel, and
 * ConsentPanel::onUpdate carries toggle changes between panel and dialog frame by frame. close()
 * and dismiss() both end in finish(), which records and saves the sections for the first and drops
 * them for the second. touched_ holds the ids answered but not yet saved, so that save() can merge
 * them into whatever the file holds by then.
 */
#include "platform/consent.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <system_error>

#include "engine/core/engine.h"
#include "engine/base/quote.h"
#include "engine/base/stored_file.h"
#include "engine/core/trace.h"
#include "platform/app.h"

namespace rd {

void ConsentDialog::addSection(std::string id, std::string title, std::string description,
                               bool initiallyOn) {
    sections_.push_back({std::move(id), std::move(title), std::move(description), initiallyOn});
}

void ConsentDialog::addPrivacyLinks(std::vector<std::string> addresses) {
    for (std::string& a : addresses) links_.push_back(std::move(a));
}

// The first section with this id takes the change; an unknown id changes nothing and gives false.
bool ConsentDialog::setToggle(std::string_view id, bool on) {
    for (Section& s : sections_)
        if (s.id == id) {
            s.isOn = on;
            return true;
        }
    return false;
}

// An empty settings path gives an empty result, which open() and save() take as "keep the answers
// in memory".
std::string Consent::fileBeside(const std::string& settingsFile) {
    if (settingsFile.empty()) return {};
    return joinPath(parentPath(settingsFile), "consent.json");
}

namespace {

/// The answers in a consent file's text: empty when it reads, else what is wrong.
std::string parseAnswers(std::string_view text, std::map<std::string, bool, std::less<>>& out) {
    // With exceptions turned off, bad text comes back as a discarded value instead of throwing.
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) return "not JSON";
    if (!j.is_object()) return "not a JSON object";
    // Entries are stored as they are met, so after an error `out` may hold the ones before the bad
    // entry; callers clear it.
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (*it == "yes")
            out[it.key()] = true;
        else if (*it == "no")
            out[it.key()] = false;
        else
            return "section " + quote(it.key()) + " holds neither \"yes\" nor \"no\"";
    }
    return {};
}

}  // namespace

// Everything known from an earlier file is forgotten first, unsaved answers included.
void Consent::open(std::string file) {
    file_ = std::move(file);
    answers_.clear();
    touched_.clear();
    refusal_.clear();
    if (file_.empty()) return;
    std::optional<FolderLock> lock;  // a damaged file is moved aside while no other copy saves
    const StoredRead read = openStored(file_, kMaxSmallStoredBytes, lock, log_);
    if (read.status == StoredRead::Status::Missing) return;
    if (read.status == StoredRead::Status::Refused) {
        // Keeping the message in refusal_ also blocks save(), so a file that could not be taken in
        // is not overwritten later in the run.
        refusal_ = "consent answers file " + quote(file_) + " " + read.problem +
                   "; it is neither read nor replaced";
        if (log_) log_->error(refusal_);
        return;
    }
    const std::string problem = parseAnswers(read.text, answers_);
    if (problem.empty()) return;
    // Drops what was read before the fault: {"ads":"yes","stats":"maybe"} has already put ads in
    // the map when stats fails.
    answers_.clear();
    if (log_)
        log_->error("consent answers " + quote(file_) + " are damaged (" + problem +
                    "); " + moveAside(file_, read) + "; starting unanswered");
}

void Consent::show(std::shared_ptr<ConsentDialog> dialog) {
    if (!dialog) return;
    // A dialog still on screen gives way to the new one and counts as dismissed, so its toggles
    // are not recorded.
    if (showing_) finish(false);
    showing_ = std::move(dialog);
    showing_->showing_ = true;
    buildPanel();
    if (trace_) {
        std::string ids;
        for (const auto& s : showing_->sections()) ids += (ids.empty() ? "" : ",") + s.id;
        trace_->event("consent")
            .str("op", "show")
            .str("sections", ids)
            .num("links", static_cast<int>(showing_->privacyLinks().size()));
    }
}

// Records every section as it stands in the dialog, including those the player left at their
// initial setting. False means no dialog was showing.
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

// Needs a dialog in showing_, which its callers check. The pointer is moved out first, so nothing
// called from here on finds the dialog still showing, while `d` keeps it alive to the end.
void Consent::finish(bool answered) {
    std::shared_ptr<ConsentDialog> d = std::move(showing_);
    showing_.reset();
    d->showing_ = false;
    if (panel_ && engine_) {
        engine_->destroy(&panel_->gameObject());
        panel_ = nullptr;
    }
    if (answered) {
        for (const auto& s : d->sections()) {
            answers_[s.id] = s.isOn;
            touched_.insert(s.id);
            if (trace_)
                trace_->event("consent")
                    .str("op", "answer")
                    .str("section", s.id)
                    .boolean("on", s.isOn);
        }
        save();
    }
    if (trace_) trace_->event("consent").str("op", "close").boolean("answered", answered);
}

// A section without an entry is NotAnswered, which callers can tell apart from a stored "no".
ConsentState Consent::state(std::string_view sectionId) const {
    auto it = answers_.find(sectionId);
    if (it == answers_.end()) return ConsentState::NotAnswered;
    return it->second ? ConsentState::Yes : ConsentState::No;
}

// Writes the file's present answers with this run's laid over them, so answers another copy saved
// meanwhile survive.
void Consent::save() {
    if (file_.empty() || !refusal_.empty()) return;
    std::map<std::string, bool, std::less<>> merged;
    const std::string error = updateStored(
        file_, kMaxSmallStoredBytes, [&](const StoredRead& now, std::string& out, std::string&) {
            merged.clear();
            if (now.status == StoredRead::Status::Read) {
                if (const std::string problem = parseAnswers(now.text, merged); !problem.empty()) {
                    merged.clear();
                    if (log_)
                        log_->error("consent answers " + quote(file_) + " are damaged (" +
                                    problem + "); " + moveAside(file_, now) +
                                    "; saving this run's answers in their place");
                }
            }
            // If the file says ads "no" and stats "yes" and this run answered ads with yes, both
            // are written as "yes": ads from here, stats from the file.
            for (const std::string& id : touched_) merged[id] = answers_[id];
            nlohmann::json j = nlohmann::json::object();
            for (const auto& [id, on] : merged) j[id] = on ? "yes" : "no";
            // The replace handler swaps invalid UTF-8 in an id for a replacement character; the
            // default handler would throw.
            out = j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
            return true;
        });
    if (!error.empty()) {
        if (log_)
            log_->error("consent answers " + quote(file_) + " cannot be written (" +
                        error + "): kept for this run");
        // touched_ is left as it is, so the next save tries these answers again.
        return;
    }
    // Taking over the merged map also makes answers written by another copy visible to state().
    answers_ = std::move(merged);
    touched_.clear();
}

namespace {
constexpr std::size_t kLineChars = 38;  // characters of a description line on the panel, at body size
// Description lines beyond this many are left off the panel.
constexpr std::size_t kMaxLines = 8;

/// A section's toggle says which way it stands.
const char* toggleText(bool on) { return on ? "On" : "Off"; }

/// What a privacy link's button reads: the site it opens. Whole addresses are cut short on a
/// phone's width, and three of them then read alike ("https://…").
std::string linkLabel(std::string_view address) {
    std::string_view site = address;
    if (const std::size_t scheme = site.find("://"); scheme != std::string_view::npos)
        site.remove_prefix(scheme + 3);
    // Without a path, query or fragment find_first_of gives npos, and substr then keeps the whole
    // rest.
    site = site.substr(0, site.find_first_of("/?#"));
    if (site.starts_with("www.")) site.remove_prefix(4);
    // An address such as "/privacy" leaves no site, so it is shown whole rather than as a blank
    // button.
    return std::string(site.empty() ? address : site);
}
}  // namespace

// With no engine or active scene no panel is made, yet the dialog still counts as showing and code
// can set its toggles and close it.
void Consent::buildPanel() {
    if (!engine_ || !engine_->activeScene()) return;
    if (panel_) engine_->destroy(&panel_->gameObject());
    GameObject* root = engine_->createObject("ConsentDialog");
    auto* backdrop = root->addComponent<Image>();
    backdrop->x = 0.0f, backdrop->y = 0.0f, backdrop->w = 1.0f, backdrop->h = 1.0f;
    backdrop->color = {0.05f, 0.06f, 0.08f};
    backdrop->raycastTarget = true;  // modal: touches stop here
    // Set before any button is made, because the button helper below stores panel_ as the click's
    // target.
    panel_ = root->addComponent<ConsentPanel>();
    const auto label = [&](const std::string& name, std::string text, float y, float h,
                           const char* style) {
        auto* l = engine_->createObject(name, root)->addComponent<TextLabel>();
        l->x = 0.08f, l->y = y, l->w = 0.84f, l->h = h;
        l->style = style;
        l->text = std::move(text);
    };
    // `method` is looked up by name, so it must match one registered in ConsentPanel::describe.
    const auto button = [&](const std::string& name, std::string text, float y, std::string method,
                            Arg arg) {
        auto* b = engine_->createObject(name, root)->addComponent<Button>();
        b->x = 0.1f, b->y = y, b->w = 0.8f, b->h = 0.05f;
        b->label = std::move(text);
        b->onClick.push_back({panel_, std::move(method), std::move(arg)});
    };
    float y = 0.08f;
    label("ConsentTitle", "Privacy", y, 0.06f, "title");
    y += 0.09f;
    int i = 0;
    for (const auto& s : showing_->sections()) {
        const std::string n = std::to_string(i++);
        label("ConsentSection" + n, s.title, y, 0.04f, "body");
        // Labels keep to one line: the description goes in lines of a few words.
        std::vector<std::string> lines{""};
        std::istringstream words(s.description);
        for (std::string w; words >> w;) {
            // The 1 is the joining space: after 33 characters a 4-letter word still fits (38),
            // while a 5-letter one starts a new line. A single longer word gets a line of its own,
            // uncut.
            if (!lines.back().empty() && lines.back().size() + 1 + w.size() > kLineChars)
                lines.emplace_back();
            lines.back() += (lines.back().empty() ? "" : " ") + w;
        }
        float ly = y + 0.05f;
        for (std::size_t k = 0; k < lines.size() && k < kMaxLines; ++k, ly += 0.032f)
            label("ConsentText" + n + "_" + std::to_string(k), lines[k], ly, 0.03f, "body");
        // The layout flows down from the text. A section at y 0.17 with two lines ends its text at
        // 0.284, puts its toggle at 0.299 and starts the next section at 0.379.
        const float toggleY = ly + 0.015f;
        auto* t = engine_->createObject("ConsentToggle" + n, root)->addComponent<Toggle>();
        t->x = 0.1f, t->y = toggleY, t->w = 0.8f, t->h = 0.05f;
        t->label = toggleText(s.isOn);
        t->isOn = s.isOn;
        // toggles_ and seen_ grow together in section order; onUpdate relies on one index fitting
        // both and the dialog's sections.
        panel_->toggles_.push_back(t);
        panel_->seen_.push_back(s.isOn);
        y = toggleY + 0.08f;
    }
    i = 0;
    for (const auto& link : showing_->privacyLinks()) {
        // The index passed along is the link's place in privacyLinks(), which OpenLink uses to
        // find the full address.
        button("ConsentLink" + std::to_string(i), linkLabel(link), y, "OpenLink", i);
        ++i;
        y += 0.06f;
    }
    // Close sits at 0.85 or lower: content ending at 0.60 leaves it at 0.85, content ending at
    // 0.90 pushes it to 0.92.
    button("ConsentClose", "Close", std::max(y + 0.02f, 0.85f), "Close", {});
}

void ConsentPanel::describe(ClassBuilder<ConsentPanel>& c) {
    c.method("Close", &ConsentPanel::Close).method("OpenLink", &ConsentPanel::OpenLink);
}

void ConsentPanel::Close() {
    engine().consent().close();
}

// The index arrives as a click argument, so it is checked against the dialog showing now; a bad
// one opens nothing.
void ConsentPanel::OpenLink(int index) {
    const ConsentDialog* d = engine().consent().showing();
    if (!d || index < 0 || index >= static_cast<int>(d->privacyLinks().size())) return;
    app().openURL(d->privacyLinks()[static_cast<std::size_t>(index)]);
}

void ConsentPanel::onUpdate() {
    Consent& consent = engine().consent();
    ConsentDialog* d = consent.showing();
    // A panel that has been replaced must not write its old toggles into the current dialog.
    if (!d || consent.panel_ != this) return;
    // The player flips the panel's toggles; code (a script's answer) flips the dialog's.
    for (std::size_t i = 0; i < toggles_.size() && i < d->sections().size(); ++i) {
        if (!toggles_[i]) continue;
        // seen_ is the toggle's value after the last frame, so a difference means the player
        // flipped it and the dialog follows. Otherwise the toggle follows the dialog. If both
        // changed in one frame, the player's flip wins.
        if (toggles_[i]->isOn != seen_[i])
            d->setToggle(d->sections()[i].id, toggles_[i]->isOn);
        else
            toggles_[i]->setIsOn(d->sections()[i].isOn);
        // Recorded after either direction, or a change made by code would look like a player's
        // flip in the next frame.
        seen_[i] = toggles_[i]->isOn;
        if (const char* text = toggleText(seen_[i]); toggles_[i]->label != text) toggles_[i]->label = text;
    }
    // Back leaves the questions unanswered. It comes last because dismiss() destroys this panel's
    // object.
    if (input().backReleased()) consent.dismiss();
}

void ConsentPanel::onDestroy() {
    Consent& consent = engine().consent();
    // The panel can go with its scene while the dialog is showing; clearing the pointer keeps
    // finish() from using a destroyed panel.
    if (consent.panel_ == this) consent.panel_ = nullptr;
}

}  // namespace rd
