// Timed routines: work spread over frames, written as C++20 coroutines.
//
//   Routine Wait(float waitTime) {
//       co_await seconds(waitTime);        // scaled game time
//       co_await realSeconds(0.5f);        // real time, unaffected by the time scale
//       co_await nextFrame();              // resume in the next frame
//       co_await endOfFrame();             // resume after this frame's end-of-frame update
//   }
//
// A Routine is a move-only handle to a coroutine that has not started. Hand it to
// Component::startRoutine(), which makes the component its owner and runs it at once up to its
// first wait. From then on the engine's scheduler resumes it between frames; it ends when its
// body returns, when stopped, or when its owner is destroyed (scene unloads included). A wait of
// zero seconds resumes in the next frame, never in the current one.
//
// Waits measure from the moment they begin: seconds(0.3) begun in a frame whose game time is t
// resumes in the first later frame whose game time is at or after t + 0.3 s.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>

namespace rd {

class Component;

/// What a suspended routine waits for.
enum class WaitKind : std::uint8_t {
    None,        // not started yet
    GameTime,    // scaled time reaches `until`
    RealTime,    // real time reaches `until`
    NextFrame,   // any later frame
    EndOfFrame,  // the end-of-frame phase of this frame
};

class [[nodiscard]] Routine {
public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        std::int64_t until = 0;         // ns on the clock named by `wait`
        std::int64_t startedFrame = 0;  // frame in which the wait began
        std::uint64_t waitSeq = 0;      // order in which waits began
        class Scheduler* scheduler = nullptr;
        std::uint32_t slot = 0;         // the scheduler's entry for this routine

        // Frames come from a free list kept per size: a routine started once the game has warmed
        // up allocates nothing.
        static void* operator new(std::size_t size);
        static void operator delete(void* p, std::size_t size) noexcept;

        Routine get_return_object() {
            return Routine{std::coroutine_handle<promise_type>::from_promise(*this)};
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        // Game code does not throw; a routine that does is a bug worth stopping on.
        void unhandled_exception() noexcept { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    explicit operator bool() const { return static_cast<bool>(handle_); }

    /// Gives up ownership; the scheduler takes it.
    Handle release() { return std::exchange(handle_, {}); }

private:
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_{};
};

/// Implemented by the engine: records the wait in the promise using the current clocks.
void beginWait(Routine::promise_type& p, WaitKind kind, float seconds);

struct WaitAwaiter {
    WaitKind kind;
    float secondsToWait;

    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const { beginWait(h.promise(), kind, secondsToWait); }
    void await_resume() const noexcept {}
};

/// Waits `s` seconds of scaled game time.
inline WaitAwaiter seconds(float s) { return {WaitKind::GameTime, s}; }
/// Waits `s` seconds of real time (the time scale does not stretch it).
inline WaitAwaiter realSeconds(float s) { return {WaitKind::RealTime, s}; }
/// Resumes in the next frame.
inline WaitAwaiter nextFrame() { return {WaitKind::NextFrame, 0.0f}; }
/// Resumes at the end of the current frame, after every end-of-frame update.
inline WaitAwaiter endOfFrame() { return {WaitKind::EndOfFrame, 0.0f}; }

}  // namespace rd
