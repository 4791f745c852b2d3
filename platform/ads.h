// The ads SDK, simulated: banner views and interstitials of a pretend ad network.
//
// Nothing leaves the machine. The network answers every load after a latency, as a real one
// would, and works out its answers on a thread of its own. What it answers is its behaviour:
// every unit fills, every unit fails, some units fail, or nothing ever answers (`--ads` on the
// command line; tests set it per unit).
//
// Threads and the frame. Game code only ever runs on the main thread and takes no lock. Every
// answer (a loaded ad or an error) and every event of a shown interstitial (opened, impression,
// paid, clicked, closed, failed to show) waits in the network's delivery queue until
// deliverDue(), which the engine calls once per frame, right after the clocks advance (phase 1
// of the frame, see platform/framework.h), before any touch, update or routine of that frame.
// An answer is due at a time on the run's real-time clock: the real time of the frame the
// request is made in (also before that frame's delivery point, as a script's action is), plus
// the latency. It is delivered in the first frame at or after that time, whatever the network
// thread's timing: a due answer the thread has not produced yet is waited for. Headless runs
// therefore give the same trace on every machine. Entries that become due in the same frame are
// delivered in the order of their due times, then of their requests; entries queued while
// deliverDue() runs (a failed load that requests the next unit) wait for the next frame.
//
// Built with RANGEDAY_NO_THREADS (a platform without threads) there is no network thread: a
// load's answer is worked out on the main thread when it is due, by the same function the thread
// uses, so the trace is the threaded build's.
//
// Every call the game makes and every delivery is traced as {"ev":"ads","op":...,"unit":...}:
// init, request_interstitial, interstitial_loaded, interstitial_failed (with "error"),
// request_banner, banner_loaded, banner_failed (with "error"), banner_show, banner_hide,
// banner_destroy, interstitial_show, interstitial_destroy, opened, impression, paid (with "value"
// and "currency"), clicked, closed, show_failed (with "error").
//
// Handles are shared pointers: the game keeps them as long as it likes, and a destroyed ad stays
// a valid object that refuses to show. A destroyed banner view gets no answer for a load still
// under way.
//
//   SDK operation                 here
//   initialise                    AdNetwork::initialize(onComplete)
//   new ad request                AdNetwork::newRequest()
//   load interstitial             AdNetwork::loadInterstitial(unit, request, callback)
//   can-show, show, destroy       InterstitialAd::CanShowAd(), Show(), Destroy()
//   interstitial event hooks      InterstitialAd::onPaid, onImpression, onClicked, onOpened,
//                                 onClosed, onShowFailed
//   adaptive banner size          AdNetwork::fullWidthAdaptiveSize()
//   create banner view            AdNetwork::createBanner(unit, size, AdPosition::Bottom)
//   banner hooks                  BannerView::onLoaded, onLoadFailed
//   banner load, show, hide,      BannerView::Load(request), Show(), Hide(), Destroy()
//   destroy
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#if !RANGEDAY_NO_THREADS
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace rd {

class Trace;
class Time;
class AdNetwork;

/// Why a load or a show failed; `message` is its text form.
struct AdError {
    int code = 0;
    std::string message;
};

/// What one shown ad earned: `value` in millionths of the currency unit, `currencyCode` as ISO 4217.
struct AdValue {
    std::int64_t value = 0;
    std::string currencyCode;
};

/// A plain request: no extras of any kind (no personalisation flag, no keywords).
struct AdRequest {};

/// A banner size in screen points; a width of kFullWidth spans the screen.
struct AdSize {
    static constexpr int kFullWidth = -1;
    int width = 0;
    int height = 0;
};

enum class AdPosition { Top, Bottom };

class BannerView : public std::enable_shared_from_this<BannerView> {
public:
    BannerView(AdNetwork& network, std::string unitId, AdSize size = {}, AdPosition position = AdPosition::Bottom)
        : network_(&network), unitId_(std::move(unitId)), size_(size), position_(position) {}

    /// Called on the main thread when a load succeeds, or fails (with the error).
    std::function<void()> onLoaded;
    std::function<void(const AdError&)> onLoadFailed;

    /// Asks the network for an ad for this view; one of the two hooks answers.
    void Load(const AdRequest& request);
    void Show();
    void Hide();
    void Destroy();
    /// Whether the view would be on screen once it has an ad.
    bool visible() const { return visible_; }
    bool loaded() const { return loaded_; }
    bool destroyed() const { return destroyed_; }
    const std::string& unitId() const { return unitId_; }
    AdSize size() const { return size_; }
    AdPosition position() const { return position_; }

private:
    friend class AdNetwork;
    AdNetwork* network_;
    std::string unitId_;
    AdSize size_;
    AdPosition position_;
    bool visible_ = true;  // a new view shows until hidden
    bool loaded_ = false;
    bool destroyed_ = false;
};

class InterstitialAd : public std::enable_shared_from_this<InterstitialAd> {
public:
    InterstitialAd(AdNetwork& network, std::string unitId) : network_(&network), unitId_(std::move(unitId)) {}

    // Event hooks, each called on the main thread when its event happens.
    std::function<void(const AdValue&)> onPaid;
    std::function<void()> onImpression;
    std::function<void()> onClicked;
    std::function<void()> onOpened;
    std::function<void()> onClosed;
    std::function<void(const AdError&)> onShowFailed;

    /// True while the ad is loaded and has not been shown or destroyed.
    bool CanShowAd() const { return loaded_ && !shown_ && !destroyed_; }
    /// Puts the ad on screen (opened, impression and paid follow); one that cannot show
    /// reports show_failed instead.
    void Show();
    void Destroy();
    bool shown() const { return shown_; }
    /// On screen now: shown and not closed yet.
    bool onScreen() const { return onScreen_; }
    bool destroyed() const { return destroyed_; }
    const std::string& unitId() const { return unitId_; }
    /// The simulated advertiser's line, for the front end's ad card.
    const std::string& headline() const { return headline_; }

private:
    friend class AdNetwork;
    AdNetwork* network_;
    std::string unitId_;
    std::string headline_;
    AdValue value_;
    bool loaded_ = false;
    bool shown_ = false;
    bool onScreen_ = false;
    bool destroyed_ = false;
};

/// How the simulated network answers loads.
struct AdBehaviour {
    enum class Answer { Fill, Fail, Never };
    Answer answer = Answer::Fill;
    double latencySeconds = 1.0;
    /// With Fill: these units fail instead.
    std::vector<std::string> failing;
};

/// Reads "fill", "fail", "fail:UNIT,UNIT" or "none", each optionally followed by "@SECONDS"
/// (a latency of 0 to 3600 s; 1.0 when not given). With `knownUnits` given, every UNIT must be
/// one of them. Nothing, with `error` set to one line, for anything else.
std::optional<AdBehaviour> parseAdBehaviour(std::string_view text, std::string& error,
                                            const std::vector<std::string_view>& knownUnits = {});

class AdNetwork {
public:
    using InterstitialCallback = std::function<void(std::shared_ptr<InterstitialAd>, const AdError*)>;

    AdNetwork() = default;
    ~AdNetwork();
    AdNetwork(const AdNetwork&) = delete;
    AdNetwork& operator=(const AdNetwork&) = delete;

    void attachTrace(Trace* trace) { trace_ = trace; }
    /// The run's clock: requests and events are stamped with its real time. Without one, with
    /// the time of the last delivery point.
    void attachClock(const Time* time) { time_ = time; }

    // --- behaviour (front ends, tests) ------------------------------------------------------
    void setBehaviour(AdBehaviour behaviour) { behaviour_ = std::move(behaviour); }
    const AdBehaviour& behaviour() const { return behaviour_; }
    /// From now on `unitId` answers `answer` after `latencySeconds`, whatever the behaviour says.
    void setUnit(const std::string& unitId, AdBehaviour::Answer answer, double latencySeconds);

    // --- the SDK, as the game calls it ------------------------------------------------------
    /// Starts the SDK; `onComplete` is called (through the queue) in the next frame.
    void initialize(std::function<void()> onComplete);
    AdRequest newRequest() const { return {}; }
    /// Asks for an interstitial; `callback` gets exactly one call, with the ad or an error,
    /// unless the network never answers.
    void loadInterstitial(const std::string& unitId, const AdRequest& request, InterstitialCallback callback);
    /// The anchored adaptive size for the current orientation spanning the full screen width.
    AdSize fullWidthAdaptiveSize() const { return {AdSize::kFullWidth, 50}; }
    std::shared_ptr<BannerView> createBanner(std::string unitId, AdSize size, AdPosition position);

    // --- the frame (engine) -----------------------------------------------------------------
    /// Delivers everything due at or before `nowNs` of real time; see the file comment.
    void deliverDue(std::int64_t nowNs);
    /// Forgets every answer and event not delivered yet (their receiver is going away).
    void cancelPending();
    /// Answers and events waiting to be delivered.
    std::size_t pendingCount() const { return queue_.size(); }

    // --- the front end ----------------------------------------------------------------------
    /// The interstitial on screen now, or null.
    InterstitialAd* interstitialOnScreen() const;
    /// The player closes or clicks the ad on screen; false when none is on screen.
    bool closeInterstitial();
    bool clickInterstitial();
    /// Whether a loaded banner is on screen now (the desktop draws its strip).
    bool bannerShowing() const;

    // --- shortcuts for tests ----------------------------------------------------------------
    /// A banner view as a successful banner load would leave it.
    std::shared_ptr<BannerView> makeBanner(std::string unitId);
    /// An interstitial as a successful load would give it: loaded, not shown.
    std::shared_ptr<InterstitialAd> makeLoadedInterstitial(std::string unitId);
    /// Holds the network thread before its next piece of work (true) or lets it go on (false):
    /// tests make the thread late on purpose to see the main thread wait for a due answer.
    /// Without threads (RANGEDAY_NO_THREADS) there is nothing to hold and it does nothing.
    void holdNetworkThread(bool held);

    /// Engine side: traces one call.
    void trace(std::string_view op, std::string_view unitId);

private:
    friend class BannerView;
    friend class InterstitialAd;

    /// What the network thread works out for one load.
    struct Job {
        std::uint64_t id = 0;
        std::string unitId;
        bool fill = true;
    };
    struct Answer {
        bool filled = false;
        AdError error;
        std::string headline;
        AdValue value;
    };
    enum class Kind { Init, InterstitialLoad, BannerLoad, Opened, Impression, Paid, Clicked, Closed, ShowFailed };
    struct Entry {
        std::int64_t dueNs = 0;
        std::uint64_t seq = 0;
        Kind kind = Kind::Init;
        std::string unitId;
        std::function<void()> onInit;
        InterstitialCallback onInterstitial;
        std::shared_ptr<BannerView> banner;
        std::shared_ptr<InterstitialAd> ad;
        AdError error;  // ShowFailed
    };

    /// The real time a request or event made now counts from.
    std::int64_t stampNs() const;
    void enqueue(Entry entry);
    /// Queues a load: decides its due time and hands the work to the network thread.
    void queueLoad(Entry entry);
    void showInterstitial(const std::shared_ptr<InterstitialAd>& ad);
    void queueEvent(Kind kind, const std::shared_ptr<InterstitialAd>& ad, AdError error = {});
    void deliver(Entry& entry);
    /// The network's side of a load: the creative or the error for this request.
    static Answer workOut(const Job& job);
    Answer waitForAnswer(std::uint64_t id);
#if !RANGEDAY_NO_THREADS
    void workerLoop();
#endif

    Trace* trace_ = nullptr;
    const Time* time_ = nullptr;
    AdBehaviour behaviour_;
    std::map<std::string, std::pair<AdBehaviour::Answer, double>, std::less<>> unitRules_;
    std::vector<std::weak_ptr<BannerView>> banners_;
    std::vector<std::weak_ptr<InterstitialAd>> interstitials_;
    std::deque<Entry> queue_;  // sorted by (dueNs, seq); main thread only
    std::int64_t nowNs_ = 0;   // real time of the last delivery point
    std::uint64_t nextSeq_ = 1;

    std::deque<Job> jobs_;  // loads not worked out yet; under mutex_ when there is a network thread
#if !RANGEDAY_NO_THREADS
    // Shared with the network thread, under mutex_.
    std::mutex mutex_;
    std::condition_variable wake_;      // work for the thread, or stop
    std::condition_variable answered_;  // an answer is in
    std::map<std::uint64_t, Answer> answers_;
    bool stopping_ = false;
    bool held_ = false;
    std::thread worker_;  // started with the first load
#endif
};

}  // namespace rd
