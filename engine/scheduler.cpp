/*
 * Runs coroutine routines and named delayed calls from one frame to the next. start() runs a
 * routine to its first wait, beginWait() stores that wait in the promise, and runTimed() or
 * runEndOfFrame() reads it later to decide whether to resume. The code being run may change both
 * lists, so the walks go by index up to a count taken beforehand, and ended items are marked dead.
 * sweep() erases them once walking_ is back to 0.
 */
#include "engine/scheduler.h"

#include <algorithm>
#include <cmath>

#include "platform/time.h"

namespace rd {

namespace {
std::int64_t toNs(float seconds) { return Time::toNs(seconds); }
}  // namespace

// Finds the scheduler through the promise, so start() has to set that pointer before the body
// first runs.
void beginWait(Routine::promise_type& p, WaitKind kind, float seconds) {
    p.scheduler->beginWait(p, kind, seconds);
}

Scheduler::~Scheduler() {
    // Destroying a suspended routine also destroys the locals in its frame. Ended entries hold an
    // empty handle.
    for (Entry& e : entries_)
        if (e.handle) e.handle.destroy();
}

void Scheduler::beginWait(Routine::promise_type& p, WaitKind kind, float seconds) {
    p.wait = kind;
    p.startedFrame = time_.frameCount();
    switch (kind) {
        // The deadline is absolute: a 0.5 s wait begun at game time 2.0 s is over in the first
        // later frame at or past 2.5 s.
        case WaitKind::GameTime: p.until = time_.gameNs() + toNs(seconds); break;
        case WaitKind::RealTime: p.until = time_.realNs() + toNs(seconds); break;
        default: p.until = 0; break;
    }
    p.waitSeq = ++waitSeq_;  // the end-of-frame walk skips waits begun during it
}

Scheduler::Id Scheduler::start(Component* owner, Routine r, std::string name) {
    Routine::Handle h = r.release();
    if (!h) return 0;
    h.promise().scheduler = this;
    const Id id = nextId_++;
    entries_.push_back({h, owner, id, std::move(name), false});
    resume(entries_.back());  // vector may grow during resume: do not keep references
    // During a walk a finished routine is still listed but dead; outside one it has already been
    // swept. Both cases give 0, which no routine has as its ID because numbering starts at 1.
    for (Entry& e : entries_)
        if (e.id == id) return e.dead ? 0 : id;
    return 0;
}

void Scheduler::resume(Entry& entry) {
    // Copied because the reference may dangle once the body starts or stops other routines.
    const Id id = entry.id;
    Routine::Handle h = entry.handle;
    running_.push_back(id);
    h.resume();
    running_.pop_back();
    // The entry may have moved while the routine ran (routines started from inside it).
    for (Entry& e : entries_) {
        if (e.id != id) continue;
        if (h.done() || e.stopRequested) {
            h.destroy();
            e.handle = {};
            e.dead = true;
        }
        break;
    }
    if (walking_ == 0) sweep();
}

void Scheduler::stop(Id id) {
    for (Entry& e : entries_) {
        if (e.id != id || e.dead) continue;
        if (std::find(running_.begin(), running_.end(), id) != running_.end()) {
            e.stopRequested = true;  // its frame is live on the stack
        } else {
            e.handle.destroy();
            e.handle = {};
            e.dead = true;
        }
    }
    if (walking_ == 0) sweep();
}

void Scheduler::stopNamed(const Component* owner, std::string_view name) {
    // IDs are collected first because stop() may sweep entries_, which would invalidate this
    // loop's iterators.
    std::vector<Id> ids;
    for (const Entry& e : entries_)
        if (!e.dead && e.owner == owner && e.name == name) ids.push_back(e.id);
    for (Id id : ids) stop(id);
}

void Scheduler::stopRoutines(const Component* owner) {
    std::vector<Id> ids;
    for (const Entry& e : entries_)
        if (!e.dead && e.owner == owner) ids.push_back(e.id);
    for (Id id : ids) stop(id);
}

void Scheduler::stopOwner(const Component* owner) {
    stopRoutines(owner);
    cancelCalls(owner);
}

bool Scheduler::isRunning(Id id) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.id == id && !e.dead; });
}

std::size_t Scheduler::routineCount(const Component* owner) const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return !e.dead && (owner == nullptr || e.owner == owner);
    }));
}

// A negative interval means a single call. The frame stamp holds even a zero delay back until a
// later frame.
void Scheduler::addCall(Component* owner, std::string method, float delay, float interval) {
    Call c;
    c.owner = owner;
    c.method = std::move(method);
    c.dueNs = time_.gameNs() + toNs(delay);
    // A repeat interval of zero would call every frame forever; keep it to once per frame.
    c.intervalNs = interval >= 0.0f ? toNs(interval) : -1;
    c.frame = time_.frameCount();
    calls_.push_back(std::move(c));
}

void Scheduler::cancelCalls(const Component* owner) {
    for (Call& c : calls_)
        if (c.owner == owner) c.dead = true;
    if (walking_ == 0) sweep();
}

void Scheduler::cancelCalls(const Component* owner, std::string_view method) {
    for (Call& c : calls_)
        if (c.owner == owner && c.method == method) c.dead = true;
    if (walking_ == 0) sweep();
}

bool Scheduler::isCallPending(const Component* owner, std::string_view method) const {
    return std::any_of(calls_.begin(), calls_.end(), [&](const Call& c) {
        return !c.dead && c.owner == owner && c.method == method;
    });
}

bool Scheduler::ready(const Entry& e) const {
    if (e.dead || !e.handle) return false;
    const auto& p = e.handle.promise();
    if (p.startedFrame >= time_.frameCount()) return false;  // never in the frame the wait began
    switch (p.wait) {
        case WaitKind::GameTime: return time_.gameNs() >= p.until;
        case WaitKind::RealTime: return time_.realNs() >= p.until;
        case WaitKind::NextFrame: return true;
        // End-of-frame waits are left to runEndOfFrame().
        default: return false;
    }
}

void Scheduler::runTimed() {
    ++walking_;
    const std::int64_t now = time_.gameNs();
    const std::int64_t frame = time_.frameCount();
    const std::size_t callCount = calls_.size();
    for (std::size_t i = 0; i < callCount; ++i) {
        if (calls_[i].dead || calls_[i].frame >= frame || now < calls_[i].dueNs) continue;
        Component* owner = calls_[i].owner;
        const std::string method = calls_[i].method;
        // Updated before the call, so the method sees its one-shot as no longer pending and can
        // schedule itself again.
        if (calls_[i].intervalNs < 0) {
            calls_[i].dead = true;
        } else {
            // Steps from the due time, not from now, so repeats do not drift. With a 0.1 s
            // interval, a call due at 1.0 s that runs at 1.35 s is next due at 1.1 s and catches
            // up one call per frame.
            calls_[i].dueNs += std::max<std::int64_t>(calls_[i].intervalNs, 1);
            calls_[i].frame = frame;
        }
        owner->call(method);  // may add or cancel calls: calls_ may reallocate
    }
    // Counted after the calls, so it includes routines they started; ready() still skips those, as
    // their waits began in this frame.
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i)
        if (ready(entries_[i])) resume(entries_[i]);
    --walking_;
    sweep();
}

void Scheduler::runEndOfFrame() {
    ++walking_;
    // If this is 41, a wait begun during the walk gets 42 or more and is left for the next walk.
    const std::uint64_t seqAtStart = waitSeq_;
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
        Entry& e = entries_[i];
        if (e.dead || !e.handle || e.handle.promise().wait != WaitKind::EndOfFrame) continue;
        if (e.handle.promise().waitSeq > seqAtStart) continue;
        resume(entries_[i]);
    }
    --walking_;
    sweep();
}

void Scheduler::sweep() {
    std::erase_if(entries_, [](const Entry& e) { return e.dead; });
    std::erase_if(calls_, [](const Call& c) { return c.dead; });
}

}  // namespace rd
