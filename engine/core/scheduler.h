// The scheduler: every running routine and pending delayed call, with its owner.
//
// Walks are safe against changes made while they run: entries added during a walk wait for the
// next walk (a wait or call begun in a frame is never due in that frame's walk, and the
// end-of-frame walk takes only the waits begun before it), and entries stopped during a walk are
// skipped when their turn comes. A routine that stops itself (or has its starter stopped by a
// routine it started) is destroyed once it has suspended.
//
// Order: routines due in the same walk resume in the order they were started; delayed calls due
// in the same walk run in the order they were made, before the routines.
//
// Cost: start, stop and resume are O(1) amortised plus O(log n) for a timed wait. Each routine
// lives in a slot whose index is part of its id, so an id finds its slot at once and a stale id
// (the slot since reused) is told apart by the rest of the id. Timed waits and delayed calls sit
// in min-heaps by due time, so a walk touches only what is due. Stopping leaves a heap record
// behind that is skipped when it comes up; the heaps are rebuilt once such records outnumber
// the live ones. Names are interned, so nothing here allocates per call once warmed up.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framework.h"

namespace rd {

class Time;
class Log;
struct MethodInfo;

class Scheduler {
public:
    explicit Scheduler(const Time& time) : time_(time) {}
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    using Id = std::uint64_t;

    /// Takes ownership of `r` for `owner` and runs it up to its first wait. Returns 0 when the
    /// routine finished without waiting.
    Id start(Component* owner, Routine r, std::string_view name = {});
    void stop(Id id);
    void stopNamed(const Component* owner, std::string_view name);
    void stopRoutines(const Component* owner);
    /// Every routine and delayed call of `owner`.
    void stopOwner(const Component* owner);
    bool isRunning(Id id) const;
    std::size_t routineCount(const Component* owner = nullptr) const;

    /// `interval` below zero: once.
    void addCall(Component* owner, std::string_view method, float delay, float interval);
    void cancelCalls(const Component* owner);
    void cancelCalls(const Component* owner, std::string_view method);
    bool isCallPending(const Component* owner, std::string_view method) const;

    /// Phase 6 of the frame: due delayed calls, then routines whose wait is over.
    void runTimed();
    /// Phase 8: routines waiting for the end of the frame.
    void runEndOfFrame();

    /// Called by the wait awaiters.
    void beginWait(Routine::promise_type& p, WaitKind kind, float seconds);

private:
    static constexpr std::uint32_t kNone = 0xffffffffu;
    static constexpr std::uint32_t kNoName = 0;

    struct Entry {
        Routine::Handle handle;
        Component* owner = nullptr;
        Id id = 0;  // 0: slot free
        std::uint64_t order = 0;  // start order
        std::uint32_t name = kNoName;
        std::uint32_t prevOfOwner = kNone;
        std::uint32_t nextOfOwner = kNone;  // also links free slots
        bool running = false;        // its body is on the stack now
        bool stopRequested = false;  // stopped while its body runs: destroyed once it suspends
    };
    struct Call {
        Component* owner = nullptr;
        const MethodInfo* method = nullptr;  // null: unknown, reported when due
        std::uint32_t name = kNoName;
        std::uint64_t order = 0;  // order made; 0: slot free
        std::int64_t dueNs = 0;
        std::int64_t intervalNs = -1;  // -1: once
        std::int64_t frame = 0;        // frame in which it was made (or last ran)
        std::uint32_t prevOfOwner = kNone;
        std::uint32_t nextOfOwner = kNone;  // also links free slots
    };
    /// A wait or call due at `due`; stale once its slot moved on (checked by `seq`).
    struct Due {
        std::int64_t due = 0;
        std::uint64_t order = 0;
        std::uint64_t seq = 0;  // the wait's waitSeq, or the call's order
        std::uint32_t slot = 0;
    };

    std::uint32_t intern(std::string_view name);
    std::uint32_t findName(std::string_view name) const;  // kNoName when never interned
    bool waiting(const Due& d, WaitKind kind) const;
    bool callLive(const Due& d) const;
    void push(std::vector<Due>& heap, Due d);
    void collectDue(std::vector<Due>& heap, std::int64_t now, WaitKind kind);
    void resume(std::uint32_t slot);
    void destroyEntry(std::uint32_t slot);
    void freeCall(std::uint32_t slot);
    void noteStale();

    const Time& time_;
    std::vector<Entry> entries_;
    std::vector<Call> calls_;
    std::uint32_t freeEntry_ = kNone;
    std::uint32_t freeCall_ = kNone;
    std::size_t liveRoutines_ = 0;
    std::size_t liveCalls_ = 0;
    std::uint64_t nextOrder_ = 1;
    std::uint64_t waitSeq_ = 0;
    std::size_t stale_ = 0;  // heap records left behind by stops and cancels

    std::vector<Due> gameWaits_;  // min-heaps by (due, order)
    std::vector<Due> realWaits_;
    std::vector<Due> callHeap_;
    std::vector<Due> nextFrame_;   // in no particular order
    std::vector<Due> endOfFrame_;  // in no particular order
    // What one walk takes, reused across frames.
    std::vector<Due> scratch_;
    std::vector<Due> callScratch_;
    std::vector<Due> endScratch_;
    std::vector<Due> keep_;

    std::map<std::string, std::uint32_t, std::less<>> nameIds_;
    std::vector<const std::string*> names_{nullptr};
};

}  // namespace rd
