/*
 * Runs coroutine routines and delayed method calls on behalf of components, frame by frame.
 * Starting a routine runs its body at once up to its first wait, and beginWait files a small Due
 * record in the heap or list for that kind of wait. runTimed and runEndOfFrame later gather the
 * records that are ready, sort them by start order and resume their routines. Routines and calls
 * live in reusable slots linked per owner, so stopping one only frees its slot: the record stays
 * queued and is recognised as dead by its sequence number. Code run from a walk may start or stop
 * others, so slots are looked up afresh after it.
 */
#include "engine/core/scheduler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "platform/time.h"

namespace rd {

namespace {
std::int64_t toNs(float seconds) { return Time::toNs(seconds); }

// An Id holds the start order above the low 24 bits and the slot in them: order 5 in slot 3 gives
// 5 * 16777216 + 3 = 83886083. A reused slot gets a new order, so an old Id no longer matches it.
constexpr int kSlotBits = 24;
constexpr std::uint64_t kSlotMask = (std::uint64_t{1} << kSlotBits) - 1;
constexpr std::size_t kMinStaleForRebuild = 64;

#if defined(__SANITIZE_ADDRESS__)
// Clang reports the sanitizer through __has_feature, tested in a nested #if because a preprocessor
// without it could not parse the call on the same line.
#define RD_FRAME_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RD_FRAME_POOL 0
#endif
#endif
#ifndef RD_FRAME_POOL
#define RD_FRAME_POOL 1
#endif

// Frames of finished routines, kept by size class for the next routine of that size: once warmed
// up, starting a routine allocates nothing. One pool per thread, as a routine never leaves the
// thread that runs its engine. The blocks stay for the life of the thread. Under AddressSanitizer
// every frame goes to the heap instead, so a frame used after it ended is still caught.
class FramePool {
public:
    void* get(std::size_t size) {
        const std::size_t c = sizeClass(size);
        if (c >= kClasses) return ::operator new(size);
        if (Block* b = free_[c]) {
            free_[c] = b->next;
            return b;
        }
        // Allocates the whole class size, not just `size`, so the block fits any later frame of
        // its class.
        return ::operator new(c * kGrain);
    }
    void put(void* p, std::size_t size) noexcept {
        const std::size_t c = sizeClass(size);
        if (c >= kClasses) {
            ::operator delete(p);
            return;
        }
        // The link is written into the dead frame's own memory, so the free list needs no storage
        // beyond its heads.
        Block* b = static_cast<Block*>(p);
        b->next = free_[c];
        free_[c] = b;
    }

private:
    struct Block {
        Block* next;
    };
    static constexpr std::size_t kGrain = 64;
    static constexpr std::size_t kClasses = 33;  // frames up to 2 KiB are pooled
    // Rounds up to 64-byte steps: 65 bytes is class 2 (128 bytes), 2048 is class 32 and still
    // pooled, 2049 is class 33 and goes to the heap.
    static std::size_t sizeClass(std::size_t size) { return (size + kGrain - 1) / kGrain; }
    Block* free_[kClasses] = {};
};

#if RD_FRAME_POOL
thread_local FramePool framePool;
#endif

bool earlier(const auto& a, const auto& b) { return a.order < b.order; }
}  // namespace

void* Routine::promise_type::operator new(std::size_t size) {
#if RD_FRAME_POOL
    return framePool.get(size);
#else
    return ::operator new(size);
#endif
}

// The size must be the one the frame was allocated with, since it alone decides which free list,
// or the heap, takes the block back.
void Routine::promise_type::operator delete(void* p, std::size_t size) noexcept {
#if RD_FRAME_POOL
    framePool.put(p, size);
#else
    (void)size;
    ::operator delete(p);
#endif
}

// Needs the promise's scheduler and slot, which start() fills in before it first resumes the body.
void beginWait(Routine::promise_type& p, WaitKind kind, float seconds) {
    p.scheduler->beginWait(p, kind, seconds);
}

// Destroys the remaining frames in start order; slot order would not do, as slots are reused.
// Frames are destroyed directly, without unlinking them from their owners.
Scheduler::~Scheduler() {
    std::vector<std::uint32_t> live;
    for (std::uint32_t s = 0; s < entries_.size(); ++s)
        if (entries_[s].id != 0) live.push_back(s);
    std::sort(live.begin(), live.end(),
              [&](std::uint32_t a, std::uint32_t b) { return entries_[a].order < entries_[b].order; });
    for (std::uint32_t s : live) entries_[s].handle.destroy();
}

// --- names --------------------------------------------------------------------------------------

std::uint32_t Scheduler::intern(std::string_view name) {
    // Ids are indexes into names_, which points at the map's keys rather than copying them. Names
    // are never dropped here, so an id stays valid.
    if (name.empty()) return kNoName;
    if (auto it = nameIds_.find(name); it != nameIds_.end()) return it->second;
    const auto id = static_cast<std::uint32_t>(names_.size());
    auto [it, added] = nameIds_.emplace(std::string(name), id);
    names_.push_back(&it->first);
    return id;
}

// Unlike intern, adds nothing. kNone means no routine or call has ever used the name, so callers
// can return without walking a list.
std::uint32_t Scheduler::findName(std::string_view name) const {
    if (name.empty()) return kNoName;
    auto it = nameIds_.find(name);
    return it == nameIds_.end() ? kNone : it->second;
}

// --- heaps --------------------------------------------------------------------------------------

namespace {
// std heap functions keep the largest first: "later" puts the earliest due (then the earliest
// started) on top.
bool later(const auto& a, const auto& b) { return a.due != b.due ? a.due > b.due : a.order > b.order; }
}  // namespace

void Scheduler::push(std::vector<Due>& heap, Due d) {
    heap.push_back(d);
    std::push_heap(heap.begin(), heap.end(), later<Due, Due>);
}

// A record counts only while its routine is suspended in the very wait that made it. The sequence
// number rules out a later wait of the same routine and another routine now in the slot.
bool Scheduler::waiting(const Due& d, WaitKind kind) const {
    if (d.slot >= entries_.size()) return false;
    const Entry& e = entries_[d.slot];
    if (e.id == 0 || e.running) return false;
    const Routine::promise_type& p = e.handle.promise();
    return p.wait == kind && p.waitSeq == d.seq;
}

bool Scheduler::callLive(const Due& d) const {
    return d.slot < calls_.size() && calls_[d.slot].order == d.seq;
}

// Moves due waits into scratch_ and discards dead records on the way. Waits begun this frame are
// set aside in keep_ until the loop ends, because pushing them back at once would pop them again
// without end. A zero-second wait begun in frame 10 thus resumes in frame 11 at the earliest.
void Scheduler::collectDue(std::vector<Due>& heap, std::int64_t now, WaitKind kind) {
    const std::int64_t frame = time_.frameCount();
    keep_.clear();
    while (!heap.empty() && heap.front().due <= now) {
        std::pop_heap(heap.begin(), heap.end(), later<Due, Due>);
        const Due d = heap.back();
        heap.pop_back();
        if (!waiting(d, kind)) {
            if (stale_ > 0) --stale_;
            continue;
        }
        // Never in the frame the wait began.
        if (entries_[d.slot].handle.promise().startedFrame < frame) scratch_.push_back(d);
        else keep_.push_back(d);
    }
    for (const Due& d : keep_) push(heap, d);
}

// Rebuilds once there are at least 64 dead records and they make up half of the total: 64 of 200
// is left alone, 64 of 128 triggers it. As each pass is paid for by the many records it drops,
// stopping stays cheap on average.
void Scheduler::noteStale() {
    ++stale_;
    const std::size_t records = gameWaits_.size() + realWaits_.size() + callHeap_.size();
    if (stale_ < kMinStaleForRebuild || stale_ * 2 < records) return;
    // Records left behind by stops outnumber the live ones: drop them in one pass.
    auto rebuild = [&](std::vector<Due>& heap, auto live) {
        std::erase_if(heap, [&](const Due& d) { return !live(d); });
        // Erasing from the middle breaks the heap order, so it has to be restored before the next
        // push or pop.
        std::make_heap(heap.begin(), heap.end(), later<Due, Due>);
    };
    rebuild(gameWaits_, [&](const Due& d) { return waiting(d, WaitKind::GameTime); });
    rebuild(realWaits_, [&](const Due& d) { return waiting(d, WaitKind::RealTime); });
    rebuild(callHeap_, [&](const Due& d) { return callLive(d); });
    stale_ = 0;
}

// --- routines -----------------------------------------------------------------------------------

void Scheduler::beginWait(Routine::promise_type& p, WaitKind kind, float seconds) {
    p.wait = kind;
    p.startedFrame = time_.frameCount();
    switch (kind) {
        case WaitKind::GameTime: p.until = time_.gameNs() + toNs(seconds); break;
        case WaitKind::RealTime: p.until = time_.realNs() + toNs(seconds); break;
        default: p.until = 0; break;
    }
    p.waitSeq = ++waitSeq_;  // the end-of-frame walk skips waits begun during it
    const Due d{p.until, entries_[p.slot].order, p.waitSeq, p.slot};
    switch (kind) {
        case WaitKind::GameTime: push(gameWaits_, d); break;
        case WaitKind::RealTime: push(realWaits_, d); break;
        case WaitKind::NextFrame: nextFrame_.push_back(d); break;
        case WaitKind::EndOfFrame: endOfFrame_.push_back(d); break;
        case WaitKind::None: break;
    }
}

Scheduler::Id Scheduler::start(Component* owner, Routine r, std::string_view name) {
    Routine::Handle h = r.release();
    if (!h) return 0;
    std::uint32_t slot = freeEntry_;
    if (slot != kNone) {
        // Free slots are chained through nextOfOwner; resetting the entry below clears that link
        // before the slot joins an owner's list.
        freeEntry_ = entries_[slot].nextOfOwner;
    } else {
        if (entries_.size() > kSlotMask) std::abort();  // 16 million routines at once: a runaway
        slot = static_cast<std::uint32_t>(entries_.size());
        entries_.emplace_back();
    }
    const std::uint64_t order = nextOrder_++;
    const Id id = (order << kSlotBits) | slot;
    Entry& e = entries_[slot];
    e = Entry{};
    e.handle = h;
    e.owner = owner;
    e.id = id;
    e.order = order;
    e.name = intern(name);
    if (owner) {
        e.prevOfOwner = owner->routineTail_;
        if (owner->routineTail_ != kNone) entries_[owner->routineTail_].nextOfOwner = slot;
        else owner->routineHead_ = slot;
        owner->routineTail_ = slot;
    }
    ++liveRoutines_;
    h.promise().scheduler = this;
    h.promise().slot = slot;
    resume(slot);
    // The body may already have finished or stopped itself, and the slot may even hold another
    // routine by now. Comparing ids covers both, and 0 tells the caller nothing is left to stop.
    return entries_[slot].id == id ? id : 0;
}

void Scheduler::resume(std::uint32_t slot) {
    // entries_ may grow while the body runs (routines started from inside): no references kept.
    Routine::Handle h = entries_[slot].handle;
    // While set, stop() only leaves a request and waiting() rejects the slot, so the frame can be
    // neither destroyed nor resumed beneath its own body.
    entries_[slot].running = true;
    // Cleared so that a routine which runs to its end is not counted by destroyEntry as leaving a
    // timed record behind.
    h.promise().wait = WaitKind::None;
    h.resume();
    // A running slot is never freed, so it is still this routine's.
    entries_[slot].running = false;
    if (h.done() || entries_[slot].stopRequested) destroyEntry(slot);
}

void Scheduler::destroyEntry(std::uint32_t slot) {
    Entry& e = entries_[slot];
    const Routine::Handle h = e.handle;
    // Read now because the promise dies with the frame.
    const WaitKind wait = h.promise().wait;
    if (Component* owner = e.owner) {
        if (e.prevOfOwner != kNone) entries_[e.prevOfOwner].nextOfOwner = e.nextOfOwner;
        else owner->routineHead_ = e.nextOfOwner;
        if (e.nextOfOwner != kNone) entries_[e.nextOfOwner].prevOfOwner = e.prevOfOwner;
        else owner->routineTail_ = e.prevOfOwner;
    }
    e = Entry{};
    e.nextOfOwner = freeEntry_;
    freeEntry_ = slot;
    --liveRoutines_;
    // Destroyed last: the frame's locals may call back in, and find everything in order.
    h.destroy();
    // Only the timed heaps can hold dead records for long; the next-frame and end-of-frame lists
    // are sifted in full on each walk. A routine stopped while running counts too if it reached a
    // new timed wait first.
    if (wait == WaitKind::GameTime || wait == WaitKind::RealTime) noteStale();
}

// An outdated id is ignored. A routine that is running goes on to its next suspension or its end,
// and isRunning stays true until then.
void Scheduler::stop(Id id) {
    const auto slot = static_cast<std::uint32_t>(id & kSlotMask);
    if (id == 0 || slot >= entries_.size() || entries_[slot].id != id) return;
    if (entries_[slot].running) entries_[slot].stopRequested = true;  // its frame is live on the stack
    else destroyEntry(slot);
}

void Scheduler::stopNamed(const Component* owner, std::string_view name) {
    if (!owner) return;
    const std::uint32_t n = findName(name);
    if (n == kNone) return;
    for (std::uint32_t s = owner->routineHead_; s != kNone;) {
        const Entry& e = entries_[s];
        const std::uint32_t next = e.nextOfOwner;
        const Id nextId = next != kNone ? entries_[next].id : 0;
        // Entries already asked to stop stay linked while they run, so they must be skipped or a
        // restart from the head could meet them forever.
        if (e.name != n || e.stopRequested) {
            s = next;
            continue;
        }
        stop(e.id);
        // Should ending that frame have ended the next one too, start over.
        s = (next == kNone || entries_[next].id == nextId) ? next : owner->routineHead_;
    }
}

void Scheduler::stopRoutines(const Component* owner) {
    if (!owner) return;
    for (std::uint32_t s = owner->routineHead_; s != kNone;) {
        const Entry& e = entries_[s];
        const std::uint32_t next = e.nextOfOwner;
        const Id nextId = next != kNone ? entries_[next].id : 0;
        if (e.stopRequested) {
            s = next;
            continue;
        }
        stop(e.id);
        s = (next == kNone || entries_[next].id == nextId) ? next : owner->routineHead_;
    }
}

// Routines go first, so a delayed call added by a dying frame's locals is cancelled as well.
void Scheduler::stopOwner(const Component* owner) {
    stopRoutines(owner);
    cancelCalls(owner);
}

bool Scheduler::isRunning(Id id) const {
    const auto slot = static_cast<std::uint32_t>(id & kSlotMask);
    return id != 0 && slot < entries_.size() && entries_[slot].id == id;
}

// With no owner, gives the total across owners. Routines asked to stop but still running are
// included.
std::size_t Scheduler::routineCount(const Component* owner) const {
    if (!owner) return liveRoutines_;
    std::size_t n = 0;
    for (std::uint32_t s = owner->routineHead_; s != kNone; s = entries_[s].nextOfOwner) ++n;
    return n;
}

// --- delayed calls ------------------------------------------------------------------------------

void Scheduler::addCall(Component* owner, std::string_view method, float delay, float interval) {
    std::uint32_t slot = freeCall_;
    if (slot != kNone) {
        freeCall_ = calls_[slot].nextOfOwner;
    } else {
        slot = static_cast<std::uint32_t>(calls_.size());
        calls_.emplace_back();
    }
    Call& c = calls_[slot];
    c = Call{};
    c.owner = owner;
    c.name = intern(method);
    // Looked up once here; if the class has no such method, runTimed falls back to calling by
    // name.
    c.method = owner->classInfo().method(method);
    c.order = nextOrder_++;
    c.dueNs = time_.gameNs() + toNs(delay);
    // A repeat interval of zero would call every frame forever; keep it to once per frame.
    c.intervalNs = interval >= 0.0f ? toNs(interval) : -1;
    c.frame = time_.frameCount();
    c.prevOfOwner = owner->callTail_;
    if (owner->callTail_ != kNone) calls_[owner->callTail_].nextOfOwner = slot;
    else owner->callHead_ = slot;
    owner->callTail_ = slot;
    ++liveCalls_;
    push(callHeap_, {c.dueNs, c.order, c.order, slot});
}

// Leaves the heap record alone: cancelCalls reports it through noteStale, while runTimed has
// already popped it.
void Scheduler::freeCall(std::uint32_t slot) {
    Call& c = calls_[slot];
    Component* owner = c.owner;
    if (c.prevOfOwner != kNone) calls_[c.prevOfOwner].nextOfOwner = c.nextOfOwner;
    else owner->callHead_ = c.nextOfOwner;
    if (c.nextOfOwner != kNone) calls_[c.nextOfOwner].prevOfOwner = c.prevOfOwner;
    else owner->callTail_ = c.prevOfOwner;
    c = Call{};
    c.nextOfOwner = freeCall_;
    freeCall_ = slot;
    --liveCalls_;
}

void Scheduler::cancelCalls(const Component* owner) {
    if (!owner) return;
    for (std::uint32_t s = owner->callHead_; s != kNone;) {
        // Read first, since freeCall reuses the link for the free list. No component code runs in
        // this loop, so the next slot cannot vanish meanwhile.
        const std::uint32_t next = calls_[s].nextOfOwner;
        freeCall(s);
        noteStale();
        s = next;
    }
}

void Scheduler::cancelCalls(const Component* owner, std::string_view method) {
    if (!owner) return;
    const std::uint32_t n = findName(method);
    if (n == kNone) return;
    for (std::uint32_t s = owner->callHead_; s != kNone;) {
        const std::uint32_t next = calls_[s].nextOfOwner;
        if (calls_[s].name == n) {
            freeCall(s);
            noteStale();
        }
        s = next;
    }
}

// A one-shot call is no longer pending while its own method runs, whereas a repeating one still
// is.
bool Scheduler::isCallPending(const Component* owner, std::string_view method) const {
    if (!owner) return false;
    const std::uint32_t n = findName(method);
    if (n == kNone) return false;
    for (std::uint32_t s = owner->callHead_; s != kNone; s = calls_[s].nextOfOwner)
        if (calls_[s].name == n) return true;
    return false;
}

// --- walks --------------------------------------------------------------------------------------

void Scheduler::runTimed() {
    const std::int64_t now = time_.gameNs();
    const std::int64_t frame = time_.frameCount();

    // Delayed calls that are due, in the order they were made; one made (or run) this frame waits.
    callScratch_.clear();
    keep_.clear();
    while (!callHeap_.empty() && callHeap_.front().due <= now) {
        std::pop_heap(callHeap_.begin(), callHeap_.end(), later<Due, Due>);
        const Due d = callHeap_.back();
        callHeap_.pop_back();
        if (!callLive(d)) {
            if (stale_ > 0) --stale_;
            continue;
        }
        if (calls_[d.slot].frame < frame) callScratch_.push_back(d);
        else keep_.push_back(d);
    }
    for (const Due& d : keep_) push(callHeap_, d);
    // Creation order wins over due time: if call 4 was due at 5 s and call 9 at 3 s and both are
    // ready, call 4 runs first.
    std::sort(callScratch_.begin(), callScratch_.end(), earlier<Due, Due>);
    for (const Due& d : callScratch_) {
        if (!callLive(d)) continue;  // cancelled by a call before it
        Call& c = calls_[d.slot];
        Component* owner = c.owner;
        const MethodInfo* method = c.method;
        const std::uint32_t name = c.name;
        if (c.intervalNs < 0) {
            // Freed before the method runs, so the method can schedule itself again.
            freeCall(d.slot);
        } else {
            // Counts from the previous due time, not from now, so late frames cause no drift: due
            // at 2.0 s with a 0.5 s interval and run at 2.1 s, it is next due at 2.5 s. After a
            // long frame it catches up by one run per frame.
            c.dueNs += std::max<std::int64_t>(c.intervalNs, 1);
            c.frame = frame;
            push(callHeap_, {c.dueNs, c.order, c.order, d.slot});
        }
        // May add or cancel calls: calls_ may reallocate.
        if (method) method->call(*owner, Arg{});
        else owner->call(name == kNoName ? std::string_view{} : std::string_view(*names_[name]));
    }

    // Routines whose wait is over, in the order they were started.
    scratch_.clear();
    collectDue(gameWaits_, now, WaitKind::GameTime);
    collectDue(realWaits_, time_.realNs(), WaitKind::RealTime);
    // Compacts the list in place, keeping waits begun this frame and dropping stopped ones.
    std::size_t kept = 0;
    for (const Due& d : nextFrame_) {
        if (!waiting(d, WaitKind::NextFrame)) continue;
        if (entries_[d.slot].handle.promise().startedFrame < frame) scratch_.push_back(d);
        else nextFrame_[kept++] = d;
    }
    nextFrame_.resize(kept);
    std::sort(scratch_.begin(), scratch_.end(), earlier<Due, Due>);
    for (const Due& d : scratch_) {
        const Entry& e = entries_[d.slot];
        // An earlier routine in this loop may have stopped this one or let its slot be reused. The
        // sequence number alone settles it, as scratch_ mixes three kinds of wait.
        if (e.id == 0 || e.running || e.handle.promise().waitSeq != d.seq) continue;  // stopped
        resume(d.slot);
    }
}

void Scheduler::runEndOfFrame() {
    // Waits begun during this walk go to the fresh list, for the next frame.
    endScratch_.clear();
    // No frame check is made here, so a wait begun earlier in the same frame does end in this
    // walk.
    std::swap(endScratch_, endOfFrame_);
    std::sort(endScratch_.begin(), endScratch_.end(), earlier<Due, Due>);
    for (const Due& d : endScratch_)
        if (waiting(d, WaitKind::EndOfFrame)) resume(d.slot);
    endScratch_.clear();
}

}  // namespace rd
