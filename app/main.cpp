// rangeday: the game. `rangeday --headless ...` runs it without a window (see README).
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "app/audio_capture.h"
#include "app/command_line.h"
#include "app/content_dir.h"
#include "app/headless.h"
#include "engine/base/quote.h"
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
#ifdef __wasi__
    // The host starts the program at the root of what it may see; its launcher names the folder
    // it was run from, so that relative paths mean what they mean to the native runner.
    if (const char* pwd = std::getenv("PWD"); pwd && *pwd) ::chdir(pwd);
    o.content = "content";
#else
    o.content = rd::defaultContentDir(rd::runningExecutable(), RANGEDAY_INSTALLED_CONTENT,
                                      RANGEDAY_CONTENT_DIR);
#endif
    const rd::CommandLine line = rd::readCommandLine(argc, argv, o);
    if (line.outcome == rd::CommandLine::Outcome::Help) {
        std::cout << rd::commandLineHelp();
        return 0;
    }
    if (line.outcome == rd::CommandLine::Outcome::Error) {
        std::cerr << "rangeday: " << line.error << '\n';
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
        auto shoot = [&view, &comfort](rd::Engine& engine, const std::string& file) {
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
