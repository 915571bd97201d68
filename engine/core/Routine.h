#pragma once
// Routines: C++20 coroutines owned by a component. A routine runs at once up to its first wait and
// then goes on where the wait says:
//   co_await WaitSeconds(2);          // game time: follows the time scale, stands still at scale 0
//   co_await WaitSecondsUnscaled(2);  // wall time of the game loop, ignores the time scale
//   co_await NextFrame();             // the next frame's routine phase
//   co_await EndOfFrame();            // after rendering and the GUI of this frame
//   co_await WaitUntil(predicate);    // checked once a frame in the routine phase
//   co_await std::move(otherRoutine); // runs another routine to its end
// A routine ends with its owner: destroying the component or its object destroys the coroutine
// frame without resuming it, so locals must not rely on running their last lines.
//
// Write routines as member functions (they capture `this`), never as capturing lambdas: the lambda
// object would die before the routine does.

#include <coroutine>
#include <cstdint>
#include <functional>

namespace vq {

enum class WaitKind : uint8_t { None, NextFrame, Seconds, SecondsUnscaled, EndOfFrame, Until, Routine };

struct RoutineId {
    uint64_t value = 0;  // 0: none; ids are never reused
    bool IsNull() const { return value == 0; }
    friend bool operator==(RoutineId, RoutineId) = default;
};

class Routine {
public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double until = 0;           // for Seconds / SecondsUnscaled: the time to resume at
        uint64_t frame = 0;         // for NextFrame: the frame the wait began in
        std::function<bool()> predicate;
        std::coroutine_handle<promise_type> child;  // for Routine waits, until the scheduler adopts it
        uint64_t waitingOn = 0;                     // for Routine waits: the child's routine id
        bool failed = false;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { failed = true; }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = o.handle_;
            o.handle_ = {};
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    Handle Release() {
        Handle h = handle_;
        handle_ = {};
        return h;
    }

    // Awaiting a routine runs it as a child and resumes the parent when it ends.
    bool await_ready() const noexcept { return !handle_; }
    void await_suspend(Handle parent) noexcept {
        parent.promise().wait = WaitKind::Routine;
        parent.promise().child = Release();
    }
    void await_resume() const noexcept {}

private:
    Handle handle_;
};

// The world's clocks, for the awaitables; set by the world that runs the routine.
struct RoutineClock {
    double time = 0;
    double unscaledTime = 0;
    uint64_t frame = 0;
};
const RoutineClock& CurrentRoutineClock();

struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = WaitKind::Seconds;
        h.promise().until = CurrentRoutineClock().time + seconds;
    }
    void await_resume() const noexcept {}
};

struct WaitSecondsUnscaled {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = WaitKind::SecondsUnscaled;
        h.promise().until = CurrentRoutineClock().unscaledTime + seconds;
    }
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept {
        h.promise().wait = WaitKind::NextFrame;
        h.promise().frame = CurrentRoutineClock().frame;
    }
    void await_resume() const noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = WaitKind::EndOfFrame; }
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> predicate;
    bool await_ready() const { return predicate(); }
    void await_suspend(Routine::Handle h) {
        h.promise().wait = WaitKind::Until;
        h.promise().predicate = std::move(predicate);
    }
    void await_resume() const noexcept {}
};

}  // namespace vq
