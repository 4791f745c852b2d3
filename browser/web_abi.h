// The module's C interface to the page: the functions it exports (what the page calls) and the
// ones it imports from the page (module "rangeday"). In a native build nothing is imported: a
// test defines the imports, so the forwarding is tested without a browser.
#pragma once

#include <cstdint>

#if defined(__wasm__)
#define RD_WEB_EXPORT(name) __attribute__((export_name(#name)))
#define RD_WEB_IMPORT(name) __attribute__((import_module("rangeday"), import_name(#name)))
#else
#define RD_WEB_EXPORT(name)
#define RD_WEB_IMPORT(name)
#endif

inline constexpr int kWebScratchBytes = 256;

extern "C" {

// --- imported from the page ---------------------------------------------------------------
/// A haptic pulse of `kind` (HapticKind's values; -1 stops every pulse).
RD_WEB_IMPORT(vibrate) void rd_host_vibrate(int kind);
/// Opens the address (UTF-8, `length` bytes) in a new tab.
RD_WEB_IMPORT(openUrl) void rd_host_open_url(const char* address, int length);
/// How many pixels wide the text (UTF-8, `length` bytes) comes out in DejaVu Sans Bold at
/// `pixelHeight`; negative when the page has no font.
RD_WEB_IMPORT(textWidth) double rd_host_text_width(const char* text, int length, int pixelHeight);
/// How tall a line of that text is (the font's ascent plus descent); 0 when unknown.
RD_WEB_IMPORT(lineHeight) double rd_host_line_height(const char* text, int length, int pixelHeight);

// --- exported to the page -----------------------------------------------------------------
/// Starts the game: the page's size in CSS pixels and its device pixel ratio, the run's seed
/// (two 32-bit halves), the device's clock (UTC seconds since 1970) and its zone's offset, and
/// flags (bit 0: keep the trace for traceText(); bit 1: load first the scene named in the
/// scratch buffer, NUL-terminated). 0, or 2 after one line on standard error.
RD_WEB_EXPORT(start)
int rd_start(int width, int height, double pixelRatio, std::uint32_t seedHigh,
             std::uint32_t seedLow, double utcSeconds, int utcOffsetSeconds, int flags);
/// One frame, at the animation frame's timestamp in milliseconds.
RD_WEB_EXPORT(frame) void rd_frame(double timestampMs);
/// A pointer: finger 0 is the mouse; phase 0 down, 1 move, 2 up, 3 cancelled; CSS pixels.
RD_WEB_EXPORT(pointer) void rd_pointer(int finger, int phase, double x, double y);
/// A key (the page's table: 1 Space, 2 Escape, 3 Backspace, 4 S, 5 to 8 the arrows up, down,
/// left, right) goes down (1) or up (0).
RD_WEB_EXPORT(key) void rd_key(int code, int down);
/// The accelerometer with gravity, in units of standard gravity; a phone at rest reads (0, 0, -1).
RD_WEB_EXPORT(motion) void rd_motion(double ax, double ay, double az);
/// The shake button: a shake for one frame.
RD_WEB_EXPORT(shake) void rd_shake(void);
RD_WEB_EXPORT(resize) void rd_resize(int width, int height, double pixelRatio);
/// The browser's back: 1 when the game took it, 0 when the page should let the browser go back.
RD_WEB_EXPORT(back) int rd_back(void);
/// The page is hidden (1) or shown again (0).
RD_WEB_EXPORT(pause) void rd_pause(int paused);
/// The comfort options: bit 0 reduced flashing, bit 1 no shake.
RD_WEB_EXPORT(comfort) void rd_comfort(int flags);
/// A haptic pulse of `kind` the device cannot give: the picture shakes instead.
RD_WEB_EXPORT(kick) void rd_kick(int kind);

/// The active scene's name (UTF-8).
RD_WEB_EXPORT(sceneName) const char* rd_scene_name(void);
RD_WEB_EXPORT(sceneNameLength) int rd_scene_name_length(void);

/// A buffer of kWebScratchBytes for the page to write a text into (a control's name).
RD_WEB_EXPORT(scratch) char* rd_scratch(void);
/// The control whose name is the first `length` bytes of the scratch buffer: x, y, width and
/// height in parts of the screen from its top left; null when there is none or it cannot be
/// tapped now (switched off, not interactable). The page's tests
/// find what to tap with it.
RD_WEB_EXPORT(controlBox) const float* rd_control_box(int length);

/// The last frame's draw list (engine/draw/draw_list.h's flat form), kept until the next frame or
/// resize; its length in bytes, 0 before the game has started.
RD_WEB_EXPORT(drawList) const std::uint8_t* rd_draw_list(void);
RD_WEB_EXPORT(drawListLength) int rd_draw_list_length(void);

/// The audio context's sample rate, before start(); returns the most frames one render takes.
RD_WEB_EXPORT(audioStart) int rd_audio_start(int sampleRate);
/// Interleaved stereo floats that audioRender() fills.
RD_WEB_EXPORT(audioBuffer) const float* rd_audio_buffer(void);
RD_WEB_EXPORT(audioRender) int rd_audio_render(int frames);

/// The trace lines (JSON Lines) since traceClear().
RD_WEB_EXPORT(traceText) const char* rd_trace_text(void);
RD_WEB_EXPORT(traceLength) int rd_trace_length(void);
RD_WEB_EXPORT(traceClear) void rd_trace_clear(void);

/// The simulated ad card: "HEADLINE\nUNIT" (UTF-8), length 0 when none is up.
RD_WEB_EXPORT(adCard) const char* rd_ad_card(void);
RD_WEB_EXPORT(adCardLength) int rd_ad_card_length(void);
/// A tap on the card (1) or its close box (0); 1 when an ad was up to take it.
RD_WEB_EXPORT(adTap) int rd_ad_tap(int click);
RD_WEB_EXPORT(bannerShowing) int rd_banner_showing(void);
}
