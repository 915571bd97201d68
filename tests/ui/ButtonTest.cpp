// Buttons: clicks run bound actions through the targets' action tables, skip targets that are gone,
// and do nothing while the button cannot be clicked.

#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/Button.h"
#include "tests/support/SceneFixture.h"

namespace {

// Error lines are sentences; tests look for the part that names the fault.
bool ErrorMentions(const vq::MemoryLogSink& log, std::string_view part) { return log.Mentions(part, vq::LogLevel::Error); }

// Logs each call as "object name.action", so a single list shows both which target ran and in what
// order.
class Garage : public vq::Component {
    VQ_COMPONENT(Garage)
    VQ_ACTIONS()
public:
    // Not owned here. Both actions write through it without a check, so it must be set before the
    // first click, as MakeGarage does.
    std::vector<std::string>* calls = nullptr;
    void NextCar() { calls->push_back(gameObject().Name() + ".NextCar"); }
    void Buy() { calls->push_back(gameObject().Name() + ".Buy"); }
};

const vq::ActionTable& Garage::ActionList() {
    // Built once, on the first call. The strings are the names AddBinding is given, so a renamed
    // entry here must be renamed in the tests too.
    static const auto table = vq::ActionTable::For<Garage>({{"NextCar", &Garage::NextCar}, {"Buy", &Garage::Buy}});
    return table;
}

class Button : public vqtest::SceneFixture {
protected:
    Garage& MakeGarage(const char* name) {
        auto& g = world().CreateObject(name).AddComponent<Garage>();
        g.calls = &calls;
        return g;
    }
    // A member initializer runs after the SceneFixture base is built, so world() can already be
    // used here.
    vq::Button& button = world().CreateObject("BuyButton").AddComponent<vq::Button>();
    std::vector<std::string> calls;
};

TEST_F(Button, ClickRunsEachBindingInOrderAndSkipsDestroyedTargets) {
    Garage& a = MakeGarage("A");
    Garage& b = MakeGarage("B");
    EXPECT_TRUE(button.AddBinding(a, "Buy"));
    EXPECT_TRUE(button.AddBinding(b, "NextCar"));
    EXPECT_TRUE(button.AddBinding(a, "NextCar"));
    EXPECT_TRUE(button.Click());
    EXPECT_EQ(calls, (std::vector<std::string>{"A.Buy", "B.NextCar", "A.NextCar"}));

    calls.clear();
    // The test leaves B's binding on the button. The click after this frame must pass over it,
    // still run both of A's in order, and log no error.
    world().Destroy(b.gameObject());
    Frame();
    EXPECT_TRUE(button.Click());
    EXPECT_EQ(calls, (std::vector<std::string>{"A.Buy", "A.NextCar"}));
    EXPECT_EQ(logged().Count(vq::LogLevel::Error), 0);
}

TEST_F(Button, AnUnknownActionIsRefusedWhenBound) {
    Garage& g = MakeGarage("G");
    // Refusal happens when binding, not at the click: false comes back, the error names the
    // action, and no half-made binding stays in the list.
    EXPECT_FALSE(button.AddBinding(g, "Sell"));
    EXPECT_TRUE(ErrorMentions(logged(), "Sell"));
    EXPECT_TRUE(button.Bindings().empty());
}

TEST_F(Button, DoesNothingWhileItCannotBeClicked) {
    Garage& g = MakeGarage("G");
    ASSERT_TRUE(button.AddBinding(g, "Buy"));
    struct Case {
        const char* name;
        // Called with true to block and false to lift the block. The lambdas capture nothing, so
        // they convert to plain function pointers.
        void (*block)(vq::Button&, bool blocked);
    };
    const Case cases[] = {
        {"not interactable", [](vq::Button& b, bool on) { b.SetInteractable(!on); }},
        {"disabled", [](vq::Button& b, bool on) { b.SetEnabled(!on); }},
        {"hidden", [](vq::Button& b, bool on) { b.gameObject().SetActive(!on); }},
    };
    for (const Case& c : cases) {
        calls.clear();
        c.block(button, true);
        EXPECT_FALSE(button.Click()) << c.name;
        EXPECT_TRUE(calls.empty()) << c.name;
        // Lifting the block shows that it alone stopped the click, and hands the next case a
        // button that works again.
        c.block(button, false);
        EXPECT_TRUE(button.Click()) << c.name << ", unblocked";
        EXPECT_EQ(calls.size(), 1u) << c.name;
    }
}

}  // namespace
