// The simulated ad network: answers after their latency on the run's clock, delivered only at
// the frame's delivery point and in a fixed order, the events of a shown interstitial, the
// behaviour text of --ads, and the network thread (tests named "Threaded" cross threads; run
// them under ThreadSanitizer).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/trace.h"
#include "platform/ads.h"

namespace rd {
namespace {

using json = nlohmann::json;
// Delivery times are whole nanoseconds while latencies are given in seconds: 600 * kMs is
// 600,000,000 ns, or 0.6 s.
constexpr std::int64_t kMs = 1'000'000;

// Drives the network by hand: a test sets the unit rules, makes requests, then calls deliverDue
// with a time it chooses, so no real time has to pass. Trace lines and load answers are collected
// in the order they come.
class AdNetworkTest : public ::testing::Test {
protected:
    AdNetworkTest() {
        // Each line is parsed as it is written, so an index into lines_ is the position in the
        // trace.
        trace_.setListener([this](const std::string& line) { lines_.push_back(json::parse(line)); });
        net_.attachTrace(&trace_);
    }

    /// Loads an interstitial for `unit`; every answer is written to `answers` as "unit:ok" or
    /// "unit:ERROR".
    void load(const std::string& unit) {
        // The answer carries an ad on success and an error otherwise. An answer with neither is
        // recorded as "nothing", so it shows up as a mismatch instead of a null dereference.
        net_.loadInterstitial(unit, net_.newRequest(), [this, unit](std::shared_ptr<InterstitialAd> ad, const AdError* e) {
            answers_.push_back(unit + ":" + (ad ? std::string("ok") : e ? e->message : std::string("nothing")));
            // Keeping the pointer lets the ad outlive this callback, so a test can still query it
            // after the delivery.
            if (ad) ads_.push_back(std::move(ad));
        });
    }
    // A trace line without a unit still gives an entry, its op followed by a space.
    std::vector<std::string> ops() const {
        std::vector<std::string> out;
        for (const json& l : lines_) out.push_back(l["op"].get<std::string>() + " " + l.value("unit", ""));
        return out;
    }

    // Declared before net_, which is handed its address, so the trace is destroyed after the
    // network.
    Trace trace_;
    AdNetwork net_;
    std::vector<json> lines_;
    std::vector<std::string> answers_;
    std::vector<std::shared_ptr<InterstitialAd>> ads_;
};

TEST_F(AdNetworkTest, AnAnswerArrivesInTheFirstDeliveryAtOrAfterItsDueTime) {
    net_.setUnit("slow", AdBehaviour::Answer::Fill, 0.5);
    // Moves the network's clock to 100 ms before the request. The request is stamped with that
    // time, so 100 + 500 gives the due time; without this call it would be due earlier.
    net_.deliverDue(100 * kMs);
    load("slow");  // due at 600 ms
    // One millisecond short of the due time gives nothing, and the exact due time below does: the
    // limit is inclusive.
    net_.deliverDue(599 * kMs);
    EXPECT_TRUE(answers_.empty());
    net_.deliverDue(600 * kMs);
    ASSERT_EQ(answers_, std::vector<std::string>{"slow:ok"});
    ASSERT_EQ(ads_.size(), 1u);
    EXPECT_TRUE(ads_[0]->CanShowAd());
    EXPECT_EQ(ads_[0]->unitId(), "slow");
    EXPECT_EQ(net_.pendingCount(), 0u);
}

TEST_F(AdNetworkTest, AnswersDueInOneFrameComeInDueOrderThenRequestOrder) {
    // The latencies cross the request order: b and d are due at 100 ms, a and c at 300 ms. The
    // single delivery at 1000 ms finds all four due, so the sort shows, and each pair with equal
    // times shows the tie rule.
    net_.setUnit("a", AdBehaviour::Answer::Fill, 0.3);
    net_.setUnit("b", AdBehaviour::Answer::Fail, 0.1);
    net_.setUnit("c", AdBehaviour::Answer::Fill, 0.3);
    net_.setUnit("d", AdBehaviour::Answer::Fail, 0.1);
    for (const char* u : {"a", "b", "c", "d"}) load(u);
    net_.deliverDue(1000 * kMs);
    EXPECT_EQ(answers_, (std::vector<std::string>{"b:No fill.", "d:No fill.", "a:ok", "c:ok"}));
    // Request lines are written during the load calls and answers during delivery, so the first
    // four entries are requests and index 4 is the first answer, b's failure.
    const std::vector<std::string> expected = {"request_interstitial a", "request_interstitial b",
                                               "request_interstitial c", "request_interstitial d",
                                               "interstitial_failed b",  "interstitial_failed d",
                                               "interstitial_loaded a",  "interstitial_loaded c"};
    EXPECT_EQ(ops(), expected);
    EXPECT_EQ(lines_[4]["error"], "No fill.");
}

TEST_F(AdNetworkTest, ALoadMadeWhileDeliveringWaitsForTheNextFrameEvenWithoutLatency) {
    // With no latency the second load is due at the very time being delivered, so its due time
    // alone would not hold it back.
    net_.setBehaviour(AdBehaviour{AdBehaviour::Answer::Fail, 0.0, {}});
    net_.loadInterstitial("first", net_.newRequest(), [this](std::shared_ptr<InterstitialAd>, const AdError*) {
        answers_.push_back("first");
        load("second");
    });
    net_.deliverDue(0);
    EXPECT_EQ(answers_, std::vector<std::string>{"first"});
    // The time is the same as before: what releases the second answer is a new delivery, not a
    // later clock.
    net_.deliverDue(0);
    EXPECT_EQ(answers_, (std::vector<std::string>{"first", "second:No fill."}));
}

TEST_F(AdNetworkTest, BehaviourAndUnitRulesDecideTheAnswer) {
    AdBehaviour b;
    // Only listed units fail; the others get the default answer, which is why y fills. The setUnit
    // call below then overrides the behaviour for z alone.
    b.failing = {"x"};
    net_.setBehaviour(b);
    load("x");
    load("y");
    net_.setUnit("z", AdBehaviour::Answer::Never, 0.0);
    load("z");
    net_.deliverDue(3600'000 * kMs);
    EXPECT_EQ(answers_, (std::vector<std::string>{"x:No fill.", "y:ok"}));
    EXPECT_EQ(net_.pendingCount(), 0u);  // "z" never answers: nothing waits for it
}

TEST_F(AdNetworkTest, AShownInterstitialReportsOpenedImpressionPaidThenClickedAndClosed) {
    auto ad = net_.makeLoadedInterstitial("unit");
    std::vector<std::string> events;
    ad->onOpened = [&] { events.push_back("opened"); };
    ad->onImpression = [&] { events.push_back("impression"); };
    ad->onPaid = [&](const AdValue& v) { events.push_back("paid " + std::to_string(v.value) + " " + v.currencyCode); };
    ad->onClicked = [&] { events.push_back("clicked"); };
    ad->onClosed = [&] { events.push_back("closed"); };
    ad->onShowFailed = [&](const AdError& e) { events.push_back("failed " + e.message); };

    // Closing and clicking return false when no interstitial is up, both here and after the close
    // below.
    EXPECT_FALSE(net_.closeInterstitial());  // nothing on screen yet
    ad->Show();
    EXPECT_TRUE(events.empty());  // only at the delivery point
    // Show puts the ad on screen at once, although its callbacks wait for the delivery.
    EXPECT_EQ(net_.interstitialOnScreen(), ad.get());
    net_.deliverDue(0);
    EXPECT_EQ(events, (std::vector<std::string>{"opened", "impression", "paid 1000 USD"}));
    // A click leaves the ad on screen, so the close after it still succeeds.
    EXPECT_TRUE(net_.clickInterstitial());
    EXPECT_TRUE(net_.closeInterstitial());
    EXPECT_EQ(net_.interstitialOnScreen(), nullptr);
    EXPECT_FALSE(net_.clickInterstitial());
    net_.deliverDue(0);
    // An ad can be shown once. A second Show reports through onShowFailed at the next delivery and
    // adds no second opened, impression or paid event.
    ad->Show();  // spent
    net_.deliverDue(0);
    const std::vector<std::string> expected = {"opened",  "impression", "paid 1000 USD", "clicked",
                                               "closed", "failed The ad has already been shown."};
    EXPECT_EQ(events, expected);
    // The index counts from the first line of this test, so any new trace line before the payment
    // would shift it.
    const auto& paid = lines_[3];
    EXPECT_EQ(paid["op"], "paid");
    EXPECT_EQ(paid["value"], 1000);
    EXPECT_EQ(paid["currency"], "USD");
    EXPECT_EQ(lines_.back()["op"], "show_failed");
}

TEST_F(AdNetworkTest, ADestroyedBannerGetsNoAnswerAndOnlyALoadedVisibleBannerShows) {
    auto banner = net_.createBanner("b1", net_.fullWidthAdaptiveSize(), AdPosition::Bottom);
    // Counts loads and failures alike, so zero after the destroyed banner's delivery means that
    // neither callback ran.
    int calls = 0;
    banner->onLoaded = [&] { ++calls; };
    banner->onLoadFailed = [&](const AdError&) { ++calls; };
    banner->Load(net_.newRequest());
    EXPECT_FALSE(net_.bannerShowing());  // not loaded yet
    banner->Destroy();
    net_.deliverDue(2000 * kMs);
    EXPECT_EQ(calls, 0);

    auto second = net_.createBanner("b2", net_.fullWidthAdaptiveSize(), AdPosition::Bottom);
    second->onLoaded = [&] { ++calls; };
    second->Load(net_.newRequest());
    second->Hide();  // hidden before it loads: it stays hidden
    net_.deliverDue(4000 * kMs);
    // The one call is the second banner's load; the first banner's late answer has still not come.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(second->loaded());
    // Loaded but hidden is not showing. The Show below changes nothing but visibility, and that is
    // enough.
    EXPECT_FALSE(net_.bannerShowing());
    second->Show();
    EXPECT_TRUE(net_.bannerShowing());
    EXPECT_EQ(second->size().width, AdSize::kFullWidth);
    EXPECT_EQ(second->position(), AdPosition::Bottom);
}

TEST_F(AdNetworkTest, CancelPendingForgetsEveryAnswerNotDeliveredYet) {
    load("a");
    net_.cancelPending();
    net_.deliverDue(5000 * kMs);
    EXPECT_TRUE(answers_.empty());
}

TEST_F(AdNetworkTest, ThreadedAnswerIsWaitedForWhenTheNetworkThreadIsLate) {
#if RANGEDAY_NO_THREADS
    GTEST_SKIP()
        << "built without threads: answers are worked out on the main thread, nothing can be late";
#else
    net_.setBehaviour(AdBehaviour{AdBehaviour::Answer::Fill, 0.0, {}});
    // Held before the load, so the answer cannot be ready when delivery begins. With zero latency
    // it is already due, and deliverDue has to wait for the thread.
    net_.holdNetworkThread(true);
    load("late");
    // The thread is let go from elsewhere, before or after the main thread starts waiting:
    // either way the due answer is delivered in this very frame.
    std::thread release([this] { net_.holdNetworkThread(false); });
    net_.deliverDue(0);
    // The helper uses net_ and must end before the fixture goes; destroying a thread that is still
    // joinable would also terminate the program.
    release.join();
    EXPECT_EQ(answers_, std::vector<std::string>{"late:ok"});
#endif
}

TEST_F(AdNetworkTest, ThreadedManyLoadsGiveTheSameOrderOnEveryRun) {
    // Each run builds its own network, so no clock, queue or rule carries over from the first to
    // the second.
    auto run = [](std::vector<std::string>& out) {
        AdNetwork net;
        // Every third unit fails, and latencies cycle from 0 to 0.30 s. For u9, 9 % 3 is 0, so it
        // fails, and 9 % 7 is 2, so it takes 0.10 s.
        for (int i = 0; i < 40; ++i)
            net.setUnit("u" + std::to_string(i), i % 3 ? AdBehaviour::Answer::Fill : AdBehaviour::Answer::Fail,
                        0.05 * (i % 7));
        // Two loads in each of the first 20 frames make 40. u9 is requested in frame 4 at 64 ms,
        // is due at 164 ms and arrives in frame 11 at 176 ms. Its entry is "4u9-", because the
        // number names the frame of the request.
        for (std::int64_t frame = 0; frame < 30; ++frame) {
            net.deliverDue(frame * 16 * kMs);
            if (frame < 20) {
                for (int k = 0; k < 2; ++k) {
                    const std::string unit = "u" + std::to_string(frame * 2 + k);
                    net.loadInterstitial(unit, net.newRequest(), [&out, unit, frame](std::shared_ptr<InterstitialAd> ad, const AdError*) {
                        out.push_back(std::to_string(frame) + unit + (ad ? "+" : "-"));
                    });
                }
            }
        }
        // The loop ends at 464 ms, but u39, requested at 304 ms with 0.20 s latency, is due at 504
        // ms. This last delivery collects such stragglers.
        net.deliverDue(3600'000 * kMs);
    };
    std::vector<std::string> first, second;
    run(first);
    run(second);
    // Checked before the comparison, since two runs that both lost answers could still be equal.
    EXPECT_EQ(first.size(), 40u);
    EXPECT_EQ(first, second);
}

// --- the --ads text -----------------------------------------------------------------------------

TEST(AdBehaviourText, ReadsEveryFormAndRefusesTheRest) {
    std::string err;
    auto fill = parseAdBehaviour("fill", err);
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->answer, AdBehaviour::Answer::Fill);
    EXPECT_EQ(fill->latencySeconds, 1.0);
    auto fail = parseAdBehaviour("fail@2.5", err);
    ASSERT_TRUE(fail);
    EXPECT_EQ(fail->answer, AdBehaviour::Answer::Fail);
    EXPECT_EQ(fail->latencySeconds, 2.5);
    auto some = parseAdBehaviour("fail:AndroidAdmobFSID,AndroidAdmobFSID_2@0", err);
    ASSERT_TRUE(some);
    // A list after "fail:" leaves the general answer at Fill and puts the named units in failing.
    EXPECT_EQ(some->answer, AdBehaviour::Answer::Fill);
    EXPECT_EQ(some->failing, (std::vector<std::string>{"AndroidAdmobFSID", "AndroidAdmobFSID_2"}));
    EXPECT_EQ(some->latencySeconds, 0.0);
    // The optional third argument lists the known units. Without it, as above, names are not
    // checked; with it, one unknown name refuses the whole text.
    EXPECT_TRUE(parseAdBehaviour("fail:b", err, {"a", "b"}));
    EXPECT_FALSE(parseAdBehaviour("fail:a,c", err, {"a", "b"}));
    EXPECT_NE(err.find("unknown unit \"c\""), std::string::npos) << err;
    auto none = parseAdBehaviour("none", err);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->answer, AdBehaviour::Answer::Never);

    // Some of these are near misses: "fill@1e3" is refused for its exponent form, and "fill@9999"
    // is well formed but too large.
    for (const char* bad : {"", "fil", "fill@", "fill@x", "fill@-1", "fill@1e3", "fail:", "fail:a,,b", "fail:a b",
                            "fill@9999", "FILL"}) {
        // Cleared each time, so a message left by the previous text cannot satisfy the checks
        // below.
        err.clear();
        EXPECT_FALSE(parseAdBehaviour(bad, err)) << bad;
        EXPECT_NE(err.find("--ads"), std::string::npos) << bad;
        EXPECT_EQ(err.find('\n'), std::string::npos) << bad;
    }
}

}  // namespace
}  // namespace rd
