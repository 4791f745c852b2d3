// A stand-in for the game's module with the same exports (browser/web_abi.h), for trying the
// page before the core builds for WebAssembly: it counts its starts in /data/settings.json (so a
// reload shows what the browser kept), traces each call it gets, and sends a haptic pulse for
// each finger that goes down. `standIn()` tells the page's tests which module they have.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "browser/web_abi.h"

namespace {

// Grows with each traced call until rd_trace_clear empties it. An append can move the storage, so
// a pointer from rd_trace_text holds only until the next traced call.
std::string gTrace;
std::string gScene = "StandIn";
// Room for 4096 frames of two floats, the count rd_audio_start returns. Nothing writes to it, so
// it keeps its static zeros and plays as silence.
float gAudio[4096 * 2];
long gFrame = 0;
bool gStarted = false;

void traceLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The format must yield JSON members without the outer braces, since the wrapper adds those with
// the frame number. Text is not escaped, and a body over 255 characters is cut, which would break
// the JSON of that line.
void traceLine(const char* format, ...) {
    char body[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(body, sizeof body, format, args);
    va_end(args);
    char line[320];
    std::snprintf(line, sizeof line, "{\"f\":%ld,\"ev\":\"standin\",%s}\n", gFrame, body);
    gTrace += line;
}

// `found` tells a missing file from an empty one, as both return an empty string.
std::string readAll(const char* path, bool& found) {
    std::string text;
    FILE* f = std::fopen(path, "rb");
    found = f != nullptr;
    if (!f) return text;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    return text;
}

}  // namespace

extern "C" {

RD_WEB_EXPORT(standIn) int rd_stand_in(void) {
    return 1;
}

int rd_start(int width, int height, double ratio, std::uint32_t, std::uint32_t, double, int, int) {
    // A repeated start leaves the count alone. The flag is set only near the end, so a start that
    // failed for want of content can be tried again.
    if (gStarted) return 2;
    bool found = false;
    const std::string build = readAll("/content/build.json", found);
    if (!found) {
        std::fprintf(stderr, "rangeday: no content in /content\n");
        return 2;
    }
    const std::string settings = readAll("/data/settings.json", found);
    long starts = 0;
    if (found) {
        const char* key = std::strstr(settings.c_str(), "{\"StandInStarts\": ");
        char* end = nullptr;
        // 18 is the length of the searched prefix, so parsing begins at the number:
        // `{"StandInStarts": 4}` gives 4 and leaves `end` on the brace.
        if (key == settings.c_str()) starts = std::strtol(key + 18, &end, 10);
        // `end` stays null when the prefix is not at the very start, and the order of these tests
        // keeps it from being dereferenced then.
        if (key != settings.c_str() || !end || *end != '}') {
            std::fprintf(stderr,
                         "rangeday: settings file \"/data/settings.json\" is damaged; starting "
                         "from defaults\n");
            starts = 0;
        }
    }
    // Written beside the real file and then renamed over it, so an interrupted write does not
    // leave half a settings file. If the open fails, the start still succeeds but the count is not
    // kept.
    FILE* f = std::fopen("/data/settings.json.tmp", "wb");
    if (f) {
        std::fprintf(f, "{\"StandInStarts\": %ld}", starts + 1);
        std::fclose(f);
        std::rename("/data/settings.json.tmp", "/data/settings.json");
    }
    gStarted = true;
    traceLine(
        "\"op\":\"start\",\"starts\":%ld,\"content\":%zu,\"width\":%d,\"height\":%d,\"ratio\":%g",
        starts + 1, build.size(), width, height, ratio);
    return 0;
}

void rd_frame(double ms) {
    ++gFrame;
    // Counted before the test, so frames 1, 61, 121 and so on are traced, the very first included.
    if (gFrame % 60 == 1) traceLine("\"op\":\"frame\",\"ms\":%.3f", ms);
}
void rd_pointer(int finger, int phase, double x, double y) {
    traceLine("\"op\":\"pointer\",\"finger\":%d,\"phase\":%d,\"x\":%g,\"y\":%g", finger, phase, x,
              y);
    if (phase == 0) rd_host_vibrate(0);
}
void rd_key(int code, int down) {
    traceLine("\"op\":\"key\",\"code\":%d,\"down\":%d", code, down);
}
void rd_motion(double ax, double ay, double az) {
    traceLine("\"op\":\"motion\",\"x\":%g,\"y\":%g,\"z\":%g", ax, ay, az);
}
void rd_shake(void) {
    traceLine("\"op\":\"shake\"");
}
void rd_resize(int w, int h, double ratio) {
    traceLine("\"op\":\"resize\",\"width\":%d,\"height\":%d,\"ratio\":%g", w, h, ratio);
}
int rd_back(void) {
    traceLine("\"op\":\"back\"");
    return 1;
}
void rd_pause(int paused) {
    traceLine("\"op\":\"pause\",\"on\":%d", paused);
}
const char* rd_scene_name(void) {
    return gScene.data();
}
int rd_scene_name_length(void) {
    return static_cast<int>(gScene.size());
}
char* rd_scratch(void) {
    // Static, so the pointer outlives the call; every caller shares this one buffer.
    static char scratch[kWebScratchBytes];
    return scratch;
}
const float* rd_control_box(int) {
    return nullptr;
}
const std::uint8_t* rd_draw_list(void) {
    return nullptr;
}
int rd_draw_list_length(void) {
    return 0;
}
int rd_audio_start(int rate) {
    traceLine("\"op\":\"audio\",\"rate\":%d", rate);
    return 4096;
}
const float* rd_audio_buffer(void) {
    return gAudio;
}
int rd_audio_render(int frames) {
    // Clamped to the buffer's capacity: -5 gives 0, 512 stays 512 and 5000 gives 4096.
    return frames < 0 ? 0 : (frames > 4096 ? 4096 : frames);
}
const char* rd_trace_text(void) {
    return gTrace.data();
}
int rd_trace_length(void) {
    return static_cast<int>(gTrace.size());
}
void rd_trace_clear(void) {
    // The frame counter is not reset, so later lines carry on its numbering.
    gTrace.clear();
}
const char* rd_ad_card(void) {
    return "";
}
int rd_ad_card_length(void) {
    return 0;
}
int rd_ad_tap(int) {
    return 0;
}
int rd_banner_showing(void) {
    return 0;
}
}
