/*
 * Runs one whole session of the game in an SDL window and turns each failure into an exit status.
 * Options, clock, ad behaviour, trace file and recording are settled before SDL starts, so a
 * mistake there never flashes a window. The engine then borrows its clock, sound, haptics and URL
 * opener from locals here. Each pass of the loop feeds SDL events to the input, runs one engine
 * frame, which draws through the hook set here, and lets the pacer wait. The way out is ordered
 * too: quit the engine, finish the recording, save the window's place, then release sound,
 * renderer and window.
 */
#include "desktop/desktop_app.h"

#include <SDL.h>

#include <filesystem>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <utility>
#include <vector>

#include "app/back_key.h"
#include "app/components.h"
#include "desktop/ad_overlay.h"
#include "desktop/comfort.h"
#include "desktop/frame_limiter.h"
#include "desktop/gamepad_haptics.h"
#include "desktop/input_mapper.h"
#include "desktop/recorder.h"
#include "desktop/renderer.h"
#include "desktop/screenshot.h"
#include "desktop/sdl_audio.h"
#include "desktop/window_place.h"
#include "engine/audio/mixer.h"
#include "engine/core/engine.h"
#include "engine/base/quote.h"

namespace rd {

namespace {

class SdlUrlOpener : public UrlOpener {
public:
    void open(const std::string& address) override { SDL_OpenURL(address.c_str()); }  // no shell
};

// Derived from the default settings file even when the run names another one, unlike the window's
// place, which follows options.settings.
std::string userSoundFolder() {
    return (std::filesystem::path(Settings::defaultFile()).parent_path() / "sounds").string();
}

/// Whether a window at `p` would show on one of the displays connected now.
bool onSomeDisplay(const WindowPlace& p) {
    // At least 64 by 64 of the window must lie on a single display. On a display 1920 wide, a
    // window at x 1900 shows a strip of 20 and does not count; parts on two displays are not added
    // up.
    const SDL_Rect want{p.x, p.y, p.width, p.height};
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect bounds{};
        SDL_Rect seen{};
        if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_IntersectRect(&want, &bounds, &seen) && seen.w >= 64 &&
            seen.h >= 64)
            return true;
    }
    return false;
}

}  // namespace

int runDesktop(const RunOptions& given, std::ostream& err, const DesktopHooks& hooks) {
    // Settled once: the engine, the mixer and the recording's replay all take the same seed.
    RunOptions options = given;
    // The mixer below dereferences options.seed without a test, so it has to be filled in here.
    options.seed = runSeed(given);
    if (std::string e = checkRunOptions(options); !e.empty()) {
        err << "rangeday: " << e << '\n';
        return 2;
    }
    if (!options.audio.empty()) {
        err << "rangeday: --audio renders the sound of a headless run; run it with --headless\n";
        return 2;
    }
    std::string clockError;
    const auto deviceClockOr = deviceClockFor(options, clockError);
    if (!deviceClockOr) {
        err << "rangeday: " << clockError << '\n';
        return 2;
    }
    const DeviceClock deviceClock = *deviceClockOr;
    std::string adsError;
    const auto adBehaviour = adBehaviourFor(options, adsError);
    if (!adBehaviour) {
        err << "rangeday: " << adsError << '\n';
        return 2;
    }
    // The trace (--events FILE, or - for standard output), written as the headless runner does.
    std::ofstream eventsFile;
    // Null means no trace is wanted. The engine writes through this pointer, so eventsFile is
    // declared out here, where it outlives the engine.
    std::ostream* events = nullptr;
    if (options.events == "-") {
        events = &std::cout;
    } else if (!options.events.empty()) {
        eventsFile.open(options.events, std::ios::binary | std::ios::trunc);
        if (!eventsFile) {
            err << "rangeday: cannot write the trace to " << quote(options.events) << '\n';
            return 2;
        }
        events = &eventsFile;
    }
    // Before the game opens its settings: the recording keeps a copy of them as they were.
    std::unique_ptr<Recorder> recorder;
    // Held outside the engine's block because the engine keeps listeners and a clock that lead to
    // the recorder; it has to be destroyed after the engine, also when loading fails and the
    // listeners are still set.
    if (!options.record.empty()) {
        std::string e;
        recorder = Recorder::start(options.record, options, deviceClock, e);
        if (!recorder) {
            err << "rangeday: " << e << '\n';
            return 2;
        }
    }
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // touches are fingers of their own
    // Gamepad input goes on arriving while another window has the focus. Hints like this are set
    // ahead of SDL_Init so that they are in place when the subsystems start.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        err << "rangeday: no window can be opened here (" << SDL_GetError() << "); run it with --headless\n";
        return 3;
    }
    // Without a display SDL falls back to drivers that draw nowhere; a window there is no use
    // unless someone asked for exactly that.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    // With SDL_VIDEODRIVER=dummy the driver equals the wish and the run goes on; with the variable
    // unset, the same driver means SDL found no display, and the run ends with 3.
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(wanted && driver == wanted)) {
        err << "rangeday: no display to open a window on; run it with --headless\n";
        SDL_Quit();
        return 3;
    }
    // Started apart from the video and without a test of the result, so a machine lacking sound or
    // gamepad support does not end the run here.
    SDL_InitSubSystem(SDL_INIT_AUDIO);
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    // The window opens where it was left, when that is still on a screen.
    const std::filesystem::path placeFile =
        WindowPlace::fileBeside(options.settings.empty() ? Settings::defaultFile() : options.settings);
    WindowPlace place;
    // Only the position depends on the displays. If the window was left on a monitor now
    // unplugged, it keeps its stored size but opens centred.
    int placeX = SDL_WINDOWPOS_CENTERED, placeY = SDL_WINDOWPOS_CENTERED;
    if (const auto kept = WindowPlace::read(placeFile, err)) {
        place = *kept;
        if (onSomeDisplay(place)) {
            placeX = place.x;
            placeY = place.y;
        }
    }
    // A size from the options replaces the stored one only when both numbers are given; the stored
    // position still applies.
    if (options.width && options.height) {
        place.width = *options.width;
        place.height = *options.height;
    }
    SDL_Window* window = SDL_CreateWindow("Range Day", placeX, placeY, place.width, place.height,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    // A renderer without hardware acceleration is accepted as the second choice, so a failed first
    // attempt is not yet an error.
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!window || !renderer) {
        err << "rangeday: no window can be opened here (" << SDL_GetError() << "); run it with --headless\n";
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
        return 3;
    }

    // From here on a failure mostly sets status and falls through to the shared teardown. The
    // block below exists for its closing brace: the scene, comfort page and others that were
    // handed the renderer are destroyed there, before the renderer and window are.
    int status = 0;
    {
        EngineOptions engineOptions = engineOptionsFor(options);
        engineOptions.errorEcho = &err;  // from the start: a damaged settings file is reported
        engineOptions.traceSink = events;
        SteadyFrameClock liveClock;  // outlives the engine, which reads it
        Engine engine(std::move(engineOptions));
        // Nothing built so far in this block uses the renderer, so this early return can tear SDL
        // down by itself.
        if (storedFileRefused(engine)) {
            SDL_DestroyRenderer(renderer);
            SDL_DestroyWindow(window);
            SDL_Quit();
            return 2;
        }
        // While recording, the engine reads time through the recorder's clock, which is given the
        // live one to work from.
        engine.display().setClock(recorder ? &recorder->clock(liveClock) : &liveClock);
        if (recorder) {
            engine.input().setListener(recorder.get());
            engine.trace().setListener([&recorder](const std::string& line) { recorder->traced(line); });
        }
        // The same deviceClock went to Recorder::start, so the recording and the engine agree on
        // local time.
        engine.app().setLocalClockStart(deviceClock.localStart);
        engine.app().setUtcOffset(deviceClock.utcOffset);
        registerGameComponents(engine.registry());
        engine.ads().setBehaviour(*adBehaviour);
        SceneRenderer scene(renderer, engine);
        scene.walk().drawsAdCard = true;
        scene.prepareScreens(kPrepareSeconds);
        AdOverlay adOverlay(engine.ads());
        // The comfort options: the player's, kept beside the window's place; a flag turns one on
        // for this run.
        ComfortView comfort;
        comfort.options = ComfortOptions::read(placeFile, err);
        if (options.reducedFlashing) comfort.options.reducedFlashing = *options.reducedFlashing;
        if (options.noShake) comfort.options.noShake = *options.noShake;
        scene.setComfort(&comfort);
        ComfortPage comfortPage(renderer, comfort.options, placeFile, err);
        // The rumble device can also kick the picture. The comfort options are asked at each call,
        // so a change made during the run counts from the next kick.
        GamepadHaptics haptics([&](float s, float t) {
            if (comfort.kickAllowed()) scene.kick(s, t);
        });
        SdlUrlOpener urls;
        Mixer mixer(userSoundFolder(), Mixer::kDefaultRate, *options.seed);
        // Set before the speakers open, so that the first sound already has the player's acoustic.
        mixer.setAcoustic(comfort.options.acoustic);
        SdlAudio speakers(mixer);
        speakers.open();
        engine.setAudioOutput(&mixer);
        engine.setHapticDevice(&haptics);
        engine.setUrlOpener(&urls);

        std::string first = options.scene;
        // Each step below runs only while error is empty, so the first failure is the one
        // reported. The content has to be loaded before a scene can be looked up by index or name;
        // with no scene given, the one at index 0 opens.
        std::string error = engine.loadContent();
        if (error.empty() && first.empty()) first = engine.nameAt(0);
        if (error.empty() && engine.indexOf(first) < 0) error = "unknown scene " + quote(first);
        if (error.empty()) {
            // The first screen lays itself out for the window it opens in.
            int outW = 0, outH = 0;
            // The size in pixels, which on a high-DPI display can exceed the window's size as
            // SDL_GetWindowSize gives it.
            SDL_GetRendererOutputSize(renderer, &outW, &outH);
            engine.display().setScreenSize(outW, outH);
            error = engine.loadNow(first);
        }
        if (!error.empty()) {
            err << "rangeday: " << error << '\n';
            status = 2;
        } else {
            SDL_DisplayMode mode{};
            if (SDL_GetCurrentDisplayMode(0, &mode) == 0) engine.display().setRefreshRate(mode.refresh_rate);
            if (options.vsync) engine.display().setVSyncCount(*options.vsync);
            // Noted after the display's refresh rate and the vsync option have been applied, so
            // the recording holds the values the run starts with.
            if (recorder) {
                int w = 0, h = 0;
                SDL_GetWindowSize(window, &w, &h);
                recorder->noteDisplay(engine.display().vSyncCount(), engine.display().refreshRate(), w, h);
            }
            InputMapper input;
            bool screenshotNext = !options.screenshot.empty();
            int drawW = 0, drawH = 0;
            double frameSeconds = 1.0 / 60.0;  // smoothed, for the F3 read-out
            // Takes liveClock itself even while recording: the pacer raises the thread's priority
            // only for a SteadyFrameClock.
            WindowPacer pacer(liveClock, renderer);
            engine.setDrawHook([&] {
                SDL_GetRendererOutputSize(renderer, &drawW, &drawH);
                // Moves a tenth of the way to the newest frame time: from 16.7 ms, a single frame
                // of 50 ms lifts the read-out to 20 ms, not 50.
                frameSeconds += (engine.time().unscaledDeltaTime() - frameSeconds) * 0.1;
                scene.setFrameStats(input.statsShown(), frameSeconds, pacer.describe(engine.display()));
                // Leaves before the screenshot request is taken, so a picture asked for now waits
                // for a frame that is really drawn.
                if (!scene.draw(drawW, drawH)) return;  // the last picture stays up
                comfortPage.draw(drawW, drawH);
                // Asked before the test below, since || would skip the call whenever
                // screenshotNext is set and leave the request for a later frame.
                const bool wanted = input.takeScreenshotRequest();
                if (screenshotNext || wanted) {
                    const auto file = screenshotNext ? std::filesystem::path(options.screenshot)
                                                     : std::filesystem::path("screenshots") /
                                                           ("rangeday-" + std::to_string(engine.time().frameCount()) + ".png");
                    // Has to come before SDL_RenderPresent, after which the back buffer's contents
                    // are undefined. The comfort page is already drawn and is in the picture; the
                    // notice below is not.
                    const std::string e = saveScreenshot(renderer, file);
                    std::error_code ec;
                    // The error_code form does not throw; if the path cannot be made absolute, the
                    // message shows it as given.
                    const std::filesystem::path shown = std::filesystem::absolute(file, ec);
                    const std::string where = ec ? file.string() : shown.string();
                    if (e.empty()) {
                        engine.log().info("screenshot saved to " + where);
                        scene.notice("Picture saved to " + where, 3.0f);
                    } else {
                        engine.log().error(e);
                        scene.notice(e, 3.0f);
                        // The picture asked for on the command line is the run's whole point.
                        if (screenshotNext) status = 2;
                    }
                    // The command line asks for one picture, saved or not, and then the run ends.
                    // This frame is still presented.
                    if (screenshotNext) {
                        screenshotNext = false;
                        engine.app().quit();
                    }
                }
                SDL_RenderPresent(renderer);
            });

            // Focus changes pause and resume the game at the start of the next frame, as a
            // script's pause does, so the trace stamps them with the frame they act in.
            std::vector<bool> pauseChanges;
            // Applies the changes in the order they came and skips those that match the present
            // state. Focus lost and regained within one batch of events pauses and then resumes,
            // and the recorder gets both; a gain while the game is running does nothing.
            engine.setFrameStartHook([&] {
                for (const bool p : pauseChanges) {
                    if (p == engine.paused()) continue;
                    engine.pause(p);
                    if (recorder) recorder->pauseChanged(p);
                }
                pauseChanges.clear();
            });

            using Clock = std::chrono::steady_clock;
            const auto start = Clock::now();
            auto last = start;
            bool sleepBlocked = false;
            std::int64_t frame = 0;
            while (!engine.app().quitRequested() && !runLengthReached(options, frame, engine.time().realNs())) {
                int winW = 0, winH = 0;
                SDL_GetWindowSize(window, &winW, &winH);
                SDL_Event e;
                // Read once per pass, so all events of one batch carry the same time, in seconds
                // since the loop began.
                const double nowS = std::chrono::duration<double>(Clock::now() - start).count();
                if (hooks.beforeEvents) hooks.beforeEvents(frame);
                comfortPage.showShortcut(backLeavesGame(engine));
                // Events are offered to the options page, then the ad, then the game. One that is
                // taken goes no further: neither the input mapper nor the focus checks below see
                // it.
                while (SDL_PollEvent(&e)) {
                    if (comfortPage.handle(e, winW, winH)) continue;  // the options page covers the game
                    // Counted before the overlay handles the event, because only growth during
                    // that call shows that this event closed or clicked the ad.
                    const std::size_t adPending = engine.ads().pendingCount();
                    if (adOverlay.handle(e, winW, winH)) {  // the ad covers the game
                        // A close or a click queues the ad's event; the card going away tells which.
                        if (recorder && engine.ads().pendingCount() > adPending) {
                            if (engine.ads().interstitialOnScreen()) recorder->adClicked();
                            else recorder->adClosed();
                        }
                        continue;
                    }
                    input.handle(e, engine.input(), winW, winH, nowS);
                    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) pauseChanges.push_back(true);
                    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) pauseChanges.push_back(false);
                }
                if (input.quitRequested()) break;
                // Both ways out are tested after the events and before the frame, so no further
                // frame runs once the player leaves.
                if (engine.input().backReleased() && backLeavesGame(engine)) break;
                input.beginFrame(engine.input());

                const auto now = Clock::now();
                // A long stall (a dragged window) must not turn into one giant step.
                const auto dt = std::min<std::int64_t>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count(), 250'000'000);
                last = now;
                if (recorder) recorder->beforeFrame(frame, engine.time().realNs(), frame == 0 ? 0 : dt);
                SDL_GetRendererOutputSize(renderer, &drawW, &drawH);
                engine.display().setScreenSize(drawW, drawH);
                // Frame 0 runs with a step of 0, since time spent since start is not play. The
                // recorder was told the same step just above; the two expressions have to stay
                // alike or a replay would drift from the run.
                engine.runFrame(frame++ == 0 ? 0 : dt);
                if (recorder) recorder->afterFrame();

                if (engine.display().sleepTimeout() == Display::kNeverSleep && !sleepBlocked) {
                    SDL_DisableScreenSaver();
                    sleepBlocked = true;
                }
                pacer.afterFrame(engine.display(), engine.time());  // vertical sync or the limiter
            }
            // The hook refers to locals of this block. Clearing it also keeps a focus change still
            // waiting from being applied during the shutdown.
            engine.setFrameStartHook({});
            engine.quit();
            if (recorder) {
                // Detached only after engine.quit(), so that what quitting writes to the trace
                // still reaches the recorder, and before finish() closes the recording.
                engine.input().setListener(nullptr);
                engine.trace().setListener({});
                if (std::string e = recorder->finish(); !e.empty()) {
                    err << "rangeday: " << e << '\n';
                    status = 2;
                }
            }
            // In these states position and size are not those of the normal window, so the file
            // keeps the last ordinary place.
            const Uint32 flags = SDL_GetWindowFlags(window);
            if (!(flags & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED))) {
                WindowPlace now;
                SDL_GetWindowPosition(window, &now.x, &now.y);
                SDL_GetWindowSize(window, &now.width, &now.height);
                now.write(placeFile, err);
            }
        }
        // The mixer is declared after the engine and so destroyed before it; the engine must let
        // go of the pointer first. This also runs when loading failed.
        engine.setAudioOutput(nullptr);
        speakers.close();
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return status;
}

}  // namespace rd
