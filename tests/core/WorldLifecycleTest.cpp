// The frame order, creation and start rules, time scale, and the shown/enabled gates.

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/SceneFixture.h"

namespace {

using vq::Component;

// Writes every hook it receives into a shared journal as "name:hook".
class Recorder : public Component {
    VQ_COMPONENT(Recorder)
    VQ_ACTIONS()
public:
    Recorder(std::vector<std::string>& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
    void Tick() { Note("tick"); }
    bool recordFrames = true;

protected:
    void OnCreate() override { Note("create"); }
    void OnEnable() override { Note("enable"); }
    void OnDisable() override { Note("disable"); }
    void OnStart() override { Note("start"); }
    void OnPhysicsStep() override {
        if (recordFrames) Note("physics");
    }
    void OnFrame() override {
        if (recordFrames) Note("frame");
    }
    void OnLateFrame() override {
        if (recordFrames) Note("late");
    }
    void OnDestroy() override { Note("destroy"); }

private:
    void Note(const char* hook) { journal_.push_back(name_ + ":" + hook); }
    std::vector<std::string>& journal_;
    std::string name_;
};

const vq::ActionTable& Recorder::ActionList() {
    static const auto table = vq::ActionTable::For<Recorder>({{"Tick", &Recorder::Tick}});
    return table;
}

// A component that looks for its sibling in its creation hook.
class Finder : public Component {
    VQ_COMPONENT(Finder)
public:
    bool sawChild = false;

protected:
    void OnCreate() override { sawChild = transform().FindChild("Wheel") != nullptr; }
};

// In its frame hook, switches other components on or off (set by the test).
class Switcher : public Component {
    VQ_COMPONENT(Switcher)
public:
    Switcher(std::vector<std::string>& journal) : journal_(journal) {}
    std::vector<Component*> enable, disable;

protected:
    void OnFrame() override {
        journal_.push_back("switch");
        for (Component* c : disable) c->SetEnabled(false);
        for (Component* c : enable) c->SetEnabled(true);
    }

private:
    std::vector<std::string>& journal_;
};

// No frame hooks of its own: never visited by the frame loop.
class Quiet : public Component {
    VQ_COMPONENT(Quiet)
};

class WorldLifecycle : public vqtest::SceneFixture {
protected:
    WorldLifecycle() : SceneFixture(0.02f) {}  // one physics step per frame after the first
    std::vector<std::string> journal;
};

// A component whose creation destroys the next one of its build (which has no creation or enable
// hooks of its own).
class Remover : public Component {
    VQ_COMPONENT(Remover)
public:
    Component* victim = nullptr;

protected:
    void OnCreate() override {
        if (victim) world().DestroyImmediate(*victim);
    }
};

// The creation hooks a class leaves as they are are not called; the component is still created,
// enabled and started. One destroyed by an earlier one's creation hook in the same build is not.
TEST_F(WorldLifecycle, CreationSkipsOnlyTheHooksAClassLeavesAsTheyAre) {
    EXPECT_EQ(Quiet().LifeHooks(), 0);
    EXPECT_EQ(Finder().LifeHooks(), Component::kCreateHook);
    EXPECT_EQ(Recorder(journal, "x").LifeHooks(), Component::kCreateHook | Component::kEnableHook);

    world().BeginBuild();
    auto& o = world().CreateObject("O");
    auto& remover = o.AddComponent<Remover>();
    auto& doomed = o.AddComponent<Quiet>();
    auto& quiet = o.AddComponent<Quiet>();
    auto& rec = o.AddComponent<Recorder>(journal, "r");
    vq::Ref<Component> doomedRef(&doomed);
    remover.victim = &doomed;
    world().EndBuild();
    EXPECT_FALSE(doomedRef);
    EXPECT_TRUE(quiet.IsCreated());
    EXPECT_TRUE(quiet.IsActiveAndEnabled());
    EXPECT_EQ(journal, (std::vector<std::string>{"r:create", "r:enable"}));
    Frame();
    EXPECT_NE(std::find(journal.begin(), journal.end(), "r:start"), journal.end());
    EXPECT_EQ(o.Components().size(), 3u);
    EXPECT_EQ(o.Components()[2].get(), &rec);
}

TEST_F(WorldLifecycle, FrameRunsHooksInOrder) {
    auto& a = world().CreateObject("A").AddComponent<Recorder>(journal, "a");
    EXPECT_EQ(journal, (std::vector<std::string>{"a:create", "a:enable"}));
    a.CallLater("Tick", 0.0f);
    journal.clear();
    Frame();  // frame 0: start, no physics yet (time has not advanced), frame, timed call, late
    EXPECT_EQ(journal, (std::vector<std::string>{"a:start", "a:frame", "a:tick", "a:late"}));
    journal.clear();
    Frame();  // frame 1: 0.02 s of scaled time gives one fixed step before the frame routines
    EXPECT_EQ(journal, (std::vector<std::string>{"a:physics", "a:frame", "a:late"}));
}

// The frame loop keeps a list per hook; a hook that switches others on or off in the middle of a
// pass is seen at once by the rest of that pass, and the calls stay in creation order.
TEST_F(WorldLifecycle, HookPassesFollowChangesMadeWhileTheyRun) {
    auto& a = world().CreateObject("A").AddComponent<Recorder>(journal, "a");
    auto& sw = world().CreateObject("S").AddComponent<Switcher>(journal);
    auto& b = world().CreateObject("B").AddComponent<Recorder>(journal, "b");
    auto& c = world().CreateObject("C").AddComponent<Recorder>(journal, "c");
    world().CreateObject("Q").AddComponent<Quiet>();
    EXPECT_EQ(world().FindComponent<Quiet>()->Hooks(), 0);
    EXPECT_EQ(a.Hooks(), Component::kPhysicsStepHook | Component::kFrameHook | Component::kLateFrameHook);
    Frame();
    a.SetEnabled(false);
    b.SetEnabled(false);
    sw.enable = {&a, &b};  // a comes before the switcher: its turn has passed; b's has not
    sw.disable = {&c};
    journal.clear();
    Frame();
    const std::vector<std::string> frames(journal.begin(), std::find(journal.begin(), journal.end(), "a:late"));
    EXPECT_EQ(frames, (std::vector<std::string>{"c:physics", "switch", "c:disable", "a:enable", "b:enable",
                                                "b:frame"}))
        << "b, switched on before its turn, runs in this pass; c, switched off, does not";
    sw.enable.clear();
    sw.disable.clear();
    c.SetEnabled(true);
    journal.clear();
    Frame();
    EXPECT_EQ(journal, (std::vector<std::string>{"a:physics", "b:physics", "c:physics", "a:frame", "switch",
                                                 "b:frame", "c:frame", "a:late", "b:late", "c:late"}))
        << "switched on again, every component keeps its place in creation order";
    world().DestroyImmediate(b.gameObject());
    journal.clear();
    Frame();
    EXPECT_EQ(journal, (std::vector<std::string>{"a:physics", "c:physics", "a:frame", "switch", "c:frame",
                                                 "a:late", "c:late"}));
}

TEST_F(WorldLifecycle, SceneBuildDefersCreationUntilEverythingExists) {
    world().BeginBuild();
    auto& car = world().CreateObject("Car");
    auto& finder = car.AddComponent<Finder>();
    world().CreateObject("Wheel", &car.transform());  // added after the component
    EXPECT_FALSE(finder.sawChild);
    world().EndBuild();
    EXPECT_TRUE(finder.sawChild);

    const auto& tmpl = world().AddTemplate("Truck", [](vq::GameObject& root) {
        root.AddComponent<Finder>();
        root.world().CreateObject("Wheel", &root.transform());
    });
    auto& truck = world().Instantiate(tmpl, {1, 2, 3}, vq::Euler(0, 90, 0));
    EXPECT_TRUE(truck.GetComponent<Finder>()->sawChild);
    EXPECT_EQ(truck.Name(), "Truck");
    EXPECT_NEAR(truck.transform().Position().y, 2.0f, 1e-6f);
}

TEST_F(WorldLifecycle, HiddenObjectsWaitForCreationAndSkipFrames) {
    auto& parent = world().CreateObject("Panel");
    parent.SetActive(false);
    auto& child = world().CreateObject("Button", &parent.transform());
    child.AddComponent<Recorder>(journal, "b");
    Frames(2);
    EXPECT_TRUE(journal.empty()) << "a component under a hidden parent must not run at all";
    EXPECT_FALSE(child.Shown());
    EXPECT_TRUE(child.ActiveSelf());

    parent.SetActive(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"b:create", "b:enable"}));
    journal.clear();
    Frame();
    EXPECT_EQ(journal.front(), "b:start");

    journal.clear();
    parent.SetActive(false);
    Frame();
    EXPECT_EQ(journal, (std::vector<std::string>{"b:disable"}));
}

TEST_F(WorldLifecycle, AnObjectHiddenBeforeItsFirstFrameStartsWhenShownAgain) {
    // As a far traffic car is: made, then hidden before it ever ran, for many frames.
    auto& car = world().CreateObject("Car");
    car.AddComponent<Recorder>(journal, "c");
    car.SetActive(false);
    Frames(3);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "c:start"), 0);
    journal.clear();
    car.SetActive(true);
    Frame();
    ASSERT_GE(journal.size(), 2u);
    EXPECT_EQ(journal[0], "c:enable");
    EXPECT_EQ(journal[1], "c:start");
}

TEST_F(WorldLifecycle, DisabledComponentStartsOnlyOnceEnabled) {
    auto& r = world().CreateObject("A").AddComponent<Recorder>(journal, "a");
    r.SetEnabled(false);
    journal.clear();
    Frames(2);
    EXPECT_TRUE(journal.empty()) << "a disabled component neither starts nor runs";
    r.SetEnabled(true);
    Frame();
    ASSERT_GE(journal.size(), 2u);
    EXPECT_EQ(journal[0], "a:enable");
    EXPECT_EQ(journal[1], "a:start");
}

TEST_F(WorldLifecycle, TimeScaleZeroStopsPhysicsAndTimedWorkButNotFrames) {
    auto& r = world().CreateObject("A").AddComponent<Recorder>(journal, "a");
    r.CallRepeating("Tick", 0.1f, 0.1f);
    Frames(3);
    world().SetTimeScale(0.0f);
    const double frozen = world().time().Now();
    journal.clear();
    Frames(50);  // a full second of frames
    EXPECT_EQ(world().time().Now(), frozen);
    int frames = 0, other = 0;
    for (auto& j : journal) (j == "a:frame" ? frames : (j == "a:late" ? frames : other))++;
    EXPECT_EQ(frames, 100);
    EXPECT_EQ(other, 0) << "no physics steps and no timed calls while the scale is 0";
    EXPECT_TRUE(r.IsCallPending("Tick"));

    world().SetTimeScale(1.0f);
    journal.clear();
    Frames(10);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "a:tick"), journal.end());
    EXPECT_NE(std::find(journal.begin(), journal.end(), "a:physics"), journal.end());
}

TEST_F(WorldLifecycle, PhysicsStepsAreCappedPerFrame) {
    auto& r = world().CreateObject("A").AddComponent<Recorder>(journal, "a");
    r.recordFrames = true;
    Frame();
    journal.clear();
    world().RunFrame(2.0f);  // a long stall
    const auto steps = std::count(journal.begin(), journal.end(), "a:physics");
    EXPECT_EQ(steps, 16) << "0.333 s of 0.02 s steps at most";
    EXPECT_NEAR(world().time().DeltaTime(), 0.3333333f, 1e-6f);
}

TEST_F(WorldLifecycle, UnknownActionsAreRefusedWithAnErrorLine) {
    auto& r = world().CreateObject("A").AddComponent<Recorder>(journal, "a");
    EXPECT_TRUE(r.Invoke("Tick"));
    EXPECT_FALSE(r.Invoke("Nope"));
    EXPECT_TRUE(r.CallLater("Nope", 1.0f).IsNull());
    EXPECT_EQ(logged().Count(vq::LogLevel::Error), 2);
    EXPECT_NE(world().types().Find("Recorder"), nullptr);
    EXPECT_NE(world().types().Find("Recorder")->Find("Tick"), nullptr);
}

TEST_F(WorldLifecycle, ActiveChangesAndTimeScaleReachTheTrace) {
    struct Sink : vq::TraceSink {
        std::vector<nlohmann::json> events;
        void Emit(nlohmann::json ev) override { events.push_back(std::move(ev)); }
    } sink;
    world().SetTrace(&sink);
    auto& a = world().CreateObject("Panel");
    auto& b = world().CreateObject("Panel");
    a.SetActive(false);
    a.SetActive(false);  // no change, no event
    b.SetActive(false);
    world().SetTimeScale(0.0f);
    world().SetTimeScale(0.0f);
    ASSERT_EQ(sink.events.size(), 3u);
    EXPECT_EQ(sink.events[0], (nlohmann::json{{"ev", "active"}, {"object", "Panel"}, {"value", false}}));
    EXPECT_EQ(sink.events[1]["object"], "Panel#2");
    EXPECT_EQ(sink.events[2], (nlohmann::json{{"ev", "timescale"}, {"value", 0.0}}));
    world().SetTrace(nullptr);
}

}  // namespace
