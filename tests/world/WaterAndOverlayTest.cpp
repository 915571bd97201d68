// Scrolling water and the diagnostics overlay: the water offset's start and its box, one material-
// less water surface stopping them all, the frame-rate samples, the overlay's rows in order with the
// mirror row that goes in the same pass as the switch, and the values the overlay writes.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/World.h"
#include "engine/platform/Input.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MediaServices.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/ui/Gui.h"
#include "tests/support/SceneFixture.h"
#include "world/FrameCount.h"
#include "world/MirrorReflection.h"
#include "world/MovingWaterSingleton.h"

namespace {

class Water : public vqtest::SceneFixture {
protected:
    // Each frame is 0.05 s. The playing flag is static and shared by all surfaces, and one test
    // leaves it false, so it is set before and after each test.
    Water() : SceneFixture(0.05f) {
        vq::InstallMedia(world());
        MovingWaterSingleton::playing = true;
    }
    void TearDown() override {
        SceneFixture::TearDown();
        MovingWaterSingleton::playing = true;
    }
    // The material may be null; that is the failing case that stops all the water. It is assigned
    // before the first frame, when the surface first needs it.
    MovingWaterSingleton& AddWater(const char* name, std::shared_ptr<vq::Material> material) {
        auto& w = world().CreateObject(name).AddComponent<MovingWaterSingleton>();
        w.m_SelfMaterial = std::move(material);
        return w;
    }
};

TEST_F(Water, TheOffsetStartsAtTheSummedCosinesAndStaysInsideItsBox) {
    auto sea = std::make_shared<vq::Material>("Sea", "Ocean");
    auto& water = AddWater("Ocean", sea);
    const vq::Vec2 start = water.OffsetAt(0.0);
    // At t = 0 the sines that drive x are 0 and the cosines that drive y are 1, so y is just the
    // sum of its amplitudes, 0.06 - 0.07 = -0.01.
    EXPECT_NEAR(start.x, 0.0f, 1e-7f);
    EXPECT_NEAR(start.y, 0.06f - 0.07f, 1e-7f);

    Frame();  // frame 0, t = 0
    EXPECT_NEAR(sea->MainTextureOffset().y, -0.01f, 1e-7f);
    // Sampled over more than a full period of every wave, and through the component's frames too.
    float maxX = 0.0f, maxY = 0.0f;
    // The two x waves run at 0.2 and 0.22 radians per second, so they are half a turn apart after
    // pi / 0.02 = 157 s. There their opposite signs make them add up, and a much shorter loop
    // would miss the peak.
    for (double t = 0.0; t < 200.0; t += 0.01) {
        const vq::Vec2 o = water.OffsetAt(t);
        maxX = std::max(maxX, std::abs(o.x));
        maxY = std::max(maxY, std::abs(o.y));
    }
    // The box is the sum of the amplitudes: 0.07 + 0.1 = 0.17 for x and 0.06 + 0.07 = 0.13 for y.
    EXPECT_LE(maxX, 0.17f + 1e-6f);
    EXPECT_LE(maxY, 0.13f + 1e-6f);
    // The larger x wave alone reaches 0.1, so a peak above 0.16 needs both.
    EXPECT_GT(maxX, 0.16f) << "both waves are added";
    EXPECT_GT(maxY, 0.12f);

    // The two offsets add up and move the centre of the box to (0.6, -0.25) without changing its
    // size.
    water.m_sineOffsetXY = vq::Vec2(0.5f, -0.25f);
    water.m_sineOffsetXY2 = vq::Vec2(0.1f, 0.0f);
    Frames(20);
    const double t = world().time().Now();
    EXPECT_GT(t, 0.9);
    const vq::Vec2 now = sea->MainTextureOffset();
    // Exact, because the frame must have used the same function at the same time. The sum written
    // out below then checks that function independently.
    EXPECT_EQ(now, water.OffsetAt(t));
    EXPECT_LE(std::abs(now.x - 0.6f), 0.17f);
    EXPECT_LE(std::abs(now.y + 0.25f), 0.13f);
    EXPECT_NEAR(now.x, std::sin(t * 0.2) * 0.07 + 0.5 + std::sin(t * 0.22) * -0.1 + 0.1, 1e-6);

    water.m_useSecondSineWave = false;
    // With the second wave off, y keeps the first cosine and the first offset, -0.25.
    EXPECT_NEAR(water.OffsetAt(t).y, std::cos(t * 0.28) * 0.06 - 0.25, 1e-6);
}

TEST_F(Water, TransparencyPulsesOnlyTheAlphaOfTheColourReadAtStart) {
    auto sea = std::make_shared<vq::Material>("Sea", "Ocean");
    sea->SetColor(vq::Vec4(0.1f, 0.2f, 0.3f, 1.0f));
    auto& water = AddWater("Ocean", sea);
    // The colour is read when the surface starts, so this frame must come after SetColor. Red,
    // green and blue are kept from that reading, and later only alpha is worked out.
    Frame();
    EXPECT_EQ(sea->Color(), vq::Vec4(0.1f, 0.2f, 0.3f, 1.0f)) << "alpha is left alone unless asked";
    water.m_ChangeTransparency = true;
    Frames(10);
    const double t = world().time().Now();
    const vq::Vec4 c = sea->Color();
    EXPECT_EQ(vq::Vec3(c), vq::Vec3(0.1f, 0.2f, 0.3f));
    // Alpha swings between 0.6 - 0.074 = 0.526 and 0.6 + 0.074 = 0.674, so the sea never turns
    // fully clear or opaque.
    EXPECT_NEAR(c.w, std::sin(t) * 0.074 + 0.6, 1e-6);
}

TEST_F(Water, OneSurfaceWithoutMaterialStopsEverySurfaceWithOneErrorAndADebugPause) {
    auto sea = std::make_shared<vq::Material>("Sea", "Ocean");
    AddWater("Ocean", sea);
    Frames(3);
    const vq::Vec2 before = sea->MainTextureOffset();
    AddWater("Lake", nullptr);
    Frames(5);
    EXPECT_FALSE(MovingWaterSingleton::playing);
    // Equal and not near: the ocean must not take even one more step in the frame in which the
    // lake arrives.
    EXPECT_EQ(sea->MainTextureOffset(), before) << "the other surface froze too";
    EXPECT_TRUE(logged().Contains("MovingWaterSingleton: Error, please supply a material", vq::LogLevel::Error));
    // Five frames have passed, so an error logged per frame would be counted more than once.
    EXPECT_EQ(logged().Count(vq::LogLevel::Error), 1);
    EXPECT_TRUE(world().DebugPauseRequested());
}

// The overlay over a mirror with its ocean material and a directional light, stepped at 1/60 s.
class Overlay : public vqtest::SceneFixture {
protected:
    // The input is registered both as a service, for the overlay to find, and as a system, to be
    // stepped with the world. The overlay gets its light and ocean before the build ends, so it
    // has both when it starts.
    Overlay() {
        world().AddSystem(world().AddService(std::make_unique<vq::Input>()));
        vq::InstallMedia(world());
        gui = &world().GetService<vq::Gui>();
        auto& cam = world().CreateObject("MainCamera");
        cam.SetTag("MainCamera");
        cam.transform().SetPosition(vq::Vec3(0.0f, 10.0f, -20.0f));
        cam.AddComponent<vq::Camera>();
        light = &world().CreateObject("Sun").AddComponent<vq::Light>();
        light->SetColor(vq::Vec4(0.9f, 0.8f, 0.7f, 1.0f));
        ocean = std::make_shared<vq::Material>("Ocean", "Ocean");
        auto& sea = world().CreateObject("Ocean");
        sea.SetLayer(4);
        sea.AddComponent<vq::Renderer>().SetMaterial(ocean);
        world().BeginBuild();
        mirror = &sea.AddComponent<MirrorReflection>();
        overlay = &world().CreateObject("FrameCount").AddComponent<FrameCount>();
        overlay->directLight = light;
        overlay->oceanMat = ocean;
        world().EndBuild();
    }
    // Joins kind and text, so one comparison checks the order, kind and label of all rows.
    // Scrollbars have no text and show up as "scrollbar:".
    std::vector<std::string> RowTexts() const {
        std::vector<std::string> out;
        for (const vq::GuiRow& r : gui->LastPassRows()) out.push_back(r.kind + ":" + r.text);
        return out;
    }

    vq::Gui* gui = nullptr;
    vq::Light* light = nullptr;
    std::shared_ptr<vq::Material> ocean;
    MirrorReflection* mirror = nullptr;
    FrameCount* overlay = nullptr;
};

TEST_F(Overlay, TheFirstSampleComesAtOnceAndLaterOnesCountTheLastSecond) {
    // Thirty frames, 0 to 29, pass before the late overlay exists; they are what its first sample
    // counts.
    Frames(30);
    overlay->SetEnabled(false);  // the sampling is a timed call: it goes on meanwhile
    world().BeginBuild();
    auto& late = world().CreateObject("LateOverlay").AddComponent<FrameCount>();
    world().EndBuild();
    Frame();  // frame 30: the late overlay starts and samples at once
    // The first sample has no earlier one to subtract, so it shows all the frames since the world
    // began, 30, and not a rate.
    EXPECT_FLOAT_EQ(late.FramesPerSecond(), 30.0f);
    RunFor(1.0);
    // One second later the sample is the difference between two counts, 60 frames at 1/60 s each.
    EXPECT_FLOAT_EQ(late.FramesPerSecond(), 60.0f);
    EXPECT_EQ(late.mirrorReflection.Get(), mirror) << "the overlay finds the scene's mirror";
}

TEST_F(Overlay, IsHiddenUntilAskedForThenDrawsItsRowsInOrder) {
    Frames(2);
    EXPECT_TRUE(gui->LastPassRows().empty());
    EXPECT_FLOAT_EQ(mirror->alpha, 0.7f) << "a hidden overlay still hands the mirror its blend value";
    // The tap is seen in the next frame, and the rows are drawn in that same frame.
    world().GetService<vq::Input>().Tap(vq::Key::F3);
    Frame();
    // The rate still reads 0: the overlay took its first sample in frame 0, when no frames had
    // been counted, and the next is due a second later.
    const std::vector<std::string> rows = {"label:frame:0",
                                           "label:press w,s,a,d to move.",
                                           "label:press UpArrow,LeftArrow,RightArrow,DownArrow to rotate.",
                                           "label:light red",
                                           "scrollbar:",
                                           "label:light green",
                                           "scrollbar:",
                                           "label:light blue",
                                           "scrollbar:",
                                           "label:Shore line intensity:",
                                           "scrollbar:",
                                           "label:alpha:",
                                           "scrollbar:",
                                           "toggle:Mirror reflection",
                                           "label:Reflection intensity:",
                                           "scrollbar:"};
    EXPECT_EQ(RowTexts(), rows);
    const auto& r = gui->LastPassRows();
    ASSERT_EQ(r.size(), rows.size());
    EXPECT_EQ(r[0].fontSize, 25);
    EXPECT_EQ(r[1].fontSize, 0);
    // row is the place in the list above, counted from 0. A row added or removed higher up moves
    // these numbers, and also those given to ScriptScrollbar in the tests below.
    struct Bar {
        size_t row;
        float value, thumb, right;
    };
    for (const Bar& b : {Bar{4, 0.9f, 0.1f, 1.0f}, Bar{6, 0.8f, 0.1f, 1.0f}, Bar{8, 0.7f, 0.1f, 1.0f},
                         Bar{10, 4.8f, 0.2f, 5.0f}, Bar{12, 0.7f, 0.1f, 1.0f}, Bar{15, 0.3f, 0.1f, 1.0f}}) {
        SCOPED_TRACE(b.row);
        EXPECT_FLOAT_EQ(r[b.row].value, b.value);
        EXPECT_FLOAT_EQ(r[b.row].thumbSize, b.thumb);
        EXPECT_FLOAT_EQ(r[b.row].left, 0.0f);
        EXPECT_FLOAT_EQ(r[b.row].right, b.right);
        EXPECT_FLOAT_EQ(r[b.row].width, 200.0f);
    }
    EXPECT_FLOAT_EQ(mirror->alpha, 0.7f);
    Frame();  // the mirror takes the overlay's alpha in its next frame
    // An alpha of 0.7 is below 1, so the mirror that is on goes to 250 and not 200.
    EXPECT_EQ(ocean->GetShader()->MaximumLod(), 250);

    overlay->ToggleOverlay();
    Frame();
    EXPECT_TRUE(gui->LastPassRows().empty());
}

TEST_F(Overlay, SwitchingTheMirrorOffDropsItsRowInTheSamePassAndTheMirrorStillGetsAlpha) {
    overlay->showOverlay = true;
    Frame();
    ASSERT_EQ(gui->LastPassRows().size(), 16u);
    // Scripted input is taken up when the rows are next drawn. Row 12 is the alpha bar, which
    // comes before the toggle in row 13.
    gui->ScriptToggle("Mirror reflection", false);
    gui->ScriptScrollbar(12, 0.4f);  // alpha
    Frame();
    // Switching off takes away the intensity label and its bar, 16 - 2 = 14, and leaves the toggle
    // last. The code must look at the switch after drawing the toggle, or the two rows would stay
    // for one more pass.
    EXPECT_EQ(gui->LastPassRows().size(), 14u);
    EXPECT_EQ(gui->LastPassRows().back().kind, "toggle");
    EXPECT_FALSE(mirror->enableMirrorReflection);
    EXPECT_FLOAT_EQ(mirror->alpha, 0.4f);
    Frame();
    // The mirror reads the overlay's values one frame later: off gives 100, and an alpha of 0.4
    // adds 50.
    EXPECT_EQ(ocean->GetShader()->MaximumLod(), 150);
    EXPECT_FLOAT_EQ(ocean->GetFloat("_Alpha"), 0.4f);
}

TEST_F(Overlay, TheLightAndTheOceanKeepTheOverlaysValuesEveryFrame) {
    overlay->showOverlay = true;
    Frame();
    EXPECT_FLOAT_EQ(ocean->GetFloat("_ReflectionIntensity"), 0.3f);
    EXPECT_FLOAT_EQ(ocean->GetFloat("_ShoreLineIntensity"), 4.8f);
    // Rows 4, 10 and 15 are the bars themselves; each label sits one row higher.
    gui->ScriptScrollbar(4, 0.25f);   // light red
    gui->ScriptScrollbar(10, 2.0f);   // shore line
    gui->ScriptScrollbar(15, 0.9f);   // reflection intensity
    Frame();
    light->SetColor(vq::Vec4(0.0f));  // someone else's change is undone at the next frame
    ocean->SetFloat("_ShoreLineIntensity", 0.0f);
    Frame();
    // The red comes from the bar, while green, blue and alpha are still those the sun had at the
    // start. The overlay holds its own values and writes them over whatever was set meanwhile.
    EXPECT_EQ(light->Color(), vq::Vec4(0.25f, 0.8f, 0.7f, 1.0f));
    EXPECT_FLOAT_EQ(ocean->GetFloat("_ShoreLineIntensity"), 2.0f);
    EXPECT_FLOAT_EQ(ocean->GetFloat("_ReflectionIntensity"), 0.9f);
}

TEST_F(Overlay, WithoutAMirrorItsRowsAreLeftOut) {
    // The mirror pointer is dangling from here on. The ocean material lives on, because the
    // fixture and the first overlay share it.
    world().DestroyImmediate(mirror->gameObject());
    world().BeginBuild();
    // This overlay starts after the mirror has gone, so it finds none. It is given no light or
    // ocean either and must still draw their rows.
    auto& alone = world().CreateObject("Alone").AddComponent<FrameCount>();
    world().EndBuild();
    // The first overlay is kept hidden so that the rows counted are those of the new one alone.
    overlay->showOverlay = false;
    alone.showOverlay = true;
    Frame();
    // Three rows fewer than the full 16: the toggle, the intensity label and its bar. The list
    // then ends with the alpha bar, which has no text, right after its label in row 11.
    EXPECT_EQ(gui->LastPassRows().size(), 13u);
    EXPECT_EQ(gui->LastPassRows().back().text, "");
    EXPECT_EQ(gui->LastPassRows()[11].text, "alpha:");
}

}  // namespace
