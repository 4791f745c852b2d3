// Timed routines and delayed calls: when waits end on each clock, calls by name, cancelling,
// ending with their owner, and changes made from inside a running routine or call.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine_fixture.h"

namespace rd {
namespace {

using RoutineTest = EngineTest;

// A single object with a single Recorder, so the log of a frame holds just this component's lines
// and whole-frame comparisons stay exact.
const std::string kOneRecorder =
    R"({ "objects": [ { "name": "R", "components": [ { "type": "Recorder" } ] } ] })";

/// Waits once, then records the frame and real time it resumed in.
Routine waitOnce(Recorder* r, WaitAwaiter wait, std::vector<std::int64_t>* frames,
                 double* realAt = nullptr) {
    // The awaiter and the pointers live in the coroutine's own frame, but what the pointers refer
    // to does not. A caller must keep `frames` and `realAt` alive until the routine has resumed or
    // been stopped.
    co_await wait;
    frames->push_back(r->frame());
    if (realAt) *realAt = r->time().realSeconds();
}

/// Waits `times` times in a row, recording the frame after each wait.
Routine waitRepeatedly(Recorder* r, WaitAwaiter wait, int times,
                       std::vector<std::int64_t>* frames) {
    // Each wait begins in the frame the previous one ended in, so any drift or double resume adds
    // up and shows in the recorded frames.
    for (int i = 0; i < times; ++i) {
        co_await wait;
        frames->push_back(r->frame());
    }
}

/// Counts frames until stopped; touches its owner so a run after the owner is freed shows up
/// under the address sanitizer.
Routine tickForever(Recorder* r, WaitAwaiter wait, int* ticks) {
    // There is no way out of the loop, so the routine ends only when it is stopped or its owner
    // goes. A test that starts it must arrange one of these before `ticks` leaves scope.
    for (;;) {
        co_await wait;
        ++r->count;
        ++*ticks;
    }
}

TEST_F(RoutineTest, WaitsRunOnTheirOwnClockUnderTimeScale) {
    struct Case {
        const char* name;
        float scale;
        WaitAwaiter wait;
        std::int64_t expectedFrames;  // after the start; -1: never within the run
    };
    // Frames run at 60 per second of real time. A game wait of 1 s at scale 0.25 needs 1 / 0.25 =
    // 4 s real, which is 240 frames, while a real-time wait stays at 60 whatever the scale. At
    // scale 0 the game clock stands still, so its wait has no end to reach.
    const Case cases[] = {
        {"game 1 s at scale 1", 1.0f, seconds(1.0f), 60},
        {"game 1 s at scale 0.25 takes 4 s real", 0.25f, seconds(1.0f), 240},
        {"game 1 s at scale 0 never ends", 0.0f, seconds(1.0f), -1},
        {"real 1 s at scale 0.25", 0.25f, realSeconds(1.0f), 60},
        {"real 1 s at scale 0", 0.0f, realSeconds(1.0f), 60},
    };
    ASSERT_EQ(loadScene("Main", kOneRecorder), "");
    Recorder* r = recorder("R");
    runFrames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.time().setTimeScale(c.scale);
        const std::int64_t start = engine.time().frameCount();
        const double realStart = engine.time().realSeconds();
        std::vector<std::int64_t> frames;
        double realAt = 0.0;
        r->startRoutine(waitOnce(r, c.wait, &frames, &realAt));
        // The run must outlast the longest expected wait, 240 frames, and it also bounds how long
        // the frozen case is watched.
        runFrames(300);
        if (c.expectedFrames < 0) {
            EXPECT_TRUE(frames.empty());
            // The frozen wait is still pending and holds pointers to this iteration's `frames` and
            // `realAt`. Without the stop, the next case's time scale would let it finish and write
            // to dead locals.
            r->stopAllRoutines();
            continue;
        }
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0] - start, c.expectedFrames);
        // Real time advances by 1/60 s a frame at every scale, so even the slowed game wait is
        // checked against frames / 60: 240 frames give 4 s.
        EXPECT_NEAR(realAt - realStart, static_cast<double>(c.expectedFrames) / 60.0, 1e-9);
    }
}

TEST_F(RoutineTest, WaitOfZeroResumesInTheNextFrameNeverTheSame) {
    struct Case {
        const char* name;
        WaitAwaiter wait;
    };
    const Case cases[] = {
        {"seconds(0)", seconds(0.0f)},
        {"realSeconds(0)", realSeconds(0.0f)},
        {"nextFrame()", nextFrame()},
    };
    ASSERT_EQ(loadScene("Main", kOneRecorder), "");
    Recorder* r = recorder("R");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t start = -1;
        std::vector<std::int64_t> once;
        // The hook refers to locals of this iteration, and the next case replaces it before
        // running a frame of its own.
        std::vector<std::int64_t> loop;
        // Started during the update, right before the phase that resumes routines.
        r->updateHook = [&](Recorder& self) {
            // The hook is called in each update. `start` doubles as the flag that lets just the
            // first call through, otherwise every frame would add two more routines.
            if (start >= 0) return;
            start = self.frame();
            self.startRoutine(waitOnce(&self, c.wait, &once));
            self.startRoutine(waitRepeatedly(&self, c.wait, 4, &loop));
        };
        runFrames(10);
        EXPECT_EQ(once, std::vector<std::int64_t>{start + 1});
        // Four zero waits in a row must take four frames. A wait that could end in the frame it
        // began in would put the same frame number in the list twice.
        EXPECT_EQ(loop, (std::vector<std::int64_t>{start + 1, start + 2, start + 3, start + 4}));
    }
}

TEST_F(RoutineTest, GameTimeWaitEndsInTheFirstFrameAtOrPastItsEnd) {
    struct Case {
        float seconds;
        int fps;
        std::int64_t frames;
    };
    // Counts are seconds times fps, rounded up: 0.02 s at 60 fps is 1.2 frames, so 2, and 0.01 s
    // is 0.6, so 1. Where the product is whole, rounding must not cost a frame: 0.3f is slightly
    // above 0.3, yet 18 frames of 1/60 s have to be enough.
    const Case cases[] = {
        {0.3f, 60, 18}, {0.5f, 60, 30}, {0.05f, 60, 3}, {0.02f, 60, 2},
        {0.01f, 60, 1}, {1.0f, 30, 30}, {0.1f, 30, 3},  {0.3f, 50, 15},
    };
    ASSERT_EQ(loadScene("Main", kOneRecorder), "");
    Recorder* r = recorder("R");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s at " + std::to_string(c.fps) + " fps");
        setFps(c.fps);
        runFrames(5);  // start away from time 0
        const std::int64_t start = engine.time().frameCount();
        std::vector<std::int64_t> frames;
        r->startRoutine(waitOnce(r, seconds(c.seconds), &frames));
        // Five frames more than needed let a late resume still be recorded, so that it fails on
        // its frame number and not on an empty list.
        runFrames(static_cast<int>(c.frames) + 5);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0], start + c.frames);
    }
}

TEST_F(RoutineTest, RoutinesStartAndStopByName) {
    ASSERT_EQ(loadScene("Main", kOneRecorder), "");
    Recorder* r = recorder("R");
    // This runs frame 0, so the waits started next count from there: 0.5 s ends in frame 30 and 1
    // s in frame 60, both inside the 70 frames that follow.
    runFrames(1);
    EXPECT_NE(r->startRoutine("Wait", 0.5f), 0u);
    EXPECT_NE(r->startRoutine("Wait", 1), 0u);  // an int argument converts to seconds
    runFrames(70);
    EXPECT_EQ(logOf("R.Wait"), (std::vector<std::string>{"R.Wait@30", "R.Wait@60"}));

    // An unknown name gives id 0, the value no started routine returns here, and reports one error
    // that contains the name.
    EXPECT_EQ(r->startRoutine("NoSuchRoutine", 1.0f), 0u);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find("NoSuchRoutine"), std::string::npos);

    // Stopping by name leaves routines of other names running.
    int ticks = 0;
    // Left alone, this wait would end after 6 frames, within the 10 run below, and add a third
    // "R.Wait" line. The count staying at 2 shows that the stop took effect.
    r->startRoutine("Wait", 0.1f);
    r->startRoutine(tickForever(r, nextFrame(), &ticks));
    r->stopRoutines("Wait");
    runFrames(10);
    EXPECT_EQ(logOf("R.Wait").size(), 2u);
    EXPECT_EQ(ticks, 10);
}

TEST_F(RoutineTest, DelayedCallsByName) {
    struct Case {
        const char* name;
        float delay;
        float interval;        // < 0: once
        int cancelAfterFrame;  // -1: never
        bool cancelByName;
        std::vector<std::int64_t> expected;
    };
    // Expected values are delays times 60 rounded up. For the 0.11 s interval the due times are
    // 0.5, 0.61, 0.72 and 0.83 s, or frames 30, 36.6, 43.2 and 49.8, hence 30, 37, 44, 50.
    // Counting 0.11 s from the frame of the last call would add 7 each time and give 51 for the
    // fourth.
    const Case cases[] = {
        {"once after 0.5 s", 0.5f, -1.0f, -1, false, {30}},
        {"once, no delay: next frame", 0.0f, -1.0f, -1, false, {1}},
        {"repeating", 0.5f, 0.25f, -1, false, {30, 45, 60, 75}},
        // Due times stay on the 0.11 s grid rather than counting from the frame it last ran.
        {"repeating off the frame grid", 0.5f, 0.11f, -1, false, {30, 37, 44, 50, 57, 63, 70, 77}},
        {"repeating, cancelled", 0.5f, 0.25f, 50, false, {30, 45}},
        {"repeating, cancelled by name", 0.5f, 0.25f, 50, true, {30, 45}},
        {"once, cancelled before due", 0.5f, -1.0f, 20, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case loads the scene again, so no call of the previous case is left, and the
        // Recorder has to be looked up anew. The frame count runs on across loads, which is why
        // pings are stored relative to `start`.
        ASSERT_EQ(loadScene("Main", kOneRecorder), "");
        Recorder* r = recorder("R");
        runFrames(1);
        const std::int64_t start = r->frame();
        std::vector<std::int64_t> pings;  // frames after the one that scheduled them
        r->pingHook = [&](Recorder& self) { pings.push_back(self.frame() - start); };
        if (c.interval < 0.0f)
            r->callLater("Ping", c.delay);
        else
            r->callRepeating("Ping", c.delay, c.interval);
        // Due after 600 frames, far beyond the 80 run here, so this call is pending at the end
        // unless a cancel without a name removed it.
        r->callLater("Other", 10.0f);
        EXPECT_TRUE(r->isCallPending("Ping"));
        // Frames are run singly so that the cancel falls between two of them: after frame 50, the
        // calls of frames 30 and 45 have run and the one of frame 60 has not.
        for (int f = 1; f <= 80; ++f) {
            runFrames(1);
            if (f == c.cancelAfterFrame) {
                if (c.cancelByName)
                    r->cancelCalls("Ping");
                else
                    r->cancelCalls();
                EXPECT_FALSE(r->isCallPending("Ping"));
            }
        }
        EXPECT_EQ(pings, c.expected);
        // A single call is no longer pending once it has run or been cancelled. A repeating one
        // stays pending until it is cancelled.
        const bool repeatsOn = c.interval >= 0.0f && c.cancelAfterFrame < 0;
        EXPECT_EQ(r->isCallPending("Ping"), repeatsOn);
        // Cancelling one name leaves the others.
        EXPECT_EQ(r->isCallPending("Other"), c.cancelAfterFrame < 0 || c.cancelByName);
    }
}

TEST_F(RoutineTest, RoutinesAndCallsEndWithTheirOwner) {
    const std::string scene = R"({ "objects": [
        { "name": "R", "components": [ { "type": "Recorder" } ] },
        { "name": "Bystander", "components": [ { "type": "Recorder" } ] } ] })";
    enum class End { DestroyBoth, DestroyParent, LoadNow, LoadAtFrameEnd };
    struct Case {
        const char* name;
        End end;
    };
    const Case cases[] = {
        {"object and child destroyed", End::DestroyBoth},
        {"parent destroyed", End::DestroyParent},
        {"scene replaced between frames", End::LoadNow},
        {"scene load requested", End::LoadAtFrameEnd},
    };
    writeScene("Other", R"({ "objects": [] })");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(loadScene("Main", scene), "");
        Recorder* r = recorder("R");
        GameObject* child = engine.createObject("Child", &r->gameObject());
        Recorder* kid = child->addComponent<Recorder>();
        int ticks = 0;
        int pings = 0;
        // Both owners get a routine on each kind of wait plus a single and a repeating call, so
        // whatever the scheduler keeps for an owner has an entry that must go with it.
        for (Recorder* owner : {r, kid}) {
            owner->startRoutine(tickForever(owner, nextFrame(), &ticks));
            owner->startRoutine(tickForever(owner, endOfFrame(), &ticks));
            owner->startRoutine(tickForever(owner, seconds(0.1f), &ticks));
            owner->pingHook = [&pings](Recorder&) { ++pings; };
            owner->callLater("Ping", 0.2f);
            owner->callRepeating("Ping", 0.0f, 0.05f);
        }
        int bystanderTicks = 0;
        Recorder* bystander = recorder("Bystander");
        bystander->startRoutine(tickForever(bystander, nextFrame(), &bystanderTicks));
        // Two frames are enough for the next-frame routines and the undelayed repeating call to
        // run, while the 0.1 s waits and the 0.2 s calls are still pending when their owner ends.
        // They would fall due within the 30 frames run later.
        runFrames(2);
        ASSERT_GT(ticks, 0);
        ASSERT_GT(pings, 0);
        const bool sceneGoes = c.end == End::LoadNow || c.end == End::LoadAtFrameEnd;
        switch (c.end) {
            case End::DestroyBoth:
                engine.destroy(&r->gameObject());
                // The child is also covered by its parent's destruction, so this case asks for its
                // end twice.
                engine.destroy(child);
                break;
            case End::DestroyParent:
                engine.destroy(&r->gameObject());
                break;
            case End::LoadNow:
                ASSERT_EQ(engine.loadNow("Other"), "");
                break;
            case End::LoadAtFrameEnd:
                engine.load("Other");
                break;
        }
        runFrames(1);  // deferred ends take effect at the end of this frame
        // Totals are taken after the frame in which the owners go, since routines may still run in
        // it. From here only the counters are read: the Recorder pointers may refer to freed
        // components.
        const int ticksAfter = ticks;
        const int pingsAfter = pings;
        const int bystanderAfter = bystanderTicks;
        runFrames(30);
        EXPECT_EQ(ticks, ticksAfter);
        EXPECT_EQ(pings, pingsAfter);
        EXPECT_EQ(bystanderTicks, sceneGoes ? bystanderAfter : bystanderAfter + 30);
        // The one routine left is the bystander's, which goes too when its whole scene is
        // replaced.
        EXPECT_EQ(engine.scheduler().routineCount(), sceneGoes ? 0u : 1u);
    }
}

Routine stopsAllOfItsOwner(Recorder* r) {
    co_await nextFrame();
    r->note("stopping");
    // Stopping includes the routine that is running. Its body carries on to its next wait, so
    // "after stop" is noted, and then ends there, so "stopper resumed" is not.
    r->stopAllRoutines();
    r->note("after stop");
    co_await nextFrame();
    r->note("stopper resumed");
}

// `what` is taken by value so that the text lives in the coroutine's frame. A reference to the
// caller's temporary would dangle after the first wait.
Routine logsEachFrame(Recorder* r, std::string what) {
    for (;;) {
        co_await nextFrame();
        r->note(what);
    }
}

Routine startsInner(Recorder* r) {
    co_await nextFrame();
    r->note("outer before start");
    r->startRoutine(logsEachFrame(r, "inner"));
    r->note("outer after start");
    co_await nextFrame();
    r->note("outer resumed");
}

// Stops everything before its first wait, which means while startRoutine is still on the stack of
// whoever started it.
Routine stopsAllAtOnce(Recorder* r) {
    r->note("inner stops all");
    r->stopAllRoutines();
    co_await nextFrame();
    r->note("inner resumed");
}

// `waitFirst` chooses what the starter is inside of when it gets stopped: its own first step, run
// by startRoutine, or a later step resumed by the scheduler.
Routine startsSelfStopper(Recorder* r, bool waitFirst) {
    if (waitFirst) co_await nextFrame();
    r->startRoutine(stopsAllAtOnce(r));
    r->note("outer after start");
    co_await nextFrame();
    r->note("outer resumed");
}

TEST_F(RoutineTest, RoutineStopsEveryRoutineOfItsOwnerFromInside) {
    ASSERT_EQ(loadScene("Main", kOneRecorder), "");
    Recorder* r = recorder("R");
    runFrames(1);
    // One routine before the stopper in the walk and one after it.
    r->startRoutine(logsEachFrame(r, "first"));
    // The position between the two loggers matters: "first" has already run in frame 1 when the
    // stop comes, and "last", though due in the same frame, must be skipped.
    r->startRoutine(stopsAllOfItsOwner(r));
    r->startRoutine(logsEachFrame(r, "last"));
    runFrames(4);
    EXPECT_EQ(logOfFrame(1), (std::vector<std::string>{"R.update", "R.first", "R.stopping",
                                                       "R.after stop", "R.late"}));
    for (std::int64_t f = 2; f <= 4; ++f)
        EXPECT_EQ(logOfFrame(f), (std::vector<std::string>{"R.update", "R.late"}));
    EXPECT_EQ(engine.scheduler().routineCount(), 0u);
}

TEST_F(RoutineTest, RoutineStartedFromARoutineRunsAtOnceThenNextFrame) {
    ASSERT_EQ(loadScene("Main", kOneRecorder), "");
    Recorder* r = recorder("R");
    runFrames(1);
    r->startRoutine(startsInner(r));
    runFrames(3);
    EXPECT_EQ(logOfFrame(1), (std::vector<std::string>{"R.update", "R.outer before start",
                                                       "R.outer after start", "R.late"}));
    // The inner routine began its wait in frame 1 before the outer began its second one, yet the
    // outer resumes first. The order follows when routines were started, not when their waits
    // began.
    EXPECT_EQ(logOfFrame(2),
              (std::vector<std::string>{"R.update", "R.outer resumed", "R.inner", "R.late"}));
    EXPECT_EQ(logOfFrame(3), (std::vector<std::string>{"R.update", "R.inner", "R.late"}));
}

// The inner routine stops the outer one while the outer is still running (inside its call
// to startRoutine): the outer must finish its step and end at its next wait.
TEST_F(RoutineTest, RoutineStartedFromARoutineMayStopItsStarter) {
    ASSERT_EQ(loadScene("Main", kOneRecorder), "");
    Recorder* r = recorder("R");
    runFrames(1);
    for (bool fromScheduler : {false, true}) {
        SCOPED_TRACE(fromScheduler ? "outer resumed by the scheduler" : "outer started directly");
        // Lines of the first pass would otherwise be counted in the second.
        log.clear();
        r->startRoutine(startsSelfStopper(r, fromScheduler));
        runFrames(3);
        std::vector<std::string> notes;
        for (const std::string& l : logOf("R."))
            if (l != "R.update" && l != "R.late") notes.push_back(l);
        EXPECT_EQ(notes, (std::vector<std::string>{"R.inner stops all", "R.outer after start"}));
        EXPECT_EQ(engine.scheduler().routineCount(), 0u);
    }
}

TEST_F(RoutineTest, CallWithNoDelayMadeInAFrameRunsInTheNextOne) {
    ASSERT_EQ(loadScene("Main", kOneRecorder), "");
    Recorder* r = recorder("R");
    std::vector<std::int64_t> pings;
    r->pingHook = [&](Recorder& self) {
        pings.push_back(self.frame());
        // The limit ends the chain after three calls. If a call added during the walk were run in
        // that same walk, the frames would repeat instead of reading 31, 32, 33.
        if (pings.size() < 3) self.callLater("Ping", 0.0f);  // from inside the walk of calls
    };
    r->updateHook = [](Recorder& self) {
        if (self.frame() == 30) self.callLater("Ping", 0.0f);  // right before that walk
    };
    runFrames(40);
    EXPECT_EQ(pings, (std::vector<std::int64_t>{31, 32, 33}));
}

Routine endOfFrameTwice(Recorder* r) {
    co_await endOfFrame();
    r->note("eof@" + std::to_string(r->frame()));
    co_await endOfFrame();  // begun in the end-of-frame phase: the next frame's
    r->note("eof@" + std::to_string(r->frame()));
}

TEST_F(RoutineTest, EndOfFrameResumesAfterLateUpdateOfTheSameFrame) {
    ASSERT_EQ(loadScene("Main", kOneRecorder), "");
    Recorder* r = recorder("R");
    r->updateHook = [](Recorder& self) {
        if (self.frame() == 2) self.startRoutine(endOfFrameTwice(&self));
    };
    runFrames(5);
    // Started during the update of frame 2, the routine still catches that frame's end, after the
    // late update. The second wait must not end in the same phase, so its note belongs to frame 3.
    EXPECT_EQ(logOfFrame(2), (std::vector<std::string>{"R.update", "R.late", "R.eof@2"}));
    EXPECT_EQ(logOfFrame(3), (std::vector<std::string>{"R.update", "R.late", "R.eof@3"}));
    EXPECT_EQ(logOfFrame(4), (std::vector<std::string>{"R.update", "R.late"}));
}

/// Waits, then notes `tag` in the test log.
Routine noteAfter(WaitAwaiter wait, std::string tag) {
    // No Recorder is involved, so the tag reaches the log without the "R." prefix.
    co_await wait;
    testLog(tag);
}

TEST_F(RoutineTest, DueInTheSameFrameResumesInStartOrderWhateverTheDueTimes) {
    ASSERT_EQ(loadScene("Main", kOneRecorder), "");
    Recorder* r = recorder("R");
    runFrames(1);
    // All end in frame 6; the later started ones end earlier within it, or wait on other clocks.
    r->startRoutine(noteAfter(seconds(0.1f), "A"));
    // 0.09 s is 5.4 frames and C's 0.085 s is 5.1, both rounded up to 6 like the 0.1 s waits.
    // Sorting by due time would give C, B, A, D.
    r->startRoutine(noteAfter(seconds(0.09f), "B"));
    r->startRoutine(noteAfter(realSeconds(0.085f), "C"));
    r->startRoutine(noteAfter(seconds(0.1f), "D"));
    r->callLater("Ping", 0.1f);  // delayed calls due in the frame come first
    runFrames(5);
    // A stopped routine's slot goes to the next one started: the old id must not reach it.
    const Component::RoutineId gone = r->startRoutine(noteAfter(seconds(10.0f), "gone"));
    r->stopRoutine(gone);
    r->startRoutine(noteAfter(seconds(0.01f), "E"));
    // Repeats the stop with an id that is already spent. If it matched the routine now in that
    // slot, "E" would be missing from frame 6.
    r->stopRoutine(gone);
    runFrames(3);
    EXPECT_EQ(logOfFrame(6), (std::vector<std::string>{"R.update", "R.Ping", "A", "B", "C", "D", "E", "R.late"}));
}

TEST_F(RoutineTest, ManyStoppedWaitsLeaveTheRestOnTime) {
    ASSERT_EQ(loadScene("Main", kOneRecorder), "");
    Recorder* r = recorder("R");
    runFrames(1);
    std::vector<std::int64_t> frames;
    r->startRoutine(waitOnce(r, seconds(1.0f), &frames));
    // These are all due before the 1 s wait started above, so the live entry sits behind 500 dead
    // ones. Clearing them away must neither lose it nor move its frame.
    for (int i = 0; i < 500; ++i) r->stopRoutine(r->startRoutine(noteAfter(seconds(0.5f), "stopped")));
    for (int i = 0; i < 300; ++i) r->callLater("Ping", 0.5f);
    r->cancelCalls("Ping");
    EXPECT_EQ(engine.scheduler().routineCount(r), 1u);
    // Runs past frame 30, where the stopped waits and cancelled calls would have come due, and
    // past frame 60, where the remaining one does.
    runFrames(70);
    EXPECT_EQ(frames, (std::vector<std::int64_t>{60}));
    EXPECT_TRUE(logOf("stopped").empty());
    EXPECT_TRUE(logOf("R.Ping").empty());
}

}  // namespace
}  // namespace rd
