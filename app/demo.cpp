/*
 * Turns held fire into single shots: each update may spend one round, and the late update then
 * shows what is left. The fire clip paces the shots, and an empty count blocks them until a
 * delayed refill. Routines handle what spans frames, the blinking and the return of spawned
 * objects to their pool.
 */
#include "app/demo.h"

#include "platform/animation.h"
#include "platform/app.h"
#include "platform/audio.h"
#include "platform/haptics.h"
#include "platform/input.h"
#include "platform/pool.h"
#include "platform/scenes.h"
#include "platform/segment_display.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace rd {

void DemoProbe::describe(ClassBuilder<DemoProbe>& c) {
    // "Blink" and "Refill" are also used as strings below, so a rename must change both places.
    c.field("source", &DemoProbe::source)
        .field("shot", &DemoProbe::shot)
        .field("animator", &DemoProbe::animator)
        .field("fireClip", &DemoProbe::fireClip)
        .field("display", &DemoProbe::display)
        .field("toggle", &DemoProbe::toggle)
        .field("spawnTemplate", &DemoProbe::spawnTemplate)
        .field("poolName", &DemoProbe::poolName)
        .field("blinker", &DemoProbe::blinker)
        .field("nextScene", &DemoProbe::nextScene)
        .field("count", &DemoProbe::count, FieldRange::count())
        .method("ToggleSlow", &DemoProbe::ToggleSlow)
        .method("Refill", &DemoProbe::Refill)
        .routine("Blink", &DemoProbe::Blink);
}

void DemoProbe::onCreate() {
    time().setTargetFrameRate(60);
    startRoutine("Blink", 0.5f);
}

void DemoProbe::onUpdate() {
    if (input().backReleased() && !nextScene.empty()) scenes().load(nextScene);
    if (input().touchCount() > 0 && ui().isPointerOverControl(input().touch(0).fingerId)) return;
    // Stopping at zero also means one emptying schedules just one refill.
    if (!input().button("Fire1") || count <= 0) return;
    // Without an animator nothing paces the shots, so one can go off every frame.
    if (animator && animator->isPlaying()) return;
    if (source) {
        source->setPitch(0.9f + random().range(0.01f, 0.19f));
        source->playOneShot(shot, 1.0f);
    }
    haptics().pulse(HapticKind::MediumImpact);
    if (animator) animator->play(fireClip);
    --count;
    if (Pool* pool = pools().get(poolName); pool && spawnTemplate)
        startRoutine(ReturnLater(pool->spawn(spawnTemplate, transform().position(), transform().rotation())));
    if (count == 0) callLater("Refill", 0.5f);
}

void DemoProbe::onLateUpdate() {
    if (display) display->setText(std::to_string(count));
}

void DemoProbe::ToggleSlow() {
    const bool slow = toggle && toggle->isOn;
    time().setTimeScale(slow ? 0.25f : 1.0f);
    // Scales the physics step with time: slow gives 0.02 * 0.25 = 0.005, still 50 steps per real
    // second.
    time().setFixedDeltaTime(0.02f * time().timeScale());
}

void DemoProbe::Refill() { count = 10; }

Routine DemoProbe::Blink(float seconds) {
    while (blinker) {
        // A zero or negative interval toggles every frame.
        co_await (seconds > 0 ? rd::seconds(seconds) : nextFrame());
        blinker->setActive(!blinker->activeSelf());
    }
}

Routine DemoProbe::ReturnLater(Transform* t) {
    co_await realSeconds(0.25f);
    // Looks the pool up again, as it may have gone during the wait.
    if (Pool* pool = pools().get(poolName)) pool->despawn(t);
}

}  // namespace rd
