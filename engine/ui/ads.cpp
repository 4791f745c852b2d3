/*
 * Simulates an ad network whose answers arrive at predictable times. Loads and ad events become
 * entries in queue_, sorted by due time and sequence number, and callbacks run from deliverDue,
 * not from the call that caused them. A load also posts a job with the same number, worked out by
 * a worker thread or, without threads, at delivery. Because delivery waits for that answer, the
 * due time decides when a callback runs, not the worker's speed. mutex_ guards what the worker
 * shares (jobs_, answers_, held_, stopping_); the queue and the ads belong to the calling thread.
 */
#include "platform/ads.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/base/decimal.h"
#include "engine/base/quote.h"
#include "engine/core/trace.h"
#include "platform/time.h"

namespace rd {

namespace {

constexpr int kNoFillCode = 3;

// A stable hash of a unit id: the same unit gets the same pretend advertiser on every machine.
std::uint64_t fnv1a(std::string_view s) {
    std::uint64_t h = 1469598103934665603ull;
    for (const char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// Rounds instead of truncating, so a decimal that falls just short in binary doesn't lose a
// nanosecond; 0.25 s gives 250,000,000.
std::int64_t latencyNs(double seconds) { return static_cast<std::int64_t>(std::llround(seconds * 1e9)); }

bool isUnitChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '/' || c == '.';
}

}  // namespace

// --- behaviour text --------------------------------------------------------------------------

std::optional<AdBehaviour> parseAdBehaviour(std::string_view text, std::string& error,
                                            const std::vector<std::string_view>& knownUnits) {
    const std::string shown = quote(text);
    // Each rejection goes through here: it fills error and yields an empty optional, so callers
    // can return its result directly.
    const auto bad = [&](const std::string& why) {
        error = "--ads expects fill, fail, fail:UNIT,UNIT or none, optionally with @SECONDS; " + why + " in " + shown;
        return std::optional<AdBehaviour>{};
    };
    AdBehaviour b;
    std::string_view base = text;
    // The latency is split off first, so one suffix serves every form: "fail:a,b@2" leaves
    // "fail:a,b" as the base and 2 s as the latency.
    if (const auto at = text.find('@'); at != std::string_view::npos) {
        base = text.substr(0, at);
        const std::string_view lat = text.substr(at + 1);
        double seconds = 0.0;
        if (!parseDecimal(lat, seconds, kFixedDecimal))
            return bad("the latency " + quote(lat) + " is not a number of seconds");
        if (seconds < 0.0 || seconds > 3600.0) return bad("the latency must lie between 0 and 3600 s");
        b.latencySeconds = seconds;
    }
    if (base == "fill") {
        b.answer = AdBehaviour::Answer::Fill;
    } else if (base == "fail") {
        b.answer = AdBehaviour::Answer::Fail;
    } else if (base == "none") {
        b.answer = AdBehaviour::Answer::Never;
    } else if (base.starts_with("fail:")) {
        // The default stays Fill because queueLoad consults the failing list only under that
        // answer; units not listed are filled.
        b.answer = AdBehaviour::Answer::Fill;
        std::string_view rest = base.substr(5);
        while (true) {
            const auto comma = rest.find(',');
            // For the last name comma is npos, and substr then takes all that is left. "fail:a,b"
            // yields a, then b; "fail:" and "fail:a," reach an empty name and are rejected.
            const std::string_view unit = rest.substr(0, comma);
            if (unit.empty()) return bad("a unit name is empty");
            if (!std::all_of(unit.begin(), unit.end(), isUnitChar))
                return bad("the unit " + quote(unit) + " has a character other than letters, digits, _ - / .");
            // An empty knownUnits turns this check off, so any well-formed name is accepted.
            if (!knownUnits.empty() && std::find(knownUnits.begin(), knownUnits.end(), unit) == knownUnits.end())
                return bad("unknown unit " + quote(unit));
            b.failing.emplace_back(unit);
            if (comma == std::string_view::npos) break;
            rest = rest.substr(comma + 1);
        }
    } else {
        return bad("unknown answer " + quote(base));
    }
    return b;
}

// --- banner views ----------------------------------------------------------------------------

void BannerView::Load(const AdRequest&) {
    // Traced before the destroyed check, so the trace shows the game's call even when it has no
    // effect.
    network_->trace("request_banner", unitId_);
    if (destroyed_) return;  // a destroyed view asks for nothing
    AdNetwork::Entry e;
    e.kind = AdNetwork::Kind::BannerLoad;
    e.unitId = unitId_;
    // The entry shares ownership, so the view outlives its caller's last reference until the
    // answer is delivered or cancelled. The lock is empty if no shared_ptr owns the view.
    e.banner = weak_from_this().lock();
    if (!e.banner) return;  // not made by the network: nobody to answer
    network_->queueLoad(std::move(e));
}

void BannerView::Show() {
    network_->trace("banner_show", unitId_);
    // Showing doesn't depend on loading: a view may be made visible first, and bannerShowing
    // reports it once it is loaded too.
    if (!destroyed_) visible_ = true;
}

void BannerView::Hide() {
    network_->trace("banner_hide", unitId_);
    visible_ = false;
}

void BannerView::Destroy() {
    network_->trace("banner_destroy", unitId_);
    visible_ = false;
    // A load already queued stays queued; deliver collects its answer and then skips the
    // callbacks.
    destroyed_ = true;
}

// --- interstitials ---------------------------------------------------------------------------

void InterstitialAd::Show() {
    network_->trace("interstitial_show", unitId_);
    if (auto self = weak_from_this().lock()) network_->showInterstitial(self);
}

void InterstitialAd::Destroy() {
    network_->trace("interstitial_destroy", unitId_);
    destroyed_ = true;
    // Takes the ad off screen without queueing a Closed event; closeInterstitial does queue one.
    onScreen_ = false;
}

void AdNetwork::showInterstitial(const std::shared_ptr<InterstitialAd>& ad) {
    if (!ad->CanShowAd()) {
        // The first matching reason wins, so an ad both shown and destroyed reports that it was
        // destroyed.
        const char* why = ad->destroyed_ ? "The ad was destroyed." : ad->shown_ ? "The ad has already been shown." : "The ad is not loaded.";
        queueEvent(Kind::ShowFailed, ad, AdError{1, why});
        return;
    }
    // The flags change at once, while the callbacks wait for deliverDue. The three events get the
    // same due time, so their sequence numbers keep the order Opened, Impression, Paid.
    ad->shown_ = true;
    ad->onScreen_ = true;
    queueEvent(Kind::Opened, ad);
    queueEvent(Kind::Impression, ad);
    queueEvent(Kind::Paid, ad);
}

// --- the network -----------------------------------------------------------------------------

AdNetwork::~AdNetwork() {
#if !RANGEDAY_NO_THREADS
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so the worker can't miss the change between testing its condition
        // and going to sleep.
        stopping_ = true;
    }
    wake_.notify_all();
    // The worker uses this object's members, so it must end before they are destroyed. It isn't
    // joinable if no load ever started it.
    if (worker_.joinable()) worker_.join();
#endif
}

void AdNetwork::setUnit(const std::string& unitId, AdBehaviour::Answer answer, double latencySeconds) {
    // Replaces any earlier rule for the unit. Loads already queued keep the answer and latency
    // they were given.
    unitRules_[unitId] = {answer, latencySeconds};
}

void AdNetwork::initialize(std::function<void()> onComplete) {
    if (trace_) trace_->event("ads").str("op", "init");
    Entry e;
    e.kind = Kind::Init;
    // Due at once, but onComplete still runs from deliverDue, not inside this call.
    e.dueNs = stampNs();
    e.onInit = std::move(onComplete);
    enqueue(std::move(e));
}

void AdNetwork::loadInterstitial(const std::string& unitId, const AdRequest&, InterstitialCallback callback) {
    trace("request_interstitial", unitId);
    Entry e;
    e.kind = Kind::InterstitialLoad;
    e.unitId = unitId;
    e.onInterstitial = std::move(callback);
    queueLoad(std::move(e));
}

std::shared_ptr<BannerView> AdNetwork::createBanner(std::string unitId, AdSize size, AdPosition position) {
    auto banner = std::make_shared<BannerView>(*this, std::move(unitId), size, position);
    // The list holds weak references, so the caller owns the banner; dropping expired ones here
    // keeps the list from growing with dead entries.
    std::erase_if(banners_, [](const auto& w) { return w.expired(); });
    banners_.push_back(banner);
    return banner;
}

void AdNetwork::queueLoad(Entry entry) {
    AdBehaviour::Answer answer = behaviour_.answer;
    double latency = behaviour_.latencySeconds;
    if (answer == AdBehaviour::Answer::Fill &&
        std::find(behaviour_.failing.begin(), behaviour_.failing.end(), entry.unitId) != behaviour_.failing.end())
        answer = AdBehaviour::Answer::Fail;
    // A unit rule has the last word on both answer and latency. With "fail:a@2", unit a fails
    // after 2 s; after setUnit("a", Fill, 0.5) it fills after 0.5 s.
    if (auto it = unitRules_.find(entry.unitId); it != unitRules_.end()) std::tie(answer, latency) = it->second;
    if (answer == AdBehaviour::Answer::Never) return;  // no answer, ever

    entry.dueNs = stampNs() + latencyNs(latency);
    // Numbered here rather than in enqueue because the job needs the same number: waitForAnswer
    // finds the answer by it.
    entry.seq = nextSeq_++;
    Job job{entry.seq, entry.unitId, answer == AdBehaviour::Answer::Fill};
#if RANGEDAY_NO_THREADS
    jobs_.push_back(std::move(job));  // worked out when due, in waitForAnswer
#else
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // The first load starts the thread and later ones reuse it. Its loop first takes mutex_,
        // so it can't touch jobs_ until this block ends.
        if (!worker_.joinable()) worker_ = std::thread([this] { workerLoop(); });
    }
    wake_.notify_one();
#endif
    enqueue(std::move(entry));
}

void AdNetwork::queueEvent(Kind kind, const std::shared_ptr<InterstitialAd>& ad, AdError error) {
    Entry e;
    e.kind = kind;
    e.dueNs = stampNs();
    e.unitId = ad->unitId_;
    // The shared reference keeps the ad alive until its event is delivered, even if the game drops
    // it meanwhile.
    e.ad = ad;
    e.error = std::move(error);
    enqueue(std::move(e));
}

// Without a clock, the time last passed to deliverDue stands in for the current time.
std::int64_t AdNetwork::stampNs() const { return time_ ? time_->realNs() : nowNs_; }

void AdNetwork::enqueue(Entry entry) {
    // Zero means not yet numbered; loads arrive with their number already set by queueLoad.
    if (entry.seq == 0) entry.seq = nextSeq_++;
    // Sorted by due time, then by sequence: later entries with the same time go behind.
    auto it = std::upper_bound(queue_.begin(), queue_.end(), entry, [](const Entry& a, const Entry& b) {
        return a.dueNs != b.dueNs ? a.dueNs < b.dueNs : a.seq < b.seq;
    });
    queue_.insert(it, std::move(entry));
}

// Reads nothing but the job and constants, which lets the worker run it with the mutex released.
AdNetwork::Answer AdNetwork::workOut(const Job& job) {
    Answer a;
    a.filled = job.fill;
    if (job.fill) {
        static constexpr std::array<const char*, 4> kAdvertisers = {
            "Ear defenders for the range", "Target paper, 100 sheets", "Range Day Pro: no ads",
            "Cleaning kit sale"};
        const std::uint64_t h = fnv1a(job.unitId);
        a.headline = kAdvertisers[h % kAdvertisers.size()];
        // Headline and value depend on the unit id alone, and the value lies between 1000 and
        // 9999. A hash of 9005 would pick the second headline (9005 % 4 = 1) and the value 1005.
        a.value = AdValue{static_cast<std::int64_t>(1000 + h % 9000), "USD"};
    } else {
        a.error = AdError{kNoFillCode, "No fill."};
    }
    return a;
}

#if RANGEDAY_NO_THREADS

AdNetwork::Answer AdNetwork::waitForAnswer(std::uint64_t id) {
    // Every queued load has its job until it is delivered or cancelled, so it is found.
    const auto it =
        std::find_if(jobs_.begin(), jobs_.end(), [id](const Job& j) { return j.id == id; });
    Answer a = workOut(*it);
    jobs_.erase(it);
    return a;
}

void AdNetwork::holdNetworkThread(bool) {}

#else

void AdNetwork::workerLoop() {
    std::unique_lock lock(mutex_);
    while (true) {
        // stopping_ is tested apart from held_, so the destructor can end a worker that is being
        // held.
        wake_.wait(lock, [this] { return stopping_ || (!held_ && !jobs_.empty()); });
        if (stopping_) return;
        // The job is moved out before unlocking, since jobs_ may change while the answer is worked
        // out.
        const Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        Answer a = workOut(job);
        lock.lock();
        answers_.emplace(job.id, std::move(a));
        answered_.notify_all();
    }
}

AdNetwork::Answer AdNetwork::waitForAnswer(std::uint64_t id) {
    std::unique_lock lock(mutex_);
    // Blocks the calling thread until the worker posts this answer. The id must belong to a queued
    // load, and while the worker is held a due load waits here until another thread releases it.
    answered_.wait(lock, [&] { return answers_.count(id) > 0; });
    // Extracting removes the answer, so each one can be collected once and answers_ doesn't keep
    // delivered loads.
    auto node = answers_.extract(id);
    return std::move(node.mapped());
}

void AdNetwork::holdNetworkThread(bool held) {
    {
        std::lock_guard lock(mutex_);
        // Holding stops the worker from taking another job; one it has already taken is still
        // finished and posted.
        held_ = held;
    }
    wake_.notify_all();
}

#endif

void AdNetwork::deliverDue(std::int64_t nowNs) {
    // Set before any callback runs, so that without a clock new entries are stamped with this
    // frame's time.
    nowNs_ = nowNs;
    // Only what is queued now: entries added by the callbacks below wait for the next frame.
    std::size_t due = 0;
    while (due < queue_.size() && queue_[due].dueNs <= nowNs) ++due;
    for (std::size_t i = 0; i < due; ++i) {
        // Moved out and popped before delivery because a callback may insert into queue_, which
        // would invalidate a reference to its front.
        Entry e = std::move(queue_.front());
        queue_.pop_front();
        deliver(e);
    }
}

void AdNetwork::cancelPending() {
#if !RANGEDAY_NO_THREADS
    // Answers being worked out still arrive in answers_; drop them with their entries.
    std::lock_guard lock(mutex_);
    for (const Entry& e : queue_) answers_.erase(e.seq);
#endif
    // Jobs not yet started are dropped as well. queue_ is cleared last because its sequence
    // numbers name what to remove; no callback runs for a cancelled entry.
    for (const Entry& e : queue_) std::erase_if(jobs_, [&](const Job& j) { return j.id == e.seq; });
    queue_.clear();
}

void AdNetwork::deliver(Entry& e) {
    switch (e.kind) {
        case Kind::Init:
            if (e.onInit) e.onInit();
            return;
        case Kind::InterstitialLoad: {
            Answer a = waitForAnswer(e.seq);
            if (a.filled) {
                auto ad = std::make_shared<InterstitialAd>(*this, e.unitId);
                ad->loaded_ = true;
                ad->headline_ = std::move(a.headline);
                ad->value_ = std::move(a.value);
                std::erase_if(interstitials_, [](const auto& w) { return w.expired(); });
                // Kept as a weak reference: unless the callback stores the ad, it is gone once
                // this delivery ends.
                interstitials_.push_back(ad);
                trace("interstitial_loaded", e.unitId);
                if (e.onInterstitial) e.onInterstitial(ad, nullptr);
            } else {
                if (trace_) trace_->event("ads").str("op", "interstitial_failed").str("unit", e.unitId).str("error", a.error.message);
                // The error is a local, so the pointer is valid only during the callback.
                if (e.onInterstitial) e.onInterstitial(nullptr, &a.error);
            }
            return;
        }
        case Kind::BannerLoad: {
            // Collected before the destroyed check, so the answer for a dead view doesn't stay
            // behind in answers_.
            Answer a = waitForAnswer(e.seq);
            BannerView& b = *e.banner;
            if (b.destroyed_) return;  // nobody is listening any more
            if (a.filled) {
                b.loaded_ = true;
                trace("banner_loaded", e.unitId);
                if (b.onLoaded) b.onLoaded();
            } else {
                if (trace_) trace_->event("ads").str("op", "banner_failed").str("unit", e.unitId).str("error", a.error.message);
                if (b.onLoadFailed) b.onLoadFailed(a.error);
            }
            return;
        }
        case Kind::Opened:
            trace("opened", e.unitId);
            if (e.ad->onOpened) e.ad->onOpened();
            return;
        case Kind::Impression:
            trace("impression", e.unitId);
            if (e.ad->onImpression) e.ad->onImpression();
            return;
        case Kind::Paid:
            if (trace_)
                trace_->event("ads").str("op", "paid").str("unit", e.unitId).num("value", e.ad->value_.value).str("currency", e.ad->value_.currencyCode);
            if (e.ad->onPaid) e.ad->onPaid(e.ad->value_);
            return;
        case Kind::Clicked:
            trace("clicked", e.unitId);
            if (e.ad->onClicked) e.ad->onClicked();
            return;
        case Kind::Closed:
            trace("closed", e.unitId);
            if (e.ad->onClosed) e.ad->onClosed();
            return;
        case Kind::ShowFailed:
            if (trace_) trace_->event("ads").str("op", "show_failed").str("unit", e.unitId).str("error", e.error.message);
            if (e.ad->onShowFailed) e.ad->onShowFailed(e.error);
            return;
    }
}

// --- the front end ---------------------------------------------------------------------------

InterstitialAd* AdNetwork::interstitialOnScreen() const {
    // Returns the first match in list order. The pointer carries no ownership and is valid only
    // while someone else holds the ad.
    for (const auto& w : interstitials_)
        if (auto ad = w.lock(); ad && ad->onScreen_) return ad.get();
    return nullptr;
}

bool AdNetwork::closeInterstitial() {
    for (const auto& w : interstitials_)
        if (auto ad = w.lock(); ad && ad->onScreen_) {
            // Cleared at once, so a second close before the Closed callback finds no ad on screen
            // and returns false.
            ad->onScreen_ = false;
            queueEvent(Kind::Closed, ad);
            return true;
        }
    return false;
}

bool AdNetwork::clickInterstitial() {
    for (const auto& w : interstitials_)
        if (auto ad = w.lock(); ad && ad->onScreen_) {
            // The ad stays on screen, so further clicks each queue another event.
            queueEvent(Kind::Clicked, ad);
            return true;
        }
    return false;
}

std::shared_ptr<BannerView> AdNetwork::makeBanner(std::string unitId) {
    auto banner = createBanner(std::move(unitId), fullWidthAdaptiveSize(), AdPosition::Bottom);
    // Marked loaded directly: no request is queued or traced, and onLoaded isn't called.
    banner->loaded_ = true;
    return banner;
}

bool AdNetwork::bannerShowing() const {
    for (const auto& w : banners_)
        if (auto b = w.lock(); b && b->visible() && b->loaded() && !b->destroyed()) return true;
    return false;
}

std::shared_ptr<InterstitialAd> AdNetwork::makeLoadedInterstitial(std::string unitId) {
    auto ad = std::make_shared<InterstitialAd>(*this, std::move(unitId));
    ad->loaded_ = true;
    ad->headline_ = "Test ad";
    ad->value_ = AdValue{1000, "USD"};
    // Registered in the same list as delivered ads, so the on-screen, close and click functions
    // find this one too.
    std::erase_if(interstitials_, [](const auto& w) { return w.expired(); });
    interstitials_.push_back(ad);
    return ad;
}

void AdNetwork::trace(std::string_view op, std::string_view unitId) {
    if (trace_) trace_->event("ads").str("op", op).str("unit", unitId);
}

}  // namespace rd
