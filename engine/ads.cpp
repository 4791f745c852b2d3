/*
 * Models banner and interstitial ads as flags only: showing, hiding and destroying change state
 * and write a trace event, and nothing is drawn here. AdNetwork makes the ads and answers whether
 * a banner is showing.
 */
#include "platform/ads.h"

#include "engine/trace.h"

namespace rd {

void BannerView::Show() {
    network_->trace("banner_show", unitId_);
    if (!destroyed_) visible_ = true;
}

void BannerView::Hide() {
    network_->trace("banner_hide", unitId_);
    visible_ = false;
}

void BannerView::Destroy() {
    network_->trace("banner_destroy", unitId_);
    visible_ = false;
    destroyed_ = true;
}

void InterstitialAd::Show() {
    // Traced before the check, so a refused show is recorded too.
    network_->trace("interstitial_show", unitId_);
    if (CanShowAd()) shown_ = true;
}

void InterstitialAd::Destroy() {
    network_->trace("interstitial_destroy", unitId_);
    destroyed_ = true;
}

std::shared_ptr<BannerView> AdNetwork::makeBanner(std::string unitId) {
    auto banner = std::make_shared<BannerView>(*this, std::move(unitId));
    // The list doesn't own its banners; the caller does. Entries whose banner is gone are dropped
    // here, so the list doesn't grow with each one made.
    std::erase_if(banners_, [](const auto& w) { return w.expired(); });
    banners_.push_back(banner);
    return banner;
}

bool AdNetwork::bannerShowing() const {
    for (const auto& w : banners_)
        if (auto b = w.lock(); b && b->visible() && !b->destroyed()) return true;
    return false;
}

std::shared_ptr<InterstitialAd> AdNetwork::makeLoadedInterstitial(std::string unitId) {
    auto ad = std::make_shared<InterstitialAd>(*this, std::move(unitId));
    ad->loaded_ = true;
    return ad;
}

void AdNetwork::trace(std::string_view op, std::string_view unitId) {
    if (trace_) trace_->event("ads").str("op", op).str("unit", unitId);
}

}  // namespace rd
