/*
 * Decides when to ask the player for a store rating, shows the prompt and remembers the outcome in
 * a small JSON file. showIfDue() counts one launch per run, saves it, and builds the panel once
 * there have been enough launches and a later day has come. The panel's buttons and the back key
 * lead to answer(), which either restarts the count or ends the asking for good. touched_ marks
 * the fields this run changed, and save() uses those bits to merge with a file that another copy
 * may have written.
 */
#include "platform/rate_prompt.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/core/engine.h"
#include "engine/base/quote.h"
#include "engine/base/stored_file.h"
#include "engine/core/trace.h"
#include "platform/app.h"

namespace rd {

namespace {
const char* answerName(RatePrompt::Answer a) {
    switch (a) {
        case RatePrompt::Answer::Rate:
            return "rate";
        case RatePrompt::Answer::Later:
            return "later";
        case RatePrompt::Answer::Never:
            return "never";
    }
    return "later";
}
}  // namespace

std::string RatePrompt::fileBeside(const std::string& settingsFile) {
    if (settingsFile.empty()) return {};
    return joinPath(parentPath(settingsFile), "rate_prompt.json");
}

// Whole days of local time, with midnight as the boundary: 86399 seconds is day 0 and 86400 is day
// 1. floor rounds down for negative times too. Without an app the day is 0.
long long RatePrompt::today() const {
    return app_ ? static_cast<long long>(std::floor(app_->localNow() / 86400.0)) : 0;
}

namespace {

struct RateState {
    // A negative day means none is recorded yet; showIfDue() then fills in today.
    long long firstDay = -1;
    int launches = 0;
    bool done = false;
    // Left unset when the file names no address, so that the one already held stays in use.
    std::optional<std::string> storeUrl;
};

/// The state in a rate prompt file's text: empty when it reads, else what is wrong.
std::string parseState(std::string_view text, RateState& out) {
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) return "not JSON";
    if (!j.is_object()) return "not a JSON object";
    // Indexing a const object by a missing key is undefined in this library, so absence is turned
    // into null, which then fails the type checks below.
    const auto field = [&j](const char* key) {
        return j.contains(key) ? j[key] : nlohmann::json();
    };
    const nlohmann::json firstDay = field("firstDay"), launches = field("launches"),
                         done = field("done");
    if (!firstDay.is_number_integer()) return "\"firstDay\" is not a whole number";
    // The range is checked as long long before the value is narrowed to int, so an oversized count
    // is reported instead of wrapping.
    if (!launches.is_number_integer() || launches.get<long long>() < 0 ||
        launches.get<long long>() >= 1000000)
        return "\"launches\" is not a whole number from 0 to 999999";
    if (!done.is_boolean()) return "\"done\" is not true or false";
    // Nothing is written to `out` until the required fields have passed, so a damaged file leaves
    // it at its defaults.
    out.firstDay = firstDay.get<long long>();
    out.launches = launches.get<int>();
    out.done = done.get<bool>();
    // The address is optional: a missing or non-string value is skipped and does not make the file
    // damaged.
    if (const nlohmann::json url = field("storeUrl"); url.is_string())
        out.storeUrl = url.get<std::string>();
    return {};
}

}  // namespace

// Loads at once when there is a path. With an empty one loaded_ stays false, and showIfDue() makes
// the call, which then has nothing to read.
void RatePrompt::setFile(std::string file) {
    file_ = std::move(file);
    loaded_ = false;
    if (!file_.empty()) load();
}

void RatePrompt::load() {
    // Set before reading, so a missing, refused or damaged file is not tried again by showIfDue().
    loaded_ = true;
    refusal_.clear();
    touched_ = 0;
    if (file_.empty()) return;
    std::optional<FolderLock> lock;  // a damaged file is moved aside while no other copy saves
    const StoredRead read = openStored(file_, kMaxSmallStoredBytes, lock, log_);
    if (read.status == StoredRead::Status::Missing) return;
    if (read.status == StoredRead::Status::Refused) {
        // A non-empty refusal_ makes save() return early, which keeps the unread file as it is.
        refusal_ = "rate prompt state file " + quote(file_) + " " + read.problem +
                   "; it is neither read nor replaced";
        if (log_) log_->error(refusal_);
        return;
    }
    // Parsed into a local first, so the members change only when the whole file reads.
    RateState state;
    if (const std::string problem = parseState(read.text, state); !problem.empty()) {
        if (log_)
            log_->error("rate prompt state " + quote(file_) + " is damaged (" + problem +
                        "); " + moveAside(file_, read) + "; starting afresh");
        return;
    }
    if (state.storeUrl) storeUrl_ = *state.storeUrl;
    firstDay_ = state.firstDay;
    launches_ = state.launches;
    done_ = state.done;
}

// Rereads the file and writes a merge, so that two running copies do not undo each other's
// changes.
void RatePrompt::save() {
    if (file_.empty() || !refusal_.empty()) return;
    RateState merged;
    const std::string error = updateStored(
        file_, kMaxSmallStoredBytes, [&](const StoredRead& now, std::string& out, std::string&) {
            RateState there;
            bool read = false;
            if (now.status == StoredRead::Status::Read) {
                if (const std::string problem = parseState(now.text, there); problem.empty()) {
                    read = true;
                } else if (log_) {
                    log_->error("rate prompt state " + quote(file_) + " is damaged (" +
                                problem + "); " + moveAside(file_, now) +
                                "; saving this run's state in its place");
                }
            }
            // What this run changed wins; the rest is the file's (another copy may have moved on).
            merged.firstDay = read && !(touched_ & kFirstDay) ? there.firstDay : firstDay_;
            merged.launches = read && !(touched_ & kLaunches) ? there.launches : launches_;
            merged.done = read && !(touched_ & kDone) ? there.done : done_;
            // The address has no touched bit: one in the file wins over the one held here. Either
            // way merged.storeUrl is filled, which the dereferences below need.
            merged.storeUrl = read && there.storeUrl ? *there.storeUrl : storeUrl_;
            const nlohmann::json j = {{"firstDay", merged.firstDay},
                                      {"launches", merged.launches},
                                      {"done", merged.done},
                                      {"storeUrl", *merged.storeUrl}};
            out = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
            return true;
        });
    if (!error.empty()) {
        if (log_)
            log_->error("rate prompt state " + quote(file_) + " cannot be written (" +
                        error + "): kept for this run");
        // The touched bits stay set, so a later save in this run still puts these changes over the
        // file's.
        return;
    }
    firstDay_ = merged.firstDay;
    launches_ = merged.launches;
    done_ = merged.done;
    storeUrl_ = *merged.storeUrl;
    touched_ = 0;
}

// True means the prompt is showing, whether from this call or an earlier one. The first call in a
// run does the counting; later ones change nothing.
bool RatePrompt::showIfDue() {
    if (showing_) return true;
    if (askedThisRun_) return false;
    askedThisRun_ = true;
    // Must come before the fields are used, or a stored "done" would be missed and the count would
    // start from the defaults.
    if (!loaded_) load();
    if (done_) return false;
    if (firstDay_ < 0) {
        firstDay_ = today();
        touched_ |= kFirstDay;
    }
    ++launches_;
    touched_ |= kLaunches;
    // Both conditions must hold. With a first day of 100, any number of launches on day 100 is too
    // early; on day 101 the launch count decides.
    const bool due = launches_ >= kLaunchesBeforeAsking && today() > firstDay_;
    // Saved whether or not the prompt is due, so this launch counts in the next run too.
    save();
    if (!due) return false;
    // Set even without a scene to draw in; answer() then works from code with no panel.
    showing_ = true;
    if (trace_) trace_->event("rate_prompt").str("op", "show");
    if (engine_ && engine_->activeScene()) {
        GameObject* root = engine_->createObject("RatePrompt");
        auto* backdrop = root->addComponent<Image>();
        backdrop->x = 0.05f, backdrop->y = 0.3f, backdrop->w = 0.9f, backdrop->h = 0.4f;
        backdrop->color = {0.1f, 0.11f, 0.14f};
        backdrop->raycastTarget = true;
        panel_ = root->addComponent<RatePromptPanel>();
        const auto label = [&](const char* name, const char* text, float y, float size) {
            auto* l = engine_->createObject(name, root)->addComponent<TextLabel>();
            l->x = 0.1f, l->y = y, l->w = 0.8f, l->h = 0.05f;
            l->fontSize = size;
            l->text = text;
        };
        label("RateTitle", "Enjoying Range Day?", 0.33f, 0.04f);
        label("RateText", "Tell others what you think: rate it in the store.", 0.4f, 0.025f);
        // The three arrays run in step, one entry per button, and the method names must match
        // those in RatePromptPanel::describe.
        const char* names[] = {"RateButton", "LaterButton", "NeverButton"};
        const char* labels[] = {"Rate", "Later", "Never"};
        const char* methods[] = {"Rate", "Later", "Never"};
        for (int i = 0; i < 3; ++i) {
            auto* b = engine_->createObject(names[i], root)->addComponent<Button>();
            // Buttons start at 0.1, 0.37 and 0.64, each 0.24 wide, which leaves gaps of 0.03.
            b->x = 0.1f + 0.27f * static_cast<float>(i), b->y = 0.55f, b->w = 0.24f, b->h = 0.07f;
            b->label = labels[i];
            b->onClick.push_back({panel_, methods[i], {}});
        }
    }
    return true;
}

bool RatePrompt::answer(Answer a) {
    if (!showing_) return false;
    // Cleared first, so a second answer to the same prompt returns false and changes nothing.
    showing_ = false;
    if (trace_) trace_->event("rate_prompt").str("op", "answer").str("answer", answerName(a));
    if (a == Answer::Later) {
        // Asking starts over: the full number of launches is needed again, as well as a day after
        // today.
        launches_ = 0;
        firstDay_ = today();
        touched_ |= kLaunches | kFirstDay;
    } else {
        // Rate and Never both end the asking for good, since showIfDue() stops at done_ in later
        // runs.
        done_ = true;
        touched_ |= kDone;
    }
    save();
    // Comes after save(), so the answer is stored before the player leaves for the store, and
    // storeUrl_ may by then be the address found in the file.
    if (a == Answer::Rate && app_) app_->openURL(storeUrl_);
    if (panel_ && engine_) {
        engine_->destroy(&panel_->gameObject());
        panel_ = nullptr;
    }
    return true;
}

void RatePromptPanel::describe(ClassBuilder<RatePromptPanel>& c) {
    c.method("Rate", &RatePromptPanel::Rate)
        .method("Later", &RatePromptPanel::Later)
        .method("Never", &RatePromptPanel::Never);
}

void RatePromptPanel::Rate() {
    engine().ratePrompt().answer(RatePrompt::Answer::Rate);
}
void RatePromptPanel::Later() {
    engine().ratePrompt().answer(RatePrompt::Answer::Later);
}
void RatePromptPanel::Never() {
    engine().ratePrompt().answer(RatePrompt::Answer::Never);
}

void RatePromptPanel::onUpdate() {
    // Back counts as Later, not as a refusal. The check keeps a panel that is no longer current
    // from answering.
    if (engine().ratePrompt().panel_ == this && input().backReleased()) Later();
}

void RatePromptPanel::onDestroy() {
    // Its scene went with the prompt unanswered: it may ask again in a later run.
    RatePrompt& p = engine().ratePrompt();
    // After answer() has let go of the panel, its destruction must not touch the prompt's state.
    if (p.panel_ != this) return;
    p.panel_ = nullptr;
    // askedThisRun_ stays set, so showIfDue() gives false for the rest of this run.
    p.showing_ = false;
}

}  // namespace rd
