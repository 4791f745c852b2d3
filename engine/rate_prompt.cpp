/*
 * Decides when to ask the player for a store rating, shows the prompt and remembers the answer in
 * a small JSON file. `showIfDue` counts one launch per run, saves, and builds the panel if enough
 * launches and a change of day have passed. The panel's buttons, or the back button, lead to
 * `answer`, which updates and saves the state and removes the panel. `showing_` and `panel_` are
 * shared by the prompt and its panel, and either side may clear them.
 */
#include "platform/rate_prompt.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/engine.h"
#include "engine/quote.h"
#include "engine/trace.h"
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

std::filesystem::path RatePrompt::fileBeside(const std::filesystem::path& settingsFile) {
    if (settingsFile.empty()) return {};
    return settingsFile.parent_path() / "rate_prompt.json";
}

long long RatePrompt::today() const {
    // Whole days, rounded down: 90000 seconds is day 1. Without an app it stays at day 0, so the
    // test for a later day in `showIfDue` cannot pass.
    return app_ ? static_cast<long long>(std::floor(app_->localNow() / 86400.0)) : 0;
}

void RatePrompt::load() {
    // Set before anything can fail, so the file is tried once per run.
    loaded_ = true;
    std::error_code ec;
    if (file_.empty() || !std::filesystem::exists(file_, ec)) return;
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Parsing without exceptions: bad text gives a value that is not an object and fails the check
    // below.
    const nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
    // `is_object` comes first because `value` throws on other kinds. A missing key reads as null
    // and fails its type check. The bounds on `launches` keep it within an int, with room to count
    // on.
    const bool good = j.is_object() && j.value("firstDay", nlohmann::json()).is_number_integer() &&
                      j.value("launches", nlohmann::json()).is_number_integer() &&
                      j.value("done", nlohmann::json()).is_boolean() &&
                      j["launches"].get<long long>() >= 0 &&
                      j["launches"].get<long long>() < 1000000;
    if (!good) {
        if (log_)
            log_->error("rate prompt state " + quote(file_.string()) +
                        " cannot be read: starting afresh");
        return;
    }
    // The store address is optional. Nothing is assigned until all the required keys have passed,
    // so a bad file leaves the members as they were.
    if (j.contains("storeUrl") && j["storeUrl"].is_string()) storeUrl_ = j["storeUrl"].get<std::string>();
    firstDay_ = j["firstDay"].get<long long>();
    launches_ = j["launches"].get<int>();
    done_ = j["done"].get<bool>();
}

void RatePrompt::save() {
    if (file_.empty()) return;
    const nlohmann::json j = {{"firstDay", firstDay_}, {"launches", launches_}, {"done", done_}, {"storeUrl", storeUrl_}};
    std::filesystem::path tmp = file_;
    // The process id keeps two running copies from writing the same temporary file.
    tmp += ".tmp-" + std::to_string(::getpid());
    bool ok = false;
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << j.dump() << '\n';
        // Flushed before the test, so a write error still held in the buffer shows up in `ok`.
        out.flush();
        ok = static_cast<bool>(out);
    }
    // The rename replaces the old file in one step, so a failed write leaves the previous state
    // readable.
    if (ok) ok = std::rename(tmp.c_str(), file_.c_str()) == 0;
    if (!ok) {
        std::remove(tmp.c_str());
        if (log_)
            log_->error("rate prompt state " + quote(file_.string()) +
                        " cannot be written: kept for this run");
    }
}

bool RatePrompt::showIfDue() {
    if (showing_) return true;
    if (askedThisRun_) return false;
    // Set whatever the outcome, so later calls in this run neither count another launch nor ask.
    askedThisRun_ = true;
    if (!loaded_) load();
    if (done_) return false;
    // A negative day means no first day has been recorded yet.
    if (firstDay_ < 0) firstDay_ = today();
    ++launches_;
    // Both are needed: many launches on the first day alone do not bring up the prompt.
    const bool due = launches_ >= kLaunchesBeforeAsking && today() > firstDay_;
    save();
    if (!due) return false;
    showing_ = true;
    if (trace_) trace_->event("rate_prompt").str("op", "show");
    // Without an active scene the prompt still counts as showing but has no panel, and waits for a
    // call to `answer`.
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
        const char* names[] = {"RateButton", "LaterButton", "NeverButton"};
        const char* labels[] = {"Rate", "Later", "Never"};
        // These must match the names registered in `RatePromptPanel::describe`, by which the
        // buttons call the panel.
        const char* methods[] = {"Rate", "Later", "Never"};
        for (int i = 0; i < 3; ++i) {
            auto* b = engine_->createObject(names[i], root)->addComponent<Button>();
            // Buttons start at 0.1, 0.37 and 0.64, and the last ends at 0.88, inside the
            // backdrop's 0.05 to 0.95.
            b->x = 0.1f + 0.27f * static_cast<float>(i), b->y = 0.55f, b->w = 0.24f, b->h = 0.07f;
            b->label = labels[i];
            b->onClick.push_back({panel_, methods[i], {}});
        }
    }
    return true;
}

bool RatePrompt::answer(Answer a) {
    // A second tap after an answer ends here and changes nothing.
    if (!showing_) return false;
    showing_ = false;
    if (trace_) trace_->event("rate_prompt").str("op", "answer").str("answer", answerName(a));
    if (a == Answer::Later) {
        // Waiting starts over: the full count of launches and a later day are needed again.
        launches_ = 0;
        firstDay_ = today();
    } else {
        done_ = true;
    }
    save();
    if (a == Answer::Rate && app_) app_->openURL(storeUrl_);
    if (panel_ && engine_) {
        engine_->destroy(&panel_->gameObject());
        // Once cleared, this panel no longer matches in `onDestroy`, so a late destruction cannot
        // touch a newer prompt.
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
    // The back button counts as Later, and only for the panel the prompt currently owns.
    if (engine().ratePrompt().panel_ == this && input().backReleased()) Later();
}

void RatePromptPanel::onDestroy() {
    // Its scene went with the prompt unanswered: it may ask again in a later run.
    RatePrompt& p = engine().ratePrompt();
    if (p.panel_ != this) return;
    p.panel_ = nullptr;
    p.showing_ = false;
}

}  // namespace rd
