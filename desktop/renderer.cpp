#include "desktop/renderer.h"

#include <SDL_ttf.h>

#include <filesystem>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "desktop/comfort.h"
#include "desktop/projected_view.h"
#include "platform/projection.h"
#include "platform/scroll.h"
#include "desktop/seven_segment.h"
#include "desktop/vector_art.h"
#include "engine/engine.h"
#include "platform/particles.h"
#include "platform/segment_display.h"
#include "platform/ui.h"
#include "platform/visual.h"

namespace rd {

namespace {
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// The screen shape the scenes' controls are laid out for (a phone held upright).
constexpr float kDesignWidth = 450.0f;
constexpr float kDesignHeight = 800.0f;

SDL_Color toColor(Vec3 c, float alpha = 1.0f) {
    auto ch = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {ch(c.x), ch(c.y), ch(c.z), ch(alpha)};
}

float cross2(SDL_FPoint o, SDL_FPoint a, SDL_FPoint b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// A label's band under a weapon's picture on its button, in pixels of the button's box.
float captionBand(float w, float h) { return std::min(h * 0.3f, w * 0.2f); }

/// A plain colour over the whole screen: what was drawn before it is not on the screen.
bool coversTheScreen(const UiControl& c, const std::map<std::string, std::string>& pictures) {
    const auto* img = dynamic_cast<const Image*>(&c);
    return img && !pictures.contains(img->sprite) && c.x <= 0.0f && c.y <= 0.0f && c.x + c.w >= 1.0f &&
           c.y + c.h >= 1.0f;
}

// FNV-1a, folding in what a layout's label sizes depend on.
void mix(std::uint64_t& h, std::uint64_t v) {
    for (int i = 0; i < 8; ++i, v >>= 8) {
        h ^= v & 0xffu;
        h *= 1099511628211ull;
    }
}
}  // namespace

SceneRenderer::SceneRenderer(SDL_Renderer* renderer, Engine& engine)
    : renderer_(renderer), engine_(engine),
      art_(std::make_unique<VectorArt>(renderer, std::filesystem::path(engine.options().contentDir) / "art")) {
    // Which artwork each menu button shows; without the file, buttons show their names only.
    if (std::ifstream in(std::filesystem::path(engine.options().contentDir) / "art" / "pictures.json"); in) {
        const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
        if (doc.is_object())
            for (auto it = doc.begin(); it != doc.end(); ++it)
                if (it->is_string()) pictures_[it.key()] = it->get<std::string>();
    }
    if (!TTF_WasInit()) TTF_Init();
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

SceneRenderer::~SceneRenderer() {
    if (softDot_) SDL_DestroyTexture(softDot_);
    for (auto& [key, t] : texts_) SDL_DestroyTexture(t.texture);
    for (auto& [size, f] : fonts_)
        if (f) TTF_CloseFont(f);
}

void SceneRenderer::notice(std::string text, float seconds) {
    notice_ = std::move(text);
    noticeLeft_ = seconds;
}

void SceneRenderer::drawOverlays() {
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);
    const float line = std::max(12.0f, std::round(std::min(W, H) * 0.035f));
    if (statsShown_ && frameSeconds_ > 0.0) {
        char text[96];
        std::snprintf(text, sizeof text, "%.0f fps  %.1f ms  %s", 1.0 / frameSeconds_, frameSeconds_ * 1000.0, pacing_);
        const Text* t = this->text(text, static_cast<int>(line));
        if (t) {
            fillRect(4, 4, static_cast<float>(t->w) + 8, static_cast<float>(t->h) + 4, {0, 0, 0}, 0.6f);
            drawText(text, 8 + static_cast<float>(t->w) / 2, 6 + static_cast<float>(t->h) / 2, line, {0.6f, 1.0f, 0.6f});
        }
    }
    if (noticeLeft_ > 0.0f && !notice_.empty()) {
        const float y = H * 0.5f;
        fillRect(0, y - line, W, line * 2, {0, 0, 0}, 0.7f);
        drawText(notice_, W / 2, y, line * 0.8f, {1, 1, 1}, W * 0.96f);
    }
}

void SceneRenderer::kick(float strength, float seconds) {
    kickStrength_ = std::max(kickStrength_, strength);
    kickLeft_ = std::max(kickLeft_, seconds);
}

SDL_FPoint SceneRenderer::project(Vec3 p) const {
    float dx = 0.0f;
    if (kickLeft_ > 0.0f) dx = kickStrength_ * std::sin(static_cast<float>(lastDrawReal_) * 90.0f);
    return {static_cast<float>(width_) * 0.5f + (p.z - camera_.z) * pixelsPerUnit_ + dx,
            static_cast<float>(height_) * 0.5f - (p.y - camera_.y) * pixelsPerUnit_};
}

void SceneRenderer::draw(int width, int height) {
    width_ = width;
    height_ = height;
    const double now = engine_.time().realSeconds();
    kickLeft_ = std::max(0.0f, kickLeft_ - static_cast<float>(now - lastDrawReal_));
    noticeLeft_ = std::max(0.0f, noticeLeft_ - static_cast<float>(now - lastDrawReal_));
    lastDrawReal_ = now;

    Vec3 background{0.08f, 0.09f, 0.1f};
    float size = 1.0f;
    camera_ = {};
    if (auto* cam = engine_.findComponent<Camera>(); cam && cam->isActiveAndEnabled()) {
        background = cam->background;
        size = cam->size > 0.0f ? cam->size : 1.0f;
        camera_ = cam->transform().position();
    }
    pixelsPerUnit_ = static_cast<float>(std::min(width_, height_)) / (2.0f * size);
    if (comfort_) comfort_->beginPicture(now, pixelsPerUnit_, engine_.activeScene());
    const SDL_Color bg = toColor(background);
    const bool eased = comfort_ && comfort_->beginWorld(renderer_, width_, height_,
                                                        engine_.findComponent<PerspectiveCamera>() != nullptr);
    SDL_SetRenderDrawColor(renderer_, bg.r, bg.g, bg.b, 255);
    SDL_RenderClear(renderer_);
    if (!drawPerspectiveWorld(renderer_, engine_, width_, height_, comfort_)) drawWorld();
    if (eased) comfort_->endWorld(renderer_);
    drawUi();
    drawScreenFades(renderer_, engine_, width_, height_, comfort_);
    drawOverlays();
}

void SceneRenderer::drawWorld() {
    items_.clear();
    particles_.clear();
    for (Scene* scene : {engine_.activeScene(), &engine_.persistentScene()}) {
        if (!scene) continue;
        for (const auto& o : scene->objects()) {
            if (!o->activeInHierarchy() || o->destroyed()) continue;
            for (const auto& c : o->components()) {
                if (auto* s = dynamic_cast<Sprite*>(c.get()); s && s->isActiveAndEnabled() && !s->hidden)
                    items_.push_back({s->layer, nullptr, s});
                if (auto* s = dynamic_cast<Shape*>(c.get()); s && s->isActiveAndEnabled())
                    items_.push_back({s->layer, s, nullptr});
                if (auto* p = dynamic_cast<ParticleSystem*>(c.get()); p && p->isActiveAndEnabled())
                    particles_.push_back(p);
            }
        }
    }
    std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) { return a.layer < b.layer; });
    art_->setScale(pixelsPerUnit_ / kArtUnitsPerWorld);
    for (const Item& item : items_) {
        if (item.sprite) drawSprite(*item.sprite);
        else drawShape(*item.shape);
    }
    if (comfort_) comfort_->drawFlashes(renderer_);
    std::stable_sort(particles_.begin(), particles_.end(),
                     [](ParticleSystem* a, ParticleSystem* b) { return a->layer < b->layer; });
    for (ParticleSystem* p : particles_) drawParticles(*p);
    if (comfort_) comfort_->drawLight(renderer_);
}

void SceneRenderer::drawSprite(const Sprite& s) {
    const Transform& t = s.transform();
    // The side view turns a transform into a similarity on screen: where the object's origin
    // lands, and where a world unit along its forward and up axes goes.
    const SDL_FPoint o = project(t.toWorld({0.0f, 0.0f, 0.0f}));
    const SDL_FPoint f = project(t.toWorld({0.0f, 0.0f, 1.0f}));
    const SDL_FPoint u = project(t.toWorld({0.0f, 1.0f, 0.0f}));
    const float fx = f.x - o.x, fy = f.y - o.y, ux = u.x - o.x, uy = u.y - o.y;
    const float fLen = std::hypot(fx, fy), uLen = std::hypot(ux, uy);
    if (fLen < 1e-3f || uLen < 1e-3f) return;  // seen edge-on
    const VectorArt::Part* part = art_->part(s.art, variantOf(s), fLen / pixelsPerUnit_, uLen / pixelsPerUnit_);
    if (!part) return;
    // Up on screen is -y: an unmirrored part has its up axis a quarter turn anticlockwise of
    // forward, which on screen makes the cross product negative.
    const bool mirrored = fx * uy - fy * ux > 0.0f;
    const double angle = std::atan2(fy, fx) * 180.0 / 3.14159265358979;
    const float perUnitX = fLen / kArtUnitsPerWorld, perUnitY = uLen / kArtUnitsPerWorld;
    float left = o.x + (part->x - s.origin.x) * perUnitX;
    float top = o.y + (part->y - s.origin.y) * perUnitY;
    if (mirrored) top = o.y - (part->y + part->unitsH - s.origin.y) * perUnitY;
    SDL_FRect dst{left, top, part->unitsW * perUnitX, part->unitsH * perUnitY};
    SDL_FPoint pivot{o.x - dst.x, o.y - dst.y};
    const bool upright = std::abs(angle) < 0.01 && !mirrored;
    if (upright && std::abs(dst.w - static_cast<float>(part->w)) < 0.5f &&
        std::abs(dst.h - static_cast<float>(part->h)) < 0.5f) {
        // Drawn at its own size and whole pixels, a part keeps the edges it was rasterised with.
        dst = {std::round(dst.x), std::round(dst.y), static_cast<float>(part->w), static_cast<float>(part->h)};
    }
    if (s.additive && comfort_ && comfort_->options.reducedFlashing) {  // a flash, drawn as a steady glow
        comfort_->flash(part->texture, dst, upright ? 0.0 : angle, pivot, mirrored ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE,
                        s.alpha);
        return;
    }
    SDL_SetTextureBlendMode(part->texture, s.additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(part->texture, toColor({}, s.alpha).a);
    if (upright) SDL_RenderCopyF(renderer_, part->texture, nullptr, &dst);
    else
        SDL_RenderCopyExF(renderer_, part->texture, nullptr, &dst, angle, &pivot,
                          mirrored ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
}

std::string SceneRenderer::variantOf(const Sprite& s) {
    if (s.variants.empty()) return s.part;
    // The object's own turn picks the look: the same turn, the same look, with no draw of
    // randomness of the front end's own.
    const Quat q = s.transform().rotation();
    const float turn = std::fabs(q.x * 7.0f + q.y * 13.0f + q.z * 17.0f + q.w * 3.0f);
    std::size_t count = 1;
    for (std::size_t i = 0; i < s.variants.size(); ++i)
        if (s.variants[i] != ' ' && (i == 0 || s.variants[i - 1] == ' ')) ++count;
    std::size_t pick = static_cast<std::size_t>(turn * 1000.0f) % count;
    if (pick == 0) return s.part;
    for (std::size_t i = 0; i < s.variants.size(); ++i) {
        if (s.variants[i] == ' ' || (i > 0 && s.variants[i - 1] != ' ')) continue;
        if (--pick == 0) return s.variants.substr(i, s.variants.find(' ', i) - i);
    }
    return s.part;
}

void SceneRenderer::drawShape(const Shape& s) {
    const Transform& t = s.transform();
    auto at = [&](float forward, float up) { return project(t.toWorld({0.0f, up, forward})); };
    std::vector<SDL_FPoint> pts;
    if (s.kind == "polygon" || s.kind == "line") {
        for (Vec3 p : s.points) pts.push_back(at(p.x, p.y));
    } else if (s.kind == "ellipse") {
        constexpr int n = 24;
        for (int i = 0; i < n; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / n;
            pts.push_back(at(0.5f * s.size.x * std::cos(a), 0.5f * s.size.y * std::sin(a)));
        }
    } else {
        const float hw = 0.5f * s.size.x, hh = 0.5f * s.size.y;
        pts = {at(-hw, -hh), at(hw, -hh), at(hw, hh), at(-hw, hh)};
    }
    if (s.kind == "line") {
        const SDL_Color c = toColor(s.color, s.alpha);
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        for (std::size_t i = 1; i < pts.size(); ++i)
            SDL_RenderDrawLineF(renderer_, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y);
    } else {
        fillPolygon(pts, s.color, s.alpha);
    }
}

void SceneRenderer::drawParticles(const ParticleSystem& p) {
    if (p.particles().empty()) return;
    if (!softDot_) softDot_ = makeSoftDot();
    if (!softDot_) return;
    // Bright, saturated particles are light (flame, sparks, a pilot flame) and add up; grey ones
    // are smoke and cover what lies behind.
    const float hi = std::max({p.color.x, p.color.y, p.color.z}), lo = std::min({p.color.x, p.color.y, p.color.z});
    const bool light = hi > 0.6f && (hi - lo) / hi > 0.35f;
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);
    const float margin = 0.12f * std::min(W, H);
    const float base = std::max(3.0f, p.startSize * pixelsPerUnit_);
    const Vec3 ember{0.55f, 0.08f, 0.02f};
    verts_.clear();
    indices_.clear();
    for (const auto& part : p.particles()) {
        const float life = std::clamp(p.lifetime > 0.0f ? part.age / p.lifetime : 1.0f, 0.0f, 1.0f);
        const SDL_FPoint c = project(part.position);
        // Flame starts hot and small and cools as it grows; smoke spreads and thins.
        const float size = std::min(base * (light ? 1.0f + 1.2f * life : 1.0f + 2.5f * life), 0.3f * std::min(W, H));
        float alpha = light ? 0.75f * std::pow(1.0f - life, 1.3f) : 0.55f * (1.0f - life) * std::min(1.0f, life * 8.0f + 0.2f);
        // Kept within the view: a particle fades out as it nears an edge rather than leaving it.
        const float edge = std::min({c.x, W - c.x, c.y, H - c.y});
        alpha *= std::clamp(edge / margin, 0.0f, 1.0f);
        if (light && comfort_) alpha *= comfort_->lightFactor();
        if (alpha <= 0.004f) continue;
        Vec3 colour = p.color;
        if (light) {
            colour = life < 0.3f ? p.color + (Vec3{1, 1, 0.9f} - p.color) * (1.0f - life / 0.3f) * 0.35f
                                 : p.color + (ember - p.color) * ((life - 0.3f) / 0.7f * 0.5f);
        }
        const SDL_Color col = toColor(colour, alpha);
        const float h = size * 0.5f;
        const int first = static_cast<int>(verts_.size());
        verts_.push_back({{c.x - h, c.y - h}, col, {0, 0}});
        verts_.push_back({{c.x + h, c.y - h}, col, {1, 0}});
        verts_.push_back({{c.x + h, c.y + h}, col, {1, 1}});
        verts_.push_back({{c.x - h, c.y + h}, col, {0, 1}});
        indices_.insert(indices_.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }
    if (verts_.empty()) return;
    // With reduced flashing light goes to a layer of its own that eases into the picture.
    const bool layered = light && comfort_ && comfort_->beginLight(renderer_, width_, height_);
    SDL_SetTextureBlendMode(softDot_, light ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, softDot_, verts_.data(), static_cast<int>(verts_.size()), indices_.data(),
                       static_cast<int>(indices_.size()));
    if (layered) comfort_->endLight(renderer_);
}

SDL_Texture* SceneRenderer::makeSoftDot() {
    // A white disc whose alpha falls off smoothly to nothing at its rim.
    constexpr int n = 64;
    std::vector<std::uint32_t> px(static_cast<std::size_t>(n * n));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f) / n * 2.0f - 1.0f, dy = (static_cast<float>(y) + 0.5f) / n * 2.0f - 1.0f;
            const float r = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
            const float a = std::pow(1.0f - r * r, 2.0f);
            px[static_cast<std::size_t>(y * n + x)] = static_cast<std::uint32_t>(a * 255.0f + 0.5f) << 24 | 0xffffffu;
        }
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, n, n);
    if (!t) return nullptr;
    SDL_UpdateTexture(t, nullptr, px.data(), n * 4);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    return t;
}

SceneRenderer::Label SceneRenderer::labelOf(const UiControl& c) const {
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);
    // A control scrolled out of view keeps its label's role and size: the labels of a list
    // must not change size as it scrolls.
    float cw = c.w, ch = c.h;
    if (cw <= 0.0f && ch <= 0.0f)
        for (const ScrollRect* s : scrolls_)
            if (s->authoredSize(c, cw, ch)) break;
    const float w = cw * W, h = ch * H;
    Label l;
    if (const auto* tg = dynamic_cast<const Toggle*>(&c)) {
        l = {&tg->label, LabelRole::Toggle, static_cast<int>(h * 0.45f), (w - h) * 0.92f};
    } else if (const auto* b = dynamic_cast<const Button*>(&c)) {
        const std::string* text = b->label.empty() ? &b->sprite : &b->label;
        if (pictures_.contains(b->sprite))
            l = {text, LabelRole::Caption, static_cast<int>(captionBand(w, h) * 0.8f), w * 0.92f};
        else
            l = {text, LabelRole::Button, static_cast<int>(h * 0.5f), w * 0.92f};
    } else if (const auto* t = dynamic_cast<const TextLabel*>(&c)) {
        l = {&t->text, LabelRole::Text, static_cast<int>(t->fontSize * H), w > 0 ? w : W};
    }
    if (l.text && l.text->empty()) l.text = nullptr;
    return l;
}

void SceneRenderer::fitLabels(std::size_t firstShown) {
    std::uint64_t layout = 1469598103934665603ull;
    mix(layout, static_cast<std::uint64_t>(width_));
    mix(layout, static_cast<std::uint64_t>(height_));
    mix(layout, firstShown);
    for (std::size_t i = firstShown; i < controls_.size(); ++i) {
        const Label l = labelOf(*controls_[i]);
        if (!l.text) continue;
        mix(layout, static_cast<std::uint64_t>(l.role));
        mix(layout, static_cast<std::uint64_t>(l.height));
        mix(layout, static_cast<std::uint64_t>(std::lround(l.maxWidth)));
        for (const char ch : *l.text) mix(layout, static_cast<unsigned char>(ch));
    }
    if (layout == fittedLayout_) return;
    fittedLayout_ = layout;
    roleSizes_.clear();
    for (std::size_t i = firstShown; i < controls_.size(); ++i) {
        const Label l = labelOf(*controls_[i]);
        if (!l.text) continue;
        // Too wide for its control at its size: the size at which it fits.
        int fits = l.height;
        int tw = 0;
        if (TTF_Font* f = l.height >= 4 ? font(l.height) : nullptr;
            f && TTF_SizeUTF8(f, l.text->c_str(), &tw, nullptr) == 0 && static_cast<float>(tw) > l.maxWidth &&
            l.maxWidth > 0.0f && l.height > 8)
            fits = static_cast<int>(static_cast<float>(l.height) * l.maxWidth / static_cast<float>(tw));
        auto it = std::find_if(roleSizes_.begin(), roleSizes_.end(),
                               [&](const RoleSize& r) { return r.role == l.role && r.authored == l.height; });
        if (it == roleSizes_.end()) roleSizes_.push_back({l.role, l.height, fits});
        else it->shared = std::min(it->shared, fits);
    }
}

int SceneRenderer::labelHeight(const Label& label) const {
    for (const RoleSize& r : roleSizes_)
        if (r.role == label.role && r.authored == label.height) return r.shared;
    return label.height;
}

void SceneRenderer::drawUi() {
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);
    controls_.clear();
    displays_.clear();
    scrolls_.clear();
    for (Scene* scene : {engine_.activeScene(), &engine_.persistentScene()}) {
        if (!scene) continue;
        for (const auto& o : scene->objects()) {
            if (!o->activeInHierarchy() || o->destroyed()) continue;
            for (const auto& c : o->components()) {
                if (auto* u = dynamic_cast<UiControl*>(c.get()); u && u->isActiveAndEnabled())
                    controls_.push_back(u);
                if (auto* d = dynamic_cast<SegmentDisplay*>(c.get()); d && d->isActiveAndEnabled())
                    displays_.push_back(d);
                if (auto* r = dynamic_cast<ScrollRect*>(c.get()); r && r->isActiveAndEnabled()) scrolls_.push_back(r);
            }
        }
    }
    std::size_t firstShown = 0;
    for (std::size_t i = 0; i < controls_.size(); ++i)
        if (coversTheScreen(*controls_[i], pictures_)) firstShown = i;
    fitLabels(firstShown);
    const Vec3 white{1, 1, 1};
    for (UiControl* c : controls_) {
        // A control's own scale (a button's punch) grows or shrinks it about its centre.
        const Vec3 scale = c->transform().localScale();
        const float sx = std::isfinite(scale.x) ? std::clamp(scale.x, 0.0f, 4.0f) : 1.0f;
        const float sy = std::isfinite(scale.y) ? std::clamp(scale.y, 0.0f, 4.0f) : 1.0f;
        const float w = c->w * W * sx, h = c->h * H * sy;
        const float x = (c->x + c->w * (1.0f - sx) / 2) * W, y = (c->y + c->h * (1.0f - sy) / 2) * H;
        const Label label = labelOf(*c);
        const float textHeight = static_cast<float>(labelHeight(label)) * sy;
        if (auto* img = dynamic_cast<Image*>(c)) {
            // The banner's backing strip belongs to the banner: shown with it, not in its place.
            if (c->gameObject().name() == "BannerBG" && !engine_.ads().bannerShowing()) continue;
            // An image with a picture shows the artwork; one without, its colour.
            if (const auto pic = pictures_.find(img->sprite); pic != pictures_.end())
                drawButtonPicture(pic->second, x, y, w, h);
            else
                fillRect(x, y, w, h, img->color);
        } else if (auto* tg = dynamic_cast<Toggle*>(c)) {
            const Vec3 on{0.95f, 0.55f, 0.1f};
            const Vec3 off{0.25f, 0.27f, 0.3f};
            fillRect(x, y, w, h, tg->isOn ? on : off, tg->interactable ? 1.0f : 0.45f);
            frameRect(x, y, w, h, white, 2.0f);
            const float box = h * 0.6f;
            frameRect(x + h * 0.2f, y + h * 0.2f, box, box, white, 2.0f);
            if (tg->isOn) fillRect(x + h * 0.3f, y + h * 0.3f, box - h * 0.2f, box - h * 0.2f, white);
            if (label.text) drawText(*label.text, x + h + (w - h) / 2, y + h / 2, textHeight, white);
        } else if (auto* b = dynamic_cast<Button*>(c)) {
            fillRect(x, y, w, h, {0.18f, 0.2f, 0.24f}, b->interactable ? 1.0f : 0.5f);
            frameRect(x, y, w, h, {0.6f, 0.65f, 0.7f}, 2.0f);
            if (const auto pic = pictures_.find(b->sprite); pic != pictures_.end()) {
                // A weapon's button: its artwork above, its name along the bottom.
                const float band = captionBand(w, h);
                drawButtonPicture(pic->second, x + w * 0.06f, y + h * 0.06f, w * 0.88f, h * 0.94f - band - h * 0.04f);
                if (label.text) drawText(*label.text, x + w / 2, y + h - band * 0.6f, textHeight, white);
            } else if (label.text) {
                drawText(*label.text, x + w / 2, y + h / 2, textHeight, white);
            }
        } else if (auto* s = dynamic_cast<Slider*>(c)) {
            fillRect(x, y + h * 0.4f, w, h * 0.2f, {0.3f, 0.3f, 0.3f});
            const float span = s->maxValue - s->minValue;
            const float f = span != 0.0f ? (s->value - s->minValue) / span : 0.0f;
            fillRect(x, y + h * 0.4f, w * std::clamp(f, 0.0f, 1.0f), h * 0.2f, {0.2f, 0.8f, 0.3f});
        } else if (auto* l = dynamic_cast<TextLabel*>(c)) {
            // A text keeps its size when its control is scaled.
            if (label.text)
                drawText(*label.text, x + w / 2, y + h / 2, static_cast<float>(labelHeight(label)), l->color);
        }
    }
    for (SegmentDisplay* d : displays_) drawSegments(*d);
    if (engine_.ads().bannerShowing()) {
        const float bh = H * 0.07f;
        fillRect(0, H - bh, W, bh, {0.95f, 0.95f, 0.9f});
        drawText("AD  Range Day: try every weapon", W / 2, H - bh / 2, bh * 0.4f, {0.2f, 0.2f, 0.2f});
    }
}

void SceneRenderer::drawButtonPicture(const std::string& document, float x, float y, float w, float h) {
    if (w <= 1.0f || h <= 1.0f) return;
    // The whole document, fitted into the box with its own proportions and centred in it.
    const VectorArt::Part* whole = art_->part(document, "");
    if (!whole || whole->unitsW <= 0.0f || whole->unitsH <= 0.0f) return;
    const float fit = std::min(w / whole->unitsW, h / whole->unitsH);
    const float perUnit = art_->scale();
    const VectorArt::Part* part = art_->part(document, "", fit / perUnit, fit / perUnit);
    if (!part) return;
    const float dw = part->unitsW * fit, dh = part->unitsH * fit;
    const SDL_FRect dst{std::round(x + (w - dw) / 2), std::round(y + (h - dh) / 2), dw, dh};
    SDL_SetTextureBlendMode(part->texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(part->texture, 255);
    SDL_RenderCopyF(renderer_, part->texture, nullptr, &dst);
}

void SceneRenderer::drawSegments(const SegmentDisplay& d) {
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);
    float x = d.x * W, y = d.y * H, w = d.w * W, h = d.h * H;
    // The read-out keeps the shape it has on the portrait screen it was laid out for, centred
    // in its place, whatever the window's shape.
    if (w > 0.0f && h > 0.0f) {
        const float designed = (d.w * kDesignWidth) / (d.h * kDesignHeight);
        if (w / h > designed) {
            x += (w - h * designed) / 2;
            w = h * designed;
        } else {
            y += (h - w / designed) / 2;
            h = w / designed;
        }
    }
    fillRect(x, y, w, h, {0.03f, 0.02f, 0.02f});
    const std::string shown = d.shown();
    if (shown.empty()) return;
    const float cell = w / static_cast<float>(shown.size());
    const Vec3 unlit = d.color * 0.12f;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const std::uint8_t lit = segmentsFor(shown[i]);
        for (int s = 0; s < 7; ++s) {
            const SegmentRect r = segmentRect(s);
            const bool on = (lit >> s) & 1;
            fillRect(x + cell * static_cast<float>(i) + r.x * cell, y + r.y * h, r.w * cell, r.h * h, on ? d.color : unlit);
        }
    }
}

void SceneRenderer::fillRect(float x, float y, float w, float h, Vec3 color, float alpha) {
    const SDL_Color c = toColor(color, alpha);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    const SDL_FRect r{x, y, w, h};
    SDL_RenderFillRectF(renderer_, &r);
}

void SceneRenderer::frameRect(float x, float y, float w, float h, Vec3 color, float t) {
    fillRect(x, y, w, t, color);
    fillRect(x, y + h - t, w, t, color);
    fillRect(x, y, t, h, color);
    fillRect(x + w - t, y, t, h, color);
}

void SceneRenderer::fillPolygon(const std::vector<SDL_FPoint>& points, Vec3 color, float alpha) {
    if (points.size() < 3) return;
    const SDL_Color c = toColor(color, alpha);
    std::vector<SDL_Vertex> verts;
    verts.reserve(points.size());
    for (SDL_FPoint p : points) verts.push_back({p, c, {0, 0}});
    const std::vector<int> idx = triangulate(points);
    if (!idx.empty())
        SDL_RenderGeometry(renderer_, nullptr, verts.data(), static_cast<int>(verts.size()), idx.data(),
                           static_cast<int>(idx.size()));
}

std::vector<int> SceneRenderer::triangulate(const std::vector<SDL_FPoint>& poly) {
    // Ear clipping: fine for the few dozen points of a weapon outline.
    std::vector<int> out;
    const int n = static_cast<int>(poly.size());
    if (n < 3) return out;
    float area = 0.0f;
    for (int i = 0; i < n; ++i) {
        const SDL_FPoint a = poly[static_cast<std::size_t>(i)], b = poly[static_cast<std::size_t>((i + 1) % n)];
        area += a.x * b.y - b.x * a.y;
    }
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = area > 0 ? i : n - 1 - i;
    auto P = [&](int i) { return poly[static_cast<std::size_t>(i)]; };
    int guard = 0;
    while (v.size() > 2 && guard++ < 4 * n * n) {
        bool clipped = false;
        const int m = static_cast<int>(v.size());
        for (int i = 0; i < m; ++i) {
            const int a = v[static_cast<std::size_t>((i + m - 1) % m)], b = v[static_cast<std::size_t>(i)],
                      c = v[static_cast<std::size_t>((i + 1) % m)];
            if (cross2(P(a), P(b), P(c)) <= 0.0f) continue;  // reflex corner
            bool inside = false;
            for (int j = 0; j < m && !inside; ++j) {
                const int q = v[static_cast<std::size_t>(j)];
                if (q == a || q == b || q == c) continue;
                inside = cross2(P(a), P(b), P(q)) >= 0 && cross2(P(b), P(c), P(q)) >= 0 && cross2(P(c), P(a), P(q)) >= 0;
            }
            if (inside) continue;
            out.insert(out.end(), {a, b, c});
            v.erase(v.begin() + i);
            clipped = true;
            break;
        }
        if (!clipped) break;  // degenerate outline: draw what we have
    }
    return out;
}

TTF_Font* SceneRenderer::font(int pixelHeight) {
    TTF_Font*& f = fonts_[pixelHeight];
    if (!f) f = TTF_OpenFont(kFontFile, pixelHeight);
    return f;
}

const SceneRenderer::Text* SceneRenderer::text(const std::string& s, int pixelHeight) {
    const auto key = std::make_pair(s, pixelHeight);
    if (auto it = texts_.find(key); it != texts_.end()) return &it->second;
    TTF_Font* f = font(pixelHeight);
    if (!f) return nullptr;  // no font on this machine: labels stay blank
    SDL_Surface* surf = TTF_RenderUTF8_Blended(f, s.c_str(), SDL_Color{255, 255, 255, 255});
    if (!surf) return nullptr;
    SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer_, surf);
    const Text t{tex, surf->w, surf->h};
    SDL_FreeSurface(surf);
    if (!tex) return nullptr;
    if (texts_.size() > 512) {  // labels that change every frame must not grow the cache forever
        for (auto& [k, old] : texts_) SDL_DestroyTexture(old.texture);
        texts_.clear();
    }
    return &texts_.emplace(key, t).first->second;
}

void SceneRenderer::drawText(const std::string& s, float cx, float cy, float height, Vec3 color, float maxWidth) {
    if (s.empty() || height < 4.0f) return;
    const Text* t = text(s, static_cast<int>(height));
    if (!t) return;
    if (maxWidth > 0.0f && static_cast<float>(t->w) > maxWidth && height > 8.0f) {
        // Too wide for its control: a smaller size, once.
        const float smaller = height * maxWidth / static_cast<float>(t->w);
        if (const Text* s2 = text(s, static_cast<int>(smaller))) t = s2;
    }
    const SDL_Color c = toColor(color);
    SDL_SetTextureColorMod(t->texture, c.r, c.g, c.b);
    // At whole pixels the glyphs keep the hinting they were rendered with.
    const SDL_FRect dst{std::round(cx - static_cast<float>(t->w) / 2), std::round(cy - static_cast<float>(t->h) / 2),
                        static_cast<float>(t->w), static_cast<float>(t->h)};
    SDL_RenderCopyF(renderer_, t->texture, nullptr, &dst);
}

}  // namespace rd
