// Timed calls and routines: game time, cancelling by name, catch-up order, ending with their owner.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/SceneFixture.h"

namespace {

using vq::Component;
using vq::Routine;

// Target for the calls made by name: each action logs its own name, so a test can compare both the
// number of calls and their order.
class Clock : public Component {
    VQ_COMPONENT(Clock)
    VQ_ACTIONS()
public:
    std::vector<std::string> calls;
    std::vector<double> tickTimes;
    void Tick() {
        calls.push_back("Tick");
        // Game time as the call sees it, which is the time of the frame it runs in and can be a
        // little past the time it was due.
        tickTimes.push_back(world().time().Now());
    }
    void Tock() { calls.push_back("Tock"); }
    void SelfCancel() {
        calls.push_back("SelfCancel");
        // Cancels from inside the running call, while the repeating entry that made it is still
        // being handled.
        CancelCalls("SelfCancel");
    }
};

// Maps the names given to CallLater, CallRepeating and CancelCalls to methods. The table is
// static, so it is built once and shared by all Clocks.
const vq::ActionTable& Clock::ActionList() {
    static const auto table = vq::ActionTable::For<Clock>(
        {{"Tick", &Clock::Tick}, {"Tock", &Clock::Tock}, {"SelfCancel", &Clock::SelfCancel}});
    return table;
}

// Counts the coroutine frames that were destroyed, to see that routines do not leak or linger.
struct FrameGuard {
    int* destroyed;
    // A guard that is a local of a coroutine is destroyed with its frame, whether the routine
    // returns, throws or is dropped while suspended. The counter must therefore outlive the frame.
    ~FrameGuard() { ++*destroyed; }
};

// Holds one routine for each kind of wait. They write to steps as they pass each point, so the
// last entry tells a test where a routine is suspended.
class Runner : public Component {
    VQ_COMPONENT(Runner)
public:
    std::vector<std::string> steps;
    int framesDestroyed = 0;
    bool gate = false;

    Routine Waits() {
        FrameGuard guard{&framesDestroyed};
        steps.push_back("begin");
        co_await vq::WaitSeconds(1.0);
        steps.push_back("after 1s");
        co_await vq::NextFrame();
        steps.push_back("next frame");
        // The condition reads gate through this, so it may be tested only while the component is
        // alive; the routine ending with its owner ensures that.
        co_await vq::WaitUntil([this] { return gate; });
        steps.push_back("gate");
        // Child runs at once up to its own first wait, and this routine goes on only after Child
        // has ended.
        co_await Child();
        steps.push_back("after child");
    }
    Routine Child() {
        steps.push_back("child");
        co_await vq::NextFrame();
        steps.push_back("child done");
    }
    // Where Forever() reports, so that a test can watch it after the component is gone.
    int* destroyedCounter = &framesDestroyed;
    std::vector<std::string>* journal = &steps;

    // Has no end of its own: it stops when it is stopped by id or its owner is destroyed. It
    // writes through the two pointers, so a test can aim them at locals that outlive the
    // component.
    Routine Forever() {
        FrameGuard guard{destroyedCounter};
        for (;;) {
            journal->push_back("loop");
            co_await vq::WaitSeconds(0.5);
        }
    }
    Routine EndOfFrameThenFrame() {
        co_await vq::EndOfFrame();
        steps.push_back("eof");
    }
    Routine Unscaled() {
        co_await vq::WaitSecondsUnscaled(0.5);
        steps.push_back("unscaled");
    }

    // Value routines: the child hands back what it found, or a default when it failed or was stopped.
    vq::ValueRoutine<int> Count(int upTo, bool fail) {
        FrameGuard guard{&framesDestroyed};
        co_await vq::NextFrame();
        // Throws after the wait, so the failure happens in a resumed frame and not inside the
        // caller's first call. No value is returned then, and the awaiting routine gets int's
        // default, 0.
        if (fail) throw std::runtime_error("count failed");
        co_return upTo;
    }
    Routine Sum() {
        const int a = co_await Count(3, false);
        steps.push_back("a=" + std::to_string(a));
        const int b = co_await Count(4, true);
        steps.push_back("b=" + std::to_string(b));
    }
    Routine Thrower() {
        co_await vq::NextFrame();
        throw std::runtime_error("broke");
    }

protected:
    void OnLateFrame() override {
        // Marks the late pass by replacing the armed entry, but only while that entry is last. Had
        // an end-of-frame routine run first, "eof" would be last and "eof-armed" would stay in the
        // list.
        if (!steps.empty() && steps.back() == "eof-armed") steps.back() = "late";
    }
};

// Reports its calls and its routine's end, under its name, to a journal outside it.
class Caller : public Component {
    VQ_COMPONENT(Caller)
    VQ_ACTIONS()
public:
    std::string name;
    std::vector<std::string>* journal = nullptr;
    void Note() { journal->push_back(name + " call"); }
    // Together with Note this gives each Caller one pending call and one waiting routine, so a
    // test can see which of the two was removed.
    Routine Later() {
        co_await vq::WaitSeconds(0.5);
        journal->push_back(name + " routine");
    }
};

const vq::ActionTable& Caller::ActionList() {
    static const auto table = vq::ActionTable::For<Caller>({{"Note", &Caller::Note}});
    return table;
}

class TimedWork : public vqtest::SceneFixture {};

TEST_F(TimedWork, CallsAndRoutinesBelongToTheirOwnComponentOnly) {
    std::vector<std::string> heard;
    // Each Caller gets a call due at 0.3 s and a routine due at 0.5 s, all reporting to the same
    // list.
    const auto make = [&](const std::string& name) -> Caller& {
        auto& c = world().CreateObject(name).AddComponent<Caller>();
        c.name = name;
        c.journal = &heard;
        c.CallLater("Note", 0.3f);
        c.StartRoutine(c.Later());
        return c;
    };
    Caller& a = make("a");
    Caller& b = make("b");
    make("c");
    // Takes away b's call but must leave its routine, while destroying a takes away both.
    b.CancelCalls("Note");
    world().DestroyImmediate(a.gameObject());
    // A new component may take the slot of the one destroyed: it has nothing pending of its own.
    auto& d = world().CreateObject("d").AddComponent<Caller>();
    EXPECT_FALSE(d.IsAnyCallPending());
    EXPECT_FALSE(b.IsAnyCallPending());
    RunFor(1.0);
    // Sorted because this test is about who reports, not when: c's call at 0.3 s really comes
    // before the routines at 0.5 s.
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{"b routine", "c call", "c routine"}));
}

TEST_F(TimedWork, CancelRemovesEveryPendingCallOfThatNameOnly) {
    auto& c = world().CreateObject("C").AddComponent<Clock>();
    c.CallLater("Tick", 0.5f);
    c.CallLater("Tick", 1.0f);
    c.CallRepeating("Tick", 0.2f, 0.2f);
    c.CallLater("Tock", 0.5f);
    EXPECT_TRUE(c.IsCallPending("Tick"));
    // Must remove all three Tick entries, the two single ones and the repeating one, and leave
    // Tock.
    c.CancelCalls("Tick");
    EXPECT_FALSE(c.IsCallPending("Tick"));
    EXPECT_TRUE(c.IsCallPending("Tock"));
    c.CancelCalls("Tick");  // cancelling again, or with nothing pending, does nothing
    RunFor(2.0);
    EXPECT_EQ(c.calls, (std::vector<std::string>{"Tock"}));
    // Tock has run by now, and a single call is no longer pending once it has been made.
    EXPECT_FALSE(c.IsAnyCallPending());
}

TEST_F(TimedWork, RepeatingCallKeepsItsPeriodOverLongRuns) {
    auto& c = world().CreateObject("C").AddComponent<Clock>();
    // The first frame does not advance game time, so running it beforehand makes the calls below
    // count from 0.
    Frame();
    c.CallRepeating("Tick", 1.0f, 1.0f);
    RunFor(120.0);
    // 120 s at 60 frames per second: a tick at 1, 2, ..., 120 s, each in the first frame at or after it.
    ASSERT_EQ(c.tickTimes.size(), 120u);
    // Tick i is due at i + 1 seconds, and the window reaches from there to two frames later; for i
    // = 0 that is 1.0 to about 1.033 s. The window does not widen with i, so lateness that added
    // up from one tick to the next would leave it.
    for (size_t i = 0; i < c.tickTimes.size(); ++i)
        EXPECT_NEAR(c.tickTimes[i], static_cast<double>(i + 1) + 1.0 / 60.0, 1.0 / 60.0 + 1e-4);
}

TEST_F(TimedWork, LongFramesCatchUpInTimeOrder) {
    auto& c = world().CreateObject("C").AddComponent<Clock>();
    Frame();
    c.CallRepeating("Tick", 0.1f, 0.1f);
    c.CallLater("Tock", 0.25f);
    // One frame covers the due times 0.1, 0.2, 0.25 and 0.3, so Tock has to run between the second
    // and third Tick rather than after all of them.
    world().RunFrame(0.3f);
    EXPECT_EQ(c.calls, (std::vector<std::string>{"Tick", "Tick", "Tock", "Tick"}));
}

TEST_F(TimedWork, ACallCancellingItselfRunsOnceAndZeroDelaysWaitForTheNextFrame) {
    auto& c = world().CreateObject("C").AddComponent<Clock>();
    c.CallRepeating("SelfCancel", 0.0f, 0.0f);  // no period: once a frame until cancelled
    // The first of these frames makes the call, which cancels itself; the others must not bring it
    // back.
    Frames(5);
    EXPECT_EQ(c.calls, (std::vector<std::string>{"SelfCancel"}));
}

TEST_F(TimedWork, TimedCallsEndWithTheirComponent) {
    auto& obj = world().CreateObject("C");
    auto& c = obj.AddComponent<Clock>();
    c.CallLater("Tick", 0.1f);
    // Takes effect at the end of the next frame, before the call is due at 0.1 s. After that c is
    // a dangling reference, so the check below goes through the world.
    world().Destroy(obj);
    Frame();
    RunFor(1.0);
    EXPECT_EQ(world().FindIncludingHidden("C"), nullptr);
}

TEST_F(TimedWork, RoutineWaitsInOrder) {
    auto& r = world().CreateObject("R").AddComponent<Runner>();
    r.StartRoutine(r.Waits());
    EXPECT_EQ(r.steps, (std::vector<std::string>{"begin"})) << "a routine runs at once to its first wait";
    RunFor(0.9);
    EXPECT_EQ(r.steps.size(), 1u);
    while (r.steps.size() == 1) Frame();
    EXPECT_EQ(r.steps.back(), "after 1s");
    EXPECT_GE(world().time().Now(), 1.0 - 1e-6);
    EXPECT_LT(world().time().Now(), 1.0 + FrameTime());
    Frame();
    EXPECT_EQ(r.steps.back(), "next frame");
    Frames(3);
    EXPECT_EQ(r.steps.back(), "next frame");
    // Opening the gate records "gate" and starts Child in the same frame, so the last step seen is
    // already "child".
    r.gate = true;
    Frame();
    EXPECT_EQ(r.steps.back(), "child");
    Frame();
    EXPECT_EQ(r.steps.back(), "child done");
    Frame();
    EXPECT_EQ(r.steps.back(), "after child");
    // Only Waits holds a guard; Child has none and adds nothing to the count.
    EXPECT_EQ(r.framesDestroyed, 1);
    EXPECT_EQ(world().RoutineCount(), 0u);
}

TEST_F(TimedWork, ValueRoutinesHandBackTheirValueAndRoutinesEndDoneOrFailed) {
    auto& r = world().CreateObject("R").AddComponent<Runner>();
    const vq::RoutineId sum = r.StartRoutine(r.Sum());
    EXPECT_EQ(world().RoutineStatus(sum), vq::RoutineState::Running);
    Frames(6);
    EXPECT_EQ(r.steps, (std::vector<std::string>{"a=3", "b=0"}))
        << "a child that threw hands back a default value and its parent goes on";
    // Sum has no guard, so the two come from Count: one that returned and one that threw.
    EXPECT_EQ(r.framesDestroyed, 2) << "both children's frames are freed";
    EXPECT_TRUE(logged().Mentions("ended with an exception", vq::LogLevel::Error));
    EXPECT_EQ(world().RoutineCount(), 0u);

    const vq::RoutineId thrower = r.StartRoutine(r.Thrower());
    EXPECT_EQ(world().RoutineStatus(thrower), vq::RoutineState::Running);
    Frame();
    EXPECT_EQ(world().RoutineStatus(thrower), vq::RoutineState::Failed);
    // The outcome of a finished routine can still be asked for after another has run, and a null
    // id counts as Done.
    EXPECT_EQ(world().RoutineStatus(sum), vq::RoutineState::Done);
    EXPECT_FALSE(r.IsRoutineRunning(thrower));
    EXPECT_EQ(world().RoutineStatus(vq::RoutineId{}), vq::RoutineState::Done);
}

TEST_F(TimedWork, RoutinesFollowTheTimeScaleUnlessUnscaled) {
    auto& r = world().CreateObject("R").AddComponent<Runner>();
    r.StartRoutine(r.Forever());
    r.StartRoutine(r.Unscaled());
    world().SetTimeScale(0.0f);
    RunFor(2.0);
    // Forever logs "loop" at its start and then waits on scaled time, which stands still, while
    // the unscaled wait of 0.5 s runs out.
    EXPECT_EQ(r.steps, (std::vector<std::string>{"loop", "unscaled"}));
    world().SetTimeScale(1.0f);
    // Enough for one scaled wait of 0.5 s but not for two, hence exactly two loops in all.
    RunFor(0.55);
    EXPECT_EQ(std::count(r.steps.begin(), r.steps.end(), "loop"), 2);
}

TEST_F(TimedWork, RoutinesEndWithTheirObjectWithoutResuming) {
    // The counter and the journal live in the test, because r and its own members are gone once
    // the object is destroyed.
    int destroyed = 0;
    std::vector<std::string> seen;
    auto& obj = world().CreateObject("R");
    auto& r = obj.AddComponent<Runner>();
    r.destroyedCounter = &destroyed;
    r.journal = &seen;
    const auto id = r.StartRoutine(r.Forever());
    Frame();
    EXPECT_TRUE(world().IsRoutineRunning(id));
    world().Destroy(obj);
    EXPECT_TRUE(world().IsRoutineRunning(id)) << "a normal destroy waits for the end of the frame";
    Frame();
    EXPECT_FALSE(world().IsRoutineRunning(id));
    EXPECT_EQ(destroyed, 1) << "the coroutine frame is freed with its owner";
    RunFor(2.0);
    EXPECT_EQ(seen, (std::vector<std::string>{"loop"}));
}

TEST_F(TimedWork, StoppedRoutineNeverResumesAndEndOfFrameComesAfterLateFrame) {
    auto& r = world().CreateObject("R").AddComponent<Runner>();
    const auto id = r.StartRoutine(r.Forever());
    r.StopRoutine(id);
    EXPECT_FALSE(r.IsRoutineRunning(id));
    // Stopping frees the frame at once, without waiting for the next frame.
    EXPECT_EQ(r.framesDestroyed, 1);
    r.steps.clear();
    r.steps.push_back("eof-armed");
    r.StartRoutine(r.EndOfFrameThenFrame());
    Frame();
    EXPECT_EQ(r.steps, (std::vector<std::string>{"late", "eof"}));
    // Long enough for four of Forever's 0.5 s waits, so a stopped routine that still resumed would
    // add steps.
    RunFor(2.0);
    EXPECT_EQ(r.steps.size(), 2u);
}

}  // namespace
