// The settings screen: changes apply at once and come back at the next start, a stored value out of
// its range goes back to its default with one log line, a key bound twice is refused, Escape stays
// the back key, and the master volume never touches the sound switch's "AudioVolume".

#include "engine/platform/Gamepad.h"
#include "engine/platform/Input.h"
#include "engine/platform/Preferences.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/CarControls.h"
#include "game/GameSettings.h"
#include "game/canvas_handler.h"
#include "tests/support/GameSceneFixture.h"
#include "world/MirrorReflection.h"

namespace {

using Action = vq::CarControls::Action;

// Holds one running game and the two components under test, both taken from the canvas_handler's
// own object. The raw pointers belong to the first world, so they stay on that run even after
// Restart has built a second one.
class SettingsScreen : public vqtest::GameSceneFixture {
protected:
    // The lookups follow a first frame and go through canvas_handler::instance. A failed ASSERT
    // here keeps the test body from running, so the tests can use both pointers without checking
    // them again.
    void SetUp() override {
        Frame();
        settings = canvas_handler::instance->gameObject().GetComponent<GameSettings>();
        controls = canvas_handler::instance->gameObject().GetComponent<vq::CarControls>();
        ASSERT_NE(settings, nullptr);
        ASSERT_NE(controls, nullptr);
    }
    // Two frames follow the tap, so the checks after it see the reaction to the key as well as
    // whatever settles one frame later.
    void Tap(vq::Key key) {
        services.platform.input.Tap(key);
        Frame();
        Frame();
    }
    // The next start of the game on the same data folder, with the store as this run left it.
    template <class Check>
    void Restart(Check check) {
        Frame();  // the frame's end commits the store
        // The second world lives beside the fixture's and dies when Restart returns.
        // canvas_handler::instance is read again after the build to reach the new handler, so it
        // should not be relied on after this call; the tests here make Restart their last step.
        vq::World again;
        // The sink is attached before the world is built, so lines logged while the settings load
        // are caught too.
        vq::MemoryLogSink lines(again.log());
        vq::PlatformConfig config;
        // Sharing the data folder is what carries the stored preferences from one run into the
        // next.
        config.dataDir = folder.path();
        const content::GameServices restarted = content::BuildGameWorld(again, config);
        again.RunFrame(FrameTime());
        auto& handler = *canvas_handler::instance;
        // The references handed over are valid just during the check, because the world and the
        // sink are locals.
        check(*handler.gameObject().GetComponent<GameSettings>(), *handler.gameObject().GetComponent<vq::CarControls>(),
              restarted, lines);
    }
    GameSettings* settings = nullptr;
    vq::CarControls* controls = nullptr;
};

TEST_F(SettingsScreen, ChangesApplyAtOnceAndComeBackAtTheNextStart) {
    auto& prefs = services.platform.preferences;
    // The fallback of -7 makes a missing key visible: if the key is absent now and something
    // writes it later, the second read no longer gives -7 unless that very number was written.
    const int audioVolume = prefs.GetInt("AudioVolume", -7);
    settings->OpenSettings();
    // A volume step is ten points: two steps take the master from 100 to 80, read as 0.8, and one
    // takes the music to 90. Steering moves by 0.1 to 1.1, and the dead zone by 0.05 from its
    // default of 0.15 to 0.2.
    settings->Invoke("MasterDown");
    settings->Invoke("MasterDown");
    settings->Invoke("MusicDown");
    settings->Invoke("SteeringUp");
    settings->Invoke("DeadZoneUp");
    settings->Invoke("RumbleToggle");
    EXPECT_FLOAT_EQ(settings->MasterVolume(), 0.8f);
    EXPECT_FLOAT_EQ(settings->MusicVolume(), 0.9f);
    EXPECT_FLOAT_EQ(controls->steerSensitivity, 1.1f) << "applied at once";
    EXPECT_FLOAT_EQ(controls->padDeadZone, 0.2f);
    EXPECT_FALSE(services.platform.gamepad.RumbleEnabled());
    EXPECT_EQ(settings->Rows[GameSettings::Master]->Value(), "Master volume:  80 %");
    // Twenty more steps from 80 would reach -120, so a result of 0 shows that the lower limit
    // holds.
    for (int i = 0; i < 20; ++i) settings->Invoke("MasterDown");
    EXPECT_EQ(settings->Value(GameSettings::Master), 0) << "held to its range";
    EXPECT_EQ(prefs.GetInt("AudioVolume", -7), audioVolume) << "the master volume is not the sound switch";

    // Graphics: the level and shadows for the backend; the mirror's own switch, the overlay's too.
    auto* mirror = world().FindComponent<MirrorReflection>(true);
    ASSERT_NE(mirror, nullptr);
    settings->Invoke("QualityDown");
    settings->Invoke("ShadowsToggle");
    settings->Invoke("MirrorToggle");
    EXPECT_EQ(settings->Graphics().level, vq::QualityLevel::Medium);
    // Shadows that are switched off are reported as a map size of 0, not through a flag of their
    // own.
    EXPECT_EQ(settings->Graphics().shadowMapSize, 0);
    EXPECT_FALSE(mirror->enableMirrorReflection);
    // The window's own: resolution scale, full screen, vertical sync (the runners put them in).
    EXPECT_FLOAT_EQ(settings->ResolutionScale01(), 1.0f);
    EXPECT_FALSE(settings->FullScreenOn());
    EXPECT_TRUE(settings->VSyncOn());
    settings->Invoke("ResolutionDown");
    settings->Invoke("ResolutionDown");
    settings->Invoke("FullScreenToggle");
    settings->Invoke("VSyncToggle");
    EXPECT_FLOAT_EQ(settings->ResolutionScale01(), 0.8f);
    EXPECT_TRUE(settings->FullScreenOn());
    EXPECT_FALSE(settings->VSyncOn());
    EXPECT_EQ(settings->Rows[GameSettings::ResolutionScale]->Value(), "Resolution scale:  80 %");
    EXPECT_EQ(settings->Rows[GameSettings::FullScreen]->Value(), "Full screen:  on");
    // Ten steps down from 80 would pass zero; the scale stops at 50 percent.
    for (int i = 0; i < 10; ++i) settings->Invoke("ResolutionDown");
    EXPECT_FLOAT_EQ(settings->ResolutionScale01(), 0.5f) << "held to its range";

    // This rebind takes its key through the platform input and the frame loop, whereas the next
    // test also calls TakeKey directly. An accepted key ends the waiting by itself.
    settings->BeginRebind(Action::Handbrake);
    Tap(vq::Key::LeftShift);
    EXPECT_EQ(controls->Binding(Action::Handbrake), vq::Key::LeftShift);
    EXPECT_FALSE(settings->Rebinding());

    // Every value changed above is read from the new run's objects, so it can only have come
    // through the store. Throttle was never rebound and must still be W, which shows that storing
    // one key leaves its neighbour alone. The percentages are kept as whole numbers: 50 in the
    // store is 0.5 from the accessor.
    Restart([](GameSettings& s, vq::CarControls& c, const content::GameServices& g, const vq::MemoryLogSink&) {
        EXPECT_EQ(s.Value(GameSettings::Master), 0);
        EXPECT_EQ(s.Value(GameSettings::Music), 90);
        EXPECT_FLOAT_EQ(c.steerSensitivity, 1.1f);
        EXPECT_FLOAT_EQ(c.padDeadZone, 0.2f);
        EXPECT_FALSE(g.platform.gamepad.RumbleEnabled());
        EXPECT_EQ(c.Binding(Action::Handbrake), vq::Key::LeftShift);
        EXPECT_EQ(c.Binding(Action::Throttle), vq::Key::W);
        EXPECT_EQ(s.Graphics().level, vq::QualityLevel::Medium);
        EXPECT_FALSE(s.gameObject().world().FindComponent<MirrorReflection>(true)->enableMirrorReflection);
        EXPECT_FLOAT_EQ(s.ResolutionScale01(), 0.5f);
        EXPECT_TRUE(s.FullScreenOn());
        EXPECT_FALSE(s.VSyncOn());
        EXPECT_EQ(g.platform.preferences.GetInt("SettingsResolutionScale", 0), 50) << "under the game's own keys";
    });
}

TEST_F(SettingsScreen, AKeyBoundTwiceIsRefusedAndEscapeKeepsTheOldOne) {
    settings->OpenSettings();
    settings->BeginRebind(Action::Brake);
    Tap(vq::Key::D);  // steers right already
    EXPECT_EQ(controls->Binding(Action::Brake), vq::Key::S);
    EXPECT_TRUE(settings->Rebinding()) << "still waiting for a key it can take";
    EXPECT_EQ(settings->Message->Value(), "D is already Steer right; pick another key");
    // The arrow keys always drive too: Up is the throttle's.
    EXPECT_FALSE(settings->TakeKey(vq::Key::Up));
    EXPECT_EQ(settings->Message->Value(), "Up is already Throttle; pick another key");
    // Escape makes TakeKey return false just as a refused key does, but it also ends the waiting.
    // The return value alone therefore does not tell the two apart; Rebinding() does.
    settings->Invoke("RebindBrake");
    EXPECT_FALSE(settings->TakeKey(vq::Key::Escape));
    EXPECT_EQ(controls->Binding(Action::Brake), vq::Key::S);
    EXPECT_FALSE(settings->Rebinding());
    // Escape is the back key: it closes the screen and opens nothing else.
    Tap(vq::Key::Escape);
    EXPECT_FALSE(settings->SettingsPanel->Shown());
    EXPECT_FALSE(canvas_handler::instance->Quit_Panel->Shown());
}

TEST_F(SettingsScreen, AStoredValueOutOfRangeGoesBackToItsDefaultWithOneLogLine) {
    auto& prefs = services.platform.preferences;
    // Seven bad values are written, each of a different kind: above or below a range, a real key
    // that may not be bound, a number that is no key, and switches that are neither 0 nor 1.
    // Resolution 20 lies under the lower limit of 50.
    prefs.SetInt("SettingsEffectsVolume", 250);
    prefs.SetInt("SettingsPadDeadZone", -5);
    prefs.SetInt(GameSettings::KeyPref(Action::Left), static_cast<int>(vq::Key::Escape));
    prefs.SetInt(GameSettings::KeyPref(Action::Right), 9999);
    prefs.SetInt("SettingsResolutionScale", 20);
    prefs.SetInt("SettingsFullScreen", 2);
    prefs.SetInt("SettingsVSync", -1);
    Restart([](GameSettings& s, vq::CarControls& c, const content::GameServices& g, const vq::MemoryLogSink& lines) {
        EXPECT_EQ(s.Value(GameSettings::Effects), 100);
        // The dead zone and the resolution scale show a reset rather than a clamp: 20 percent
        // comes back as 1.0, not as the nearest limit of 0.5. The effects volume could not show
        // this, since its default of 100 is also what clamping 250 to a full volume would give.
        EXPECT_FLOAT_EQ(c.padDeadZone, 0.15f);
        EXPECT_EQ(c.Binding(Action::Left), vq::Key::A);
        EXPECT_EQ(c.Binding(Action::Right), vq::Key::D);
        EXPECT_EQ(g.platform.preferences.GetInt("SettingsEffectsVolume", 0), 100) << "the default is stored back";
        EXPECT_FLOAT_EQ(s.ResolutionScale01(), 1.0f);
        // A stored 2 must not count as on merely because it is not zero.
        EXPECT_FALSE(s.FullScreenOn());
        EXPECT_TRUE(s.VSyncOn());
        EXPECT_EQ(g.platform.preferences.GetInt("SettingsFullScreen", -9), 0);
        int reverts = 0;
        // A search with rfind from position 0 matches only at the start of the line, and each
        // match adds one to the sum.
        for (const auto& l : lines.Lines()) reverts += l.text.rfind("Settings: the stored ", 0) == 0;
        EXPECT_EQ(reverts, 7) << "one line for each value that went back";
    });
}

}  // namespace
