// Widgets' state and trace: text changes, image fill clamping and its opt-in trace, colours and
// raw-image textures.

#include <cmath>
#include <limits>
#include <memory>

#include "engine/render/Texture.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiTraceOptions.h"
#include "tests/support/RecordingTrace.h"
#include "tests/support/SceneFixture.h"

namespace {

using nlohmann::json;

// Each test sets values on a text, an image or a raw image in the fixture's world, then checks the
// value read back or the events that a recording sink on the same world has gathered. The sink is
// made before the setters whose events are counted, and Of and Count pick events by their "ev"
// name. Repeated values are mixed with new ones, so fewer events than calls are expected.
class TextEvents : public vqtest::SceneFixture {};

TEST_F(TextEvents, OnlyChangesAreTraced) {
    vqtest::RecordingTraceSink trace(world());
    auto& text = world().CreateObject("CashText").AddComponent<vq::Text>();
    // Five calls, three events: the first "" equals the text of a new component and the second
    // "100" repeats the one before, while the last "" is a change from "250".
    for (const char* v : {"", "100", "100", "250", ""}) text.SetText(v);
    const auto events = trace.Of("text");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], (json{{"ev", "text"}, {"object", "CashText"}, {"value", "100"}}));
    EXPECT_EQ(events[1]["value"], "250");
    EXPECT_EQ(events[2]["value"], "");
    EXPECT_EQ(text.Value(), "");
}

class Widget : public vqtest::SceneFixture {
protected:
    vq::UiImage& image = world().CreateObject("FuelBar").AddComponent<vq::UiImage>();
};

TEST_F(Widget, FillIsClampedToZeroToOne) {
    struct Case {
        float set;
        float expected;
    };
    const Case cases[] = {{-1.0f, 0.0f}, {0.5f, 0.5f}, {2.0f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const Case& c : cases) {
        // No case expects 0.25, so a setter that ignored its argument would show: NaN has to end
        // at 0, not leave the old amount in place.
        image.SetFillAmount(0.25f);
        image.SetFillAmount(c.set);
        EXPECT_EQ(image.FillAmount(), c.expected) << "set " << c.set;
    }
}

TEST_F(Widget, FillChangesAreTracedOnlyWhenAskedFor) {
    vqtest::RecordingTraceSink trace(world());
    image.SetFillAmount(0.3f);
    EXPECT_EQ(trace.Count("widget"), 0u) << "no options service: fills stay out of the trace";
    auto& options = world().AddService(std::make_unique<vq::UiTraceOptions>());
    image.SetFillAmount(0.4f);
    EXPECT_EQ(trace.Count("widget"), 0u) << "fills off by default";

    options.fills = true;
    // From 0.4, the first 0.5 is a change and the second is not; 2.0 clamps to 1 and is traced,
    // and 3.0 clamps to that same 1 and is dropped.
    for (float v : {0.5f, 0.5f, 2.0f, 3.0f}) image.SetFillAmount(v);
    const auto events = trace.Of("widget");
    ASSERT_EQ(events.size(), 2u) << "a value that clamps to the current one is no change";
    EXPECT_EQ(events[0], (json{{"ev", "widget"}, {"object", "FuelBar"}, {"fill", 0.5}}));
    EXPECT_EQ(events[1]["fill"], 1.0);
}

TEST_F(Widget, ColourAndTextureChangesAreTraced) {
    vqtest::RecordingTraceSink trace(world());
    auto& banner = world().CreateObject("Banner").AddComponent<vq::RawImage>();
    auto ad = std::make_shared<vq::Texture>("ad_42", 512, 128);
    banner.SetTexture(ad);
    // The same texture again adds no event, but going to null does, and it is traced as a JSON
    // null.
    banner.SetTexture(ad);
    banner.SetTexture(nullptr);
    image.SetColor({1, 1, 1, 1});  // the default: no change
    image.SetColor({1, 0, 0, 0.5f});
    image.SetColor({1, 0, 0, 0.5f});

    const auto events = trace.Of("widget");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], (json{{"ev", "widget"}, {"object", "Banner"}, {"texture", "ad_42"}}));
    EXPECT_EQ(events[1], (json{{"ev", "widget"}, {"object", "Banner"}, {"texture", nullptr}}));
    EXPECT_EQ(events[2], (json{{"ev", "widget"}, {"object", "FuelBar"}, {"color", {1.0, 0.0, 0.0, 0.5}}}));
}

}  // namespace
