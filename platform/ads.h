// The ads SDK, simulated: banner views and interstitials of a pretend ad network.
//
// Nothing leaves the machine. Tests and the headless runner decide what the network does (for
// now: hand out a banner view or an already loaded interstitial); every call the game makes is
// traced as {"ev":"ads","op":...}. Handles are shared pointers: the game keeps them as long as
// it likes, and a destroyed ad stays a valid object that refuses to show.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rd {

class Trace;
class AdNetwork;

class BannerView {
public:
    BannerView(AdNetwork& network, std::string unitId) : network_(&network), unitId_(std::move(unitId)) {}

    void Show();
    void Hide();
    void Destroy();
    bool visible() const { return visible_; }
    bool destroyed() const { return destroyed_; }
    const std::string& unitId() const { return unitId_; }

private:
    AdNetwork* network_;
    std::string unitId_;
    bool visible_ = true;  // a loaded banner shows until hidden
    bool destroyed_ = false;
};

class InterstitialAd {
public:
    InterstitialAd(AdNetwork& network, std::string unitId) : network_(&network), unitId_(std::move(unitId)) {}

    /// True while the ad is loaded and has not been shown or destroyed.
    bool CanShowAd() const { return loaded_ && !shown_ && !destroyed_; }
    void Show();
    void Destroy();
    bool shown() const { return shown_; }
    bool destroyed() const { return destroyed_; }
    const std::string& unitId() const { return unitId_; }

private:
    friend class AdNetwork;
    AdNetwork* network_;
    std::string unitId_;
    bool loaded_ = false;
    bool shown_ = false;
    bool destroyed_ = false;
};

class AdNetwork {
public:
    void attachTrace(Trace* trace) { trace_ = trace; }

    /// A banner view as a successful banner load would give it.
    std::shared_ptr<BannerView> makeBanner(std::string unitId);
    /// An interstitial as a successful load would give it: loaded, not shown.
    std::shared_ptr<InterstitialAd> makeLoadedInterstitial(std::string unitId);

    /// Engine side: traces one call.
    void trace(std::string_view op, std::string_view unitId);
    /// Whether a banner is on screen now (the desktop draws its strip).
    bool bannerShowing() const;

private:
    Trace* trace_ = nullptr;
    std::vector<std::weak_ptr<BannerView>> banners_;
};

}  // namespace rd
