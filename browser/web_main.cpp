// The module's exports: each forwards to the one WebGame of the page (browser/web_game.h).
#include <cstring>
#include <iostream>
#include <string_view>

#include "browser/web_abi.h"
#include "browser/web_game.h"

namespace {

// Strings cross to the page as a pointer and a byte count, because a string_view need not end in a
// zero byte.
class PageHost final : public rd::WebHost {
public:
    void vibrate(int kind) override { rd_host_vibrate(kind); }
    void openUrl(std::string_view address) override {
        rd_host_open_url(address.data(), static_cast<int>(address.size()));
    }
    float textWidth(std::string_view text, int pixelHeight) override {
        return static_cast<float>(
            rd_host_text_width(text.data(), static_cast<int>(text.size()), pixelHeight));
    }
    float lineHeight(std::string_view text, int pixelHeight) override {
        return static_cast<float>(
            rd_host_line_height(text.data(), static_cast<int>(text.size()), pixelHeight));
    }
};

// Both objects are made on the first export that needs them and then live as long as the module.
// The host is declared first since WebGame keeps a reference to it, so it is built earlier and
// destroyed later.
rd::WebGame& game() {
    static PageHost host;
    static rd::WebGame game(host);
    return game;
}

}  // namespace

extern "C" {

int rd_start(int width, int height, double pixelRatio, std::uint32_t seedHigh,
             std::uint32_t seedLow, double utcSeconds, int utcOffsetSeconds, int flags) {
    rd::WebStart s;
    s.width = width;
    s.height = height;
    s.pixelRatio = static_cast<float>(pixelRatio);
    // The seed arrives as two 32-bit halves. The high one is widened before the shift, which would
    // otherwise push it out of its type: high 1 and low 5 give 4294967301.
    s.seed = static_cast<std::uint64_t>(seedHigh) << 32 | seedLow;
    // A double carries whole seconds well past the 32-bit range; the cast drops any fraction.
    s.utcSeconds = static_cast<std::int64_t>(utcSeconds);
    s.utcOffsetSeconds = utcOffsetSeconds;
    s.trace = (flags & 1) != 0;
    // Bit 2 says that the page has put a scene name in the scratch buffer; without it the scene
    // stays empty. strnlen stops at the buffer's end, so a name that fills it needs no closing
    // zero.
    if (flags & 2) s.scene.assign(rd_scratch(), strnlen(rd_scratch(), kWebScratchBytes));
    const int status = game().start(s, std::cerr);
    std::cerr.flush();
    return status;
}

void rd_comfort(int flags) {
    game().setComfort((flags & 1) != 0, (flags & 2) != 0);
}

void rd_kick(int kind) {
    game().kickPicture(kind);
}

void rd_frame(double timestampMs) {
    game().frame(timestampMs);
}

void rd_pointer(int finger, int phase, double x, double y) {
    // The bounds are PointerPhase's first and last values, so the cast below yields a named phase;
    // other numbers are dropped.
    if (phase < 0 || phase > 3) return;
    game().pointer(finger, static_cast<rd::PointerPhase>(phase), static_cast<float>(x),
                   static_cast<float>(y));
}

void rd_key(int code, int down) {
    if (code < 1 || code > 8) return;  // not a key the game reads
    game().key(static_cast<rd::WebKey>(code), down != 0);
}

void rd_motion(double ax, double ay, double az) {
    game().motion(static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(az));
}

void rd_shake(void) {
    game().shake();
}

void rd_resize(int width, int height, double pixelRatio) {
    game().resize(width, height, static_cast<float>(pixelRatio));
}

int rd_back(void) {
    return game().back() ? 1 : 0;
}

void rd_pause(int paused) {
    game().pause(paused != 0);
}

const char* rd_scene_name(void) {
    return game().sceneName().data();
}

int rd_scene_name_length(void) {
    return static_cast<int>(game().sceneName().size());
}

// The page writes its text here before rd_start (flag bit 2) or rd_control_box, which share the
// one buffer: a later text replaces the earlier.
char* rd_scratch(void) {
    static char scratch[kWebScratchBytes];
    return scratch;
}

// The box is static so the returned pointer outlives the call; the next lookup overwrites it. Null
// stands both for a length outside the scratch buffer and for a control that was not found.
const float* rd_control_box(int length) {
    static float box[4];
    if (length < 0 || length > kWebScratchBytes) return nullptr;
    return game().controlBox(std::string_view(rd_scratch(), static_cast<std::size_t>(length)), box)
               ? box
               : nullptr;
}

// Pointer and length come from separate calls, so the page has to read both with no frame or
// resize in between.
const std::uint8_t* rd_draw_list(void) {
    return reinterpret_cast<const std::uint8_t*>(game().drawList().data());
}

int rd_draw_list_length(void) {
    return static_cast<int>(game().drawList().size());
}

// Returns the largest block rd_audio_render fills, whether or not this call set the rate.
int rd_audio_start(int sampleRate) {
    game().startAudio(sampleRate);
    return rd::WebGame::kMaxAudioFrames;
}

const float* rd_audio_buffer(void) {
    return game().audioBuffer();
}

int rd_audio_render(int frames) {
    return game().renderAudio(frames);
}

// Points into a string that grows as the trace is written; read the text, then call
// rd_trace_clear, before running another frame.
const char* rd_trace_text(void) {
    return game().traceText().data();
}

int rd_trace_length(void) {
    return static_cast<int>(game().traceText().size());
}

void rd_trace_clear(void) {
    game().clearTrace();
}

const char* rd_ad_card(void) {
    return game().adCard().data();
}

int rd_ad_card_length(void) {
    return static_cast<int>(game().adCard().size());
}

int rd_ad_tap(int click) {
    return game().adTap(click != 0) ? 1 : 0;
}

int rd_banner_showing(void) {
    return game().bannerShowing() ? 1 : 0;
}
}
