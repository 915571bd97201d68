#pragma once
// The settings screen: master, music and effects volume, steering sensitivity, the gamepad's dead
// zone and rumble, and the keys that drive (rebindable). Put it on the game flow's object, beside
// CarControls. Opened from the main menu and the pause panel; the back key closes it.
//
// Stored in the preferences under keys of its own (32-bit integers), applied at once and read back
// at the next start; a stored value out of its range goes back to its default with one log line:
//   "SettingsMasterVolume", "SettingsMusicVolume", "SettingsEffectsVolume"  0..100 [%], default 100
//   "SettingsSteering"     20..200 [%], default 100 (CarControls::steerSensitivity)
//   "SettingsPadDeadZone"  0..50 [% of the stick's travel], default 15 (CarControls::padDeadZone)
//   "SettingsRumble"       0 off, 1 on, default 1 (Gamepad::SetRumbleEnabled)
//   "SettingsQuality"      0 low, 1 medium, 2 high, default 2 (vq::RenderQuality, the window's backend)
//   "SettingsShadows"      0 off, 1 on, default 1 (off: the quality's shadow map is left out)
//   "SettingsMirror"       0 off, 1 on, default 1 (the ocean mirror's switch, the same one the
//                          diagnostics overlay's mirror row turns; applied through GraphicsChanged)
//   "SettingsGhost"        0 off, 1 on, default 1 (the best tank's ghost: a see-through car in the
//                          street and a mark on the HUD's minimap)
//   "SettingsResolutionScale"  50..100 [% of the window's pixels each side the 3D scene is drawn
//                          at; the interface stays sharp], default 100
//   "SettingsFullScreen"   0 windowed, 1 full screen (the desktop's size), default 0
//   "SettingsVSync"        0 off, 1 on (frames wait for the display's refresh), default 1
//                          These three are the window's: the runners apply them (a headless run
//                          draws its pictures at the resolution scale too).
//   "SettingsKey" + the action ("SettingsKeyThrottle", ...Brake, ...Left, ...Right, ...Handbrake):
//                          the key's number (vq::Key), defaults W, S, A, D, Space
// The master volume is the player's gain beneath the sound switch's listener volume
// ("AudioVolume", which stays the sound control's alone): the window's audio output multiplies the
// two, and nothing here writes "AudioVolume".
//
// Rebinding: a Change control waits for the next key; Escape cancels (it stays the back key), a key
// already bound to another action is refused (Message says which), any other key is taken.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/render/RenderQuality.h"
#include "engine/vehicle/CarController.h"
#include "engine/vehicle/CarControls.h"

namespace vq {
class GameObject;
class OpenAlOutput;
class Text;
}  // namespace vq

class GameSettings : public vq::Component {
    VQ_COMPONENT(GameSettings)
    VQ_ACTIONS()
public:
    enum Id {
        Master, Music, Effects, Steering, DeadZone, Rumble, Quality, Shadows, Mirror, Ghost,
        ResolutionScale, FullScreen, VSync, kCount
    };
    struct Range {
        const char* key;
        const char* label;
        int fallback, min, max, step;
    };
    static const Range& RangeOf(Id id);
    // Every value at its default until the stored ones are read (at the start).
    GameSettings();
    static std::string KeyPref(vq::CarControls::Action action);

    // --- scene ---
    vq::Ref<vq::GameObject> SettingsPanel;
    std::vector<vq::Ref<vq::Text>> Rows;      // one per Id, then one per driving action (null: not made yet)
    vq::Ref<vq::Text> Message;

    int Value(Id id) const { return values_[id]; }
    float MasterVolume() const { return values_[Master] / 100.0f; }
    float MusicVolume() const { return values_[Music] / 100.0f; }
    float EffectsVolume() const { return values_[Effects] / 100.0f; }
    // What the drawing backend should spend, from the quality and shadow settings.
    vq::RenderQuality Graphics() const;
    // The window's settings, for the runners to apply.
    float ResolutionScale01() const { return values_[ResolutionScale] / 100.0f; }
    bool FullScreenOn() const { return values_[FullScreen] != 0; }
    bool VSyncOn() const { return values_[VSync] != 0; }
    // The volumes into an audio output (the runners call it each frame, so a change is heard at once).
    void ApplyTo(vq::OpenAlOutput& output) const;
    // Steps a setting within its range, stores and applies it.
    void Change(Id id, int steps);
    // Waits for the key of that action (see above).
    void BeginRebind(vq::CarControls::Action action);
    bool Rebinding() const { return rebinding_ >= 0; }
    // Takes a key for the action being rebound; false (and Message says why) when it is refused.
    bool TakeKey(vq::Key key);

    // Actions of the screen's controls.
    void OpenSettings();
    void CloseSettings();
    void MasterDown() { Change(Master, -1); }
    void MasterUp() { Change(Master, 1); }
    void MusicDown() { Change(Music, -1); }
    void MusicUp() { Change(Music, 1); }
    void EffectsDown() { Change(Effects, -1); }
    void EffectsUp() { Change(Effects, 1); }
    void SteeringDown() { Change(Steering, -1); }
    void SteeringUp() { Change(Steering, 1); }
    void DeadZoneDown() { Change(DeadZone, -1); }
    void DeadZoneUp() { Change(DeadZone, 1); }
    void RumbleToggle() { Change(Rumble, values_[Rumble] ? -1 : 1); }
    void QualityDown() { Change(Quality, -1); }
    void QualityUp() { Change(Quality, 1); }
    void ShadowsToggle() { Change(Shadows, values_[Shadows] ? -1 : 1); }
    void MirrorToggle() { Change(Mirror, values_[Mirror] ? -1 : 1); }
    void GhostToggle() { Change(Ghost, values_[Ghost] ? -1 : 1); }
    void ResolutionDown() { Change(ResolutionScale, -1); }
    void ResolutionUp() { Change(ResolutionScale, 1); }
    void FullScreenToggle() { Change(FullScreen, values_[FullScreen] ? -1 : 1); }
    void VSyncToggle() { Change(VSync, values_[VSync] ? -1 : 1); }

    // Makes rows of the screen that are made only when it first opens (the window's settings), once.
    std::function<void(GameSettings&)> BuildLaterRows;

    // The scene's side of the graphics settings (the mirror), told at the start and on each change.
    std::function<void(const GameSettings&)> GraphicsChanged;
    void RebindThrottle() { BeginRebind(vq::CarControls::Action::Throttle); }
    void RebindBrake() { BeginRebind(vq::CarControls::Action::Brake); }
    void RebindLeft() { BeginRebind(vq::CarControls::Action::Left); }
    void RebindRight() { BeginRebind(vq::CarControls::Action::Right); }
    void RebindHandbrake() { BeginRebind(vq::CarControls::Action::Handbrake); }

protected:
    void OnStart() override;
    void OnFrame() override;

private:
    void Load();
    void Apply();
    void Refresh();
    void Say(std::string text);

    std::array<int, kCount> values_{};
    int rebinding_ = -1;  // the action waiting for its key; -1: none
};
