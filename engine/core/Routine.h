#pragma once
// Routines: C++20 coroutines owned by a component. A routine runs at once up to its first wait and
// then goes on where the wait says:
//   co_await WaitSeconds(2);          // game time: follows the time scale, stands still at scale 0
//   co_await WaitSecondsUnscaled(2);  // wall time of the game loop, ignores the time scale
//   co_await NextFrame();             // the next frame's routine phase
//   co_await EndOfFrame();            // after rendering and the GUI of this frame
//   co_await WaitUntil(predicate);    // checked once a frame in the routine phase
//   co_await std::move(otherRoutine); // runs another routine to its end
//   T v = co_await Fetch();           // a ValueRoutine<T> runs to its end and hands back its T
// A routine is running, done (it reached its end, or was stopped) or failed (its body threw; the
// world logs it and the routine ends there). A ValueRoutine<T> that failed, or was stopped before
// its co_return, hands back a default T: give T a field that says so when callers must know.
// A routine ends with its owner: destroying the component or its object destroys the coroutine
// frame without resuming it, so locals must not rely on running their last lines.
//
// Write routines as member functions (they capture `this`), never as capturing lambdas: the lambda
// object would die before the routine does.

#include <coroutine>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace vq {

enum class WaitKind : uint8_t { None, NextFrame, Seconds, SecondsUnscaled, EndOfFrame, Until, Routine };
enum class RoutineState : uint8_t { Running, Done, Failed };

struct RoutineId {
    uint64_t value = 0;  // 0: none; ids are never reused
    bool IsNull() const { return value == 0; }
    friend bool operator==(RoutineId, RoutineId) = default;
};

// What the world's scheduler reads and writes in every routine's promise.
struct RoutinePromiseBase {
    WaitKind wait = WaitKind::None;
    double until = 0;           // for Seconds / SecondsUnscaled: the time to resume at
    uint64_t frame = 0;         // for NextFrame: the frame the wait began in
    std::function<bool()> predicate;
    // For Routine waits, until the scheduler adopts the child: its frame and its promise.
    std::coroutine_handle<> child;
    RoutinePromiseBase* childPromise = nullptr;
    uint64_t waitingOn = 0;     // for Routine waits: the child's routine id
    RoutineState state = RoutineState::Running;

    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void unhandled_exception() { state = RoutineState::Failed; }
};

namespace routine_detail {
// Owns a coroutine frame until it is handed to the scheduler or awaited.
template <class Promise>
class Owned {
public:
    using Handle = std::coroutine_handle<Promise>;
    Owned() = default;
    explicit Owned(Handle h) : handle_(h) {}
    Owned(Owned&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Owned& operator=(Owned&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() {
        if (handle_) handle_.destroy();
    }
    Handle Release() { return std::exchange(handle_, {}); }

protected:
    // Awaiting runs this routine as a child and resumes the parent when it ends.
    template <class P>
    void Adopt(std::coroutine_handle<P> parent) noexcept {
        parent.promise().wait = WaitKind::Routine;
        parent.promise().childPromise = &handle_.promise();
        parent.promise().child = Release();
    }
    Handle handle_;
};
}  // namespace routine_detail

class Routine : public routine_detail::Owned<struct RoutinePromise> {
public:
    using promise_type = RoutinePromise;
    using Owned::Owned;

    bool await_ready() const noexcept { return !handle_; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> parent) noexcept {
        Adopt(parent);
    }
    void await_resume() const noexcept {}
};

struct RoutinePromise : RoutinePromiseBase {
    Routine get_return_object() { return Routine(std::coroutine_handle<RoutinePromise>::from_promise(*this)); }
    void return_void() {}
};

// A routine that ends with `co_return value;`, for another routine to await.
template <class T>
class ValueRoutine {
public:
    struct promise_type : RoutinePromiseBase {
        T* sink = nullptr;  // the awaiting parent's slot for the value
        ValueRoutine get_return_object() {
            return ValueRoutine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        void return_value(T value) {
            if (sink) *sink = std::move(value);
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    explicit ValueRoutine(Handle h) : owned_(h) {}

    // Awaited only: run by the scheduler as a child, its value lands in the parent's frame (this
    // awaiter lives there until the parent resumes).
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> parent) noexcept {
        Handle h = owned_.Release();
        h.promise().sink = &value_;
        parent.promise().wait = WaitKind::Routine;
        parent.promise().childPromise = &h.promise();
        parent.promise().child = h;
    }
    T await_resume() { return std::move(value_); }

private:
    routine_detail::Owned<promise_type> owned_;
    T value_{};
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
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const noexcept {
        h.promise().wait = WaitKind::Seconds;
        h.promise().until = CurrentRoutineClock().time + seconds;
    }
    void await_resume() const noexcept {}
};

struct WaitSecondsUnscaled {
    double seconds;
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const noexcept {
        h.promise().wait = WaitKind::SecondsUnscaled;
        h.promise().until = CurrentRoutineClock().unscaledTime + seconds;
    }
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const noexcept {
        h.promise().wait = WaitKind::NextFrame;
        h.promise().frame = CurrentRoutineClock().frame;
    }
    void await_resume() const noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const noexcept {
        h.promise().wait = WaitKind::EndOfFrame;
    }
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> predicate;
    bool await_ready() const { return predicate(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        h.promise().wait = WaitKind::Until;
        h.promise().predicate = std::move(predicate);
    }
    void await_resume() const noexcept {}
};

}  // namespace vq
