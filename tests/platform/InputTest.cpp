// Key names and the frame rules of key state: down and up only in their frame, taps released at the
// next frame's start.

#include <set>
#include <string>
#include <vector>

#include "engine/platform/Input.h"
#include "tests/support/SceneFixture.h"

namespace {

using vq::Key;
using vq::KeyFromName;
using vq::KeyName;

// Checks the lookup both ways: the table lists spellings that must resolve whatever their casing,
// and the loop after it lists near misses that must give nullopt. The name is streamed into each
// failure, because a bare Key value would not tell which row broke.
TEST(InputKeyNames, NamesMatchWithoutRegardToCase) {
    struct Case {
        const char* name;
        Key key;
    };
    const Case cases[] = {
        {"Escape", Key::Escape},        {"escape", Key::Escape},         {"RETURN", Key::Return},
        {"space", Key::Space},          {"Tab", Key::Tab},               {"backspace", Key::Backspace},
        {"Up", Key::Up},                {"down", Key::Down},             {"LEFT", Key::Left},
        {"Right", Key::Right},          {"a", Key::A},                   {"Z", Key::Z},
        {"0", Key::Num0},               {"9", Key::Num9},                {"f1", Key::F1},
        {"F12", Key::F12},              {"Left Shift", Key::LeftShift},  {"left shift", Key::LeftShift},
        {"RIGHT SHIFT", Key::RightShift}, {"Left Ctrl", Key::LeftCtrl},  {"right ctrl", Key::RightCtrl},
        {"Left Alt", Key::LeftAlt},     {"Right Alt", Key::RightAlt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyFromName(c.name), c.key) << c.name;
    }
    // Apart from case the spelling must match exactly. "Shift" names no side, "Left  Shift" has
    // two spaces, " A" is not trimmed, and a digit key is called "0", so "Num0" is unknown.
    for (const char* unknown : {"", "Shift", "LeftShift", "Left  Shift", "F13", "Num0", "Esc", " A"}) {
        EXPECT_EQ(KeyFromName(unknown), std::nullopt) << '"' << unknown << '"';
    }
    EXPECT_EQ(KeyName(Key::LeftShift), "Left Shift");
    EXPECT_EQ(KeyName(Key::Num7), "7");
    // Count is the enum's end mark, not a key. Its name is empty, and the empty string was
    // rejected above, so the two functions agree on it.
    EXPECT_EQ(KeyName(Key::Count), "");
}

// Casting the index to Key relies on the keys having the values 0 to kKeyCount - 1 without gaps. A
// key added without a name fails the first check, and a name used twice fails the insert.
TEST(InputKeyNames, EveryKeyHasOneNameThatLeadsBack) {
    std::set<std::string> seen;
    for (size_t i = 0; i < vq::kKeyCount; ++i) {
        const Key key = static_cast<Key>(i);
        const std::string name(KeyName(key));
        EXPECT_FALSE(name.empty()) << "key " << i;
        EXPECT_TRUE(seen.insert(name).second) << "two keys are called " << name;
        EXPECT_EQ(KeyFromName(name), key) << name;
    }
}

// Notes what it reads of one key in each frame routine.
class KeyProbe : public vq::Component {
    VQ_COMPONENT(KeyProbe)
public:
    // The probe keeps a reference to the Input, so the Input must outlive every frame in which the
    // probe runs.
    KeyProbe(vq::Input& input, Key key) : input_(input), key_(key) {}
    std::vector<std::string> frames;  // "down held up" flags per frame, e.g. "D H -"

protected:
    // Adds one three-letter entry per call, in the fixed order down, held, up, with '-' for a flag
    // that is off. A fresh press reads "DH-" and a release "--U".
    void OnFrame() override {
        frames.push_back(std::string(input_.KeyDown(key_) ? "D" : "-") + (input_.KeyHeld(key_) ? "H" : "-") +
                         (input_.KeyUp(key_) ? "U" : "-"));
    }

private:
    vq::Input& input_;
    Key key_;
};

class InputFrames : public vqtest::SceneFixture {
protected:
    void SetUp() override { world().AddSystem(input); }
    // The world refers to input, and members of this class are destroyed before those of the base.
    // Removing the system first keeps the world from reaching an Input that is gone.
    void TearDown() override {
        world().RemoveSystem(input);
        SceneFixture::TearDown();
    }
    // A frame with the feeding between its start and the components, as the window layer does it.
    template <class F>
    void FrameFeeding(F&& feed) {
        // Tapped keys are let go in BeginFrame, so a tap made by feed comes after that step and
        // stays down for the components that run in FinishFrame.
        world().BeginFrame(FrameTime());
        feed();
        world().FinishFrame();
    }
    KeyProbe& Probe(Key key) { return world().CreateObject("Probe").AddComponent<KeyProbe>(input, key); }

    vq::Input input;
};

TEST_F(InputFrames, DownAndUpLastOneFrameHeldLastsUntilRelease) {
    auto& probe = Probe(Key::Space);
    FrameFeeding([&] { input.Press(Key::Space); });
    Frame();
    FrameFeeding([&] { input.Press(Key::Space); });  // a repeat, not a new press
    // Held drops in the very frame of the release, so the fourth entry is "--U" and not "-HU".
    FrameFeeding([&] { input.Release(Key::Space); });
    Frame();
    EXPECT_EQ(probe.frames, (std::vector<std::string>{"DH-", "-H-", "-H-", "--U", "---"}));
}

// One Tap call yields two frames of state without any Release: "DH-" in its own frame, then "--U"
// when the next frame's start lets the key go.
TEST_F(InputFrames, TapIsDownForOneFrameAndUpInTheNext) {
    auto& probe = Probe(Key::Return);
    FrameFeeding([&] { input.Tap(Key::Return); });
    Frame();
    Frame();
    EXPECT_EQ(probe.frames, (std::vector<std::string>{"DH-", "--U", "---"}));
}

// Here events arrive before BeginFrame, which must neither wipe them nor release the tap too
// early. The third entry is therefore "DH-" and the tap's release waits for the fourth.
TEST_F(InputFrames, KeysFedBetweenFramesBelongToTheComingFrame) {
    auto& probe = Probe(Key::A);
    input.Press(Key::A);
    Frame();
    input.Release(Key::A);
    Frame();
    input.Tap(Key::A);
    Frame();
    Frame();
    EXPECT_EQ(probe.frames, (std::vector<std::string>{"DH-", "--U", "DH-", "--U"}));
}

// The tap must neither report a second down nor schedule a release, or the last entry would be
// "--U" while the key is still pressed.
TEST_F(InputFrames, TappingAHeldKeyKeepsItHeld) {
    auto& probe = Probe(Key::LeftShift);
    FrameFeeding([&] { input.Press(Key::LeftShift); });
    FrameFeeding([&] { input.Tap(Key::LeftShift); });
    Frame();
    EXPECT_EQ(probe.frames, (std::vector<std::string>{"DH-", "-H-", "-H-"}));
}

// A key tapped and released within one frame keeps its down flag, gains up and is not held, which
// gives "D-U". The key held from the frame before gives a plain "--U".
TEST_F(InputFrames, ReleasingEverythingLetsGoOfHeldAndTappedKeysAlike) {
    auto& held = Probe(Key::W);
    auto& tapped = Probe(Key::Space);
    FrameFeeding([&] { input.Press(Key::W); });
    FrameFeeding([&] {
        input.Tap(Key::Space);
        input.ReleaseAll();  // the window lost the keyboard
    });
    Frame();
    EXPECT_EQ(held.frames, (std::vector<std::string>{"DH-", "--U", "---"}));
    EXPECT_EQ(tapped.frames, (std::vector<std::string>{"---", "D-U", "---"}));
}

TEST_F(InputFrames, BackKeyIsEscape) {
    bool sawBack = false;
    FrameFeeding([&] {
        input.Tap(Key::Escape);
        sawBack = input.BackKeyDown();
    });
    EXPECT_TRUE(sawBack);
    // The down flag is still set after FinishFrame. It is the start of the next frame that clears
    // it.
    EXPECT_TRUE(input.AnyKeyDown());
    Frame();
    EXPECT_FALSE(input.BackKeyDown());
}

}  // namespace
