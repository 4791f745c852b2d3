// rangeday: the game. `rangeday --headless ...` runs it without a window (see README).
#include <CLI/CLI.hpp>

#include <iostream>
#include <string>

#include "app/audio_capture.h"
#include "app/content_dir.h"
#include "app/headless.h"
#include "engine/quote.h"
#ifdef RANGEDAY_HAS_DESKTOP
#include <memory>

#include "desktop/comfort.h"
#include "desktop/desktop_app.h"
#include "desktop/offscreen.h"
#include "desktop/renderer.h"
#endif

#ifndef RANGEDAY_CONTENT_DIR
#define RANGEDAY_CONTENT_DIR "content"
#endif
#ifndef RANGEDAY_INSTALLED_CONTENT
#define RANGEDAY_INSTALLED_CONTENT "../share/rangeday"
#endif

int main(int argc, char** argv) {
    rd::RunOptions o;
    o.content = rd::defaultContentDir(rd::runningExecutable(), RANGEDAY_INSTALLED_CONTENT,
                                      RANGEDAY_CONTENT_DIR);
    CLI::App cli{"Range Day: a gun simulator"};
    cli.add_flag("--headless", o.headless, "Run without window or sound, on a simulated clock");
    cli.add_option("--scene", o.scene, "Start in this scene instead of build index 0");
    cli.add_option("--script", o.script, "Headless: play the actions of this script file");
    // The numbers are read by readNumberOption(), which refuses what no run can take.
    std::string fps, seed, frameCount, secondCount;
    auto* fpsOption = cli.add_option("--fps", fps, "Headless: frames per second of the simulated clock (60)");
    auto* seedOption = cli.add_option("--seed", seed, "Seed of every random draw (headless 1; the window a fresh one each run)");
    auto* eventsOption = cli.add_option("--events", o.events, "Write the trace here, - for standard output (headless: the default)");
    cli.add_option("--settings", o.settings, "The settings file (default: in the user's data directory)");
    cli.add_option("--now", o.now, "The device's local clock at start, YYYY-MM-DDTHH:MM:SS, optionally with Z or an offset from UTC (+09:00)");
    auto* frames = cli.add_option("--frames", frameCount, "Run this many frames, then quit");
    auto* seconds = cli.add_option("--seconds", secondCount, "Run this many seconds of real time, then quit");
    frames->excludes(seconds);
    cli.add_option("--content", o.content, "The content folder");
    cli.add_option("--screenshots", o.screenshots, "Headless: folder for `screenshot NAME` actions");
    cli.add_option("--audio", o.audio, "Headless: write the run's sound to this WAV file (48 kHz stereo float)");
    cli.add_option("--screenshot", o.screenshot, "Desktop: save a picture of the window to this file");
    std::string vsync, refresh;
    auto* vsyncOption = cli.add_option("--vsync", vsync, "Display refreshes per frame, 0 turns vertical sync off (1; the window: on or off)");
    auto* refreshOption = cli.add_option("--refresh", refresh, "Headless: the display's refresh rate in hertz (60)");
    cli.add_option("--record", o.record, "Desktop: write the run down as a script to replay with --headless --script");
    bool reducedFlashing = false, noShake = false;
    auto* flashingFlag = cli.add_flag("--reduced-flashing", reducedFlashing, "Desktop: dim and slow every flash, for this run (F2 in the window keeps it)");
    auto* shakeFlag = cli.add_flag("--no-shake", noShake, "Desktop: no camera shake in the picture, for this run (F2 in the window keeps it)");
    cli.add_option("--ads", o.ads, "How the simulated ad network answers: fill, fail, fail:UNIT,UNIT or none, with @SECONDS of latency (fill@1.0)");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "rangeday: " << rd::printable(e.what()) << " (see --help)\n";
        return 2;
    }
    if (flashingFlag->count() > 0) o.reducedFlashing = true;
    if (shakeFlag->count() > 0) o.noShake = true;
    // The window writes a trace only when asked to.
    if (!o.headless && eventsOption->count() == 0) o.events.clear();
    const struct {
        const char* name;
        const CLI::Option* option;
        const std::string& text;
    } numbers[] = {{"--fps", fpsOption, fps}, {"--seed", seedOption, seed}, {"--frames", frames, frameCount},
                   {"--seconds", seconds, secondCount}, {"--vsync", vsyncOption, vsync},
                   {"--refresh", refreshOption, refresh}};
    for (const auto& n : numbers) {
        if (n.option->count() == 0) continue;
        if (std::string e = rd::readNumberOption(o, n.name, n.text); !e.empty()) {
            std::cerr << "rangeday: " << e << '\n';
            return 2;
        }
    }
    if (std::string e = rd::checkRunOptions(o); !e.empty()) {
        std::cerr << "rangeday: " << e << '\n';
        return 2;
    }
    if (o.headless) {
#ifdef RANGEDAY_HAS_DESKTOP
        // Pictures without a display: a software renderer over a plain surface.
        // The comfort flags change the pictures only, never the run.
        std::unique_ptr<rd::OffscreenView> view;
        rd::ComfortView comfort;
        comfort.options.reducedFlashing = o.reducedFlashing.value_or(false);
        comfort.options.noShake = o.noShake.value_or(false);
        auto shoot = [&view, &comfort](rd::Engine& engine, const std::filesystem::path& file) {
            if (!view) {
                view = std::make_unique<rd::OffscreenView>(engine);
                if (view->sceneRenderer()) view->sceneRenderer()->setComfort(&comfort);
            }
            return view->save(file);
        };
        rd::MixerCapture audio(comfort.options.acoustic);
        return rd::runHeadless(o, std::cerr, shoot, &audio);
#else
        rd::MixerCapture audio;
        return rd::runHeadless(o, std::cerr, {}, &audio);
#endif
    }
#ifdef RANGEDAY_HAS_DESKTOP
    return rd::runDesktop(o, std::cerr);
#else
    std::cerr << "rangeday: this build has no desktop window; run it with --headless\n";
    return 3;
#endif
}
