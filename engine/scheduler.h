// The scheduler: every running routine and pending delayed call, with its owner.
//
// Walks are safe against changes made while they run: entries added during a walk wait for the
// next walk (they are appended past the walk's end), entries stopped during a walk are marked
// and swept afterwards. A routine that stops itself is destroyed once it has suspended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/framework.h"

namespace rd {

class Time;
class Log;

class Scheduler {
public:
    explicit Scheduler(const Time& time) : time_(time) {}
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    using Id = std::uint64_t;

    /// Takes ownership of `r` for `owner` and runs it up to its first wait. Returns 0 when the
    /// routine finished without waiting.
    Id start(Component* owner, Routine r, std::string name = {});
    void stop(Id id);
    void stopNamed(const Component* owner, std::string_view name);
    void stopRoutines(const Component* owner);
    /// Every routine and delayed call of `owner`.
    void stopOwner(const Component* owner);
    bool isRunning(Id id) const;
    std::size_t routineCount(const Component* owner = nullptr) const;

    void addCall(Component* owner, std::string method, float delay, float interval);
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
    struct Entry {
        Routine::Handle handle;
        Component* owner = nullptr;
        Id id = 0;
        std::string name;
        bool dead = false;
        bool stopRequested = false;  // stopped while its body runs: destroyed once it suspends
    };
    struct Call {
        Component* owner = nullptr;
        std::string method;
        std::int64_t dueNs = 0;
        std::int64_t intervalNs = -1;  // -1: once
        std::int64_t frame = 0;        // frame in which it was scheduled (or last ran)
        bool dead = false;
    };

    void resume(Entry& e);
    bool ready(const Entry& e) const;
    void sweep();

    const Time& time_;
    std::vector<Entry> entries_;
    std::vector<Call> calls_;
    Id nextId_ = 1;
    std::uint64_t waitSeq_ = 0;
    // Routines whose bodies are running now, innermost last: one may start another, and the
    // inner one may stop the outer.
    std::vector<Id> running_;
    int walking_ = 0;
};

}  // namespace rd
