/*
 * Settings are held as integers in one array indexed by Id, and a table of ranges drives their
 * loading, stepping and display. At the start and again on opening the screen, Load fills the
 * array from the preferences, then Apply pushes the values to the controls, the gamepad and the
 * graphics hook and rewrites the rows. A change from a button is stored and goes through Apply
 * too, while the volumes wait to be pulled through ApplyTo. Key bindings live in the CarControls
 * on the same object. Rebinding spans frames: BeginRebind marks an action, and OnFrame offers
 * pressed keys to TakeKey until one is taken or the wait is cancelled.
 */
#include "game/GameSettings.h"

#include <algorithm>

#include "engine/audio/OpenAlOutput.h"
#include "engine/core/World.h"
#include "engine/platform/Gamepad.h"
#include "engine/platform/Input.h"
#include "engine/platform/Preferences.h"
#include "engine/ui/Text.h"
#include "engine/vehicle/CarController.h"

namespace {

using Action = vq::CarControls::Action;
constexpr size_t kActions = vq::CarControls::kActionCount;
// Indexed by the Action's number, so the order must follow that enum. Each string ends a stored
// preference's name: renaming one would orphan the key a player has saved.
const char* const kActionKeys[kActions] = {"Throttle", "Brake", "Left", "Right", "Handbrake"};
const vq::Key kDefaultKeys[kActions] = {vq::Key::W, vq::Key::S, vq::Key::A, vq::Key::D, vq::Key::Space};

}  // namespace

const vq::ActionTable& GameSettings::ActionList() {
    static const auto table = vq::ActionTable::For<GameSettings>({
        {"OpenSettings", &GameSettings::OpenSettings},     {"CloseSettings", &GameSettings::CloseSettings},
        {"MasterDown", &GameSettings::MasterDown},         {"MasterUp", &GameSettings::MasterUp},
        {"MusicDown", &GameSettings::MusicDown},           {"MusicUp", &GameSettings::MusicUp},
        {"EffectsDown", &GameSettings::EffectsDown},       {"EffectsUp", &GameSettings::EffectsUp},
        {"SteeringDown", &GameSettings::SteeringDown},     {"SteeringUp", &GameSettings::SteeringUp},
        {"DeadZoneDown", &GameSettings::DeadZoneDown},     {"DeadZoneUp", &GameSettings::DeadZoneUp},
        {"RumbleToggle", &GameSettings::RumbleToggle},     {"RebindThrottle", &GameSettings::RebindThrottle},
        {"QualityDown", &GameSettings::QualityDown},       {"QualityUp", &GameSettings::QualityUp},
        {"ShadowsToggle", &GameSettings::ShadowsToggle},   {"MirrorToggle", &GameSettings::MirrorToggle},
        {"GhostToggle", &GameSettings::GhostToggle},
        {"ResolutionDown", &GameSettings::ResolutionDown}, {"ResolutionUp", &GameSettings::ResolutionUp},
        {"FullScreenToggle", &GameSettings::FullScreenToggle}, {"VSyncToggle", &GameSettings::VSyncToggle},
        {"RebindBrake", &GameSettings::RebindBrake},       {"RebindLeft", &GameSettings::RebindLeft},
        {"RebindRight", &GameSettings::RebindRight},       {"RebindHandbrake", &GameSettings::RebindHandbrake},
    });
    return table;
}

// Rows are matched to Id by position alone, so a new Id needs its row at the same place; one left
// out at the end would compile and have a null key and label. The numbers are fallback, min, max,
// step: steering starts at 100 and moves by 10 within 20..200. The id is not checked, so it must
// be below kCount.
const GameSettings::Range& GameSettings::RangeOf(Id id) {
    static const Range ranges[kCount] = {
        {"SettingsMasterVolume", "Master volume", 100, 0, 100, 10},
        {"SettingsMusicVolume", "Music volume", 100, 0, 100, 10},
        {"SettingsEffectsVolume", "Effects volume", 100, 0, 100, 10},
        {"SettingsSteering", "Steering sensitivity", 100, 20, 200, 10},
        {"SettingsPadDeadZone", "Gamepad dead zone", 15, 0, 50, 5},
        {"SettingsRumble", "Gamepad rumble", 1, 0, 1, 1},
        {"SettingsQuality", "Graphics quality", 2, 0, 2, 1},
        {"SettingsShadows", "Shadows", 1, 0, 1, 1},
        {"SettingsMirror", "Ocean mirror", 1, 0, 1, 1},
        {"SettingsGhost", "Best tank's ghost", 1, 0, 1, 1},
        {"SettingsResolutionScale", "Resolution scale", 100, 50, 100, 10},
        {"SettingsFullScreen", "Full screen", 0, 0, 1, 1},
        {"SettingsVSync", "Vertical sync", 1, 0, 1, 1},
    };
    return ranges[id];
}

GameSettings::GameSettings() {
    for (int i = 0; i < kCount; ++i) values_[static_cast<size_t>(i)] = RangeOf(static_cast<Id>(i)).fallback;
}

std::string GameSettings::KeyPref(Action action) {
    return std::string("SettingsKey") + kActionKeys[static_cast<size_t>(action)];
}

void GameSettings::OnStart() {
    Load();
    Apply();
    if (vq::GameObject* panel = SettingsPanel.Get()) panel->SetActive(false);
}

void GameSettings::Load() {
    auto& prefs = world().GetService<vq::Preferences>();
    // Writing the default back means the next load finds a valid number and doesn't log again.
    // Only the preference changes here; the caller sets the value in memory.
    auto revert = [&](const std::string& key, int stored, const std::string& range, int fallback) {
        world().log().Info("Settings: the stored " + key + " " + std::to_string(stored) + " is out of its range " + range +
                           "; back to its default " + std::to_string(fallback));
        prefs.SetInt(key, fallback);
    };
    for (int i = 0; i < kCount; ++i) {
        const Range& r = RangeOf(static_cast<Id>(i));
        int v = prefs.GetInt(r.key, r.fallback);
        if (v < r.min || v > r.max) {
            revert(r.key, v, std::to_string(r.min) + ".." + std::to_string(r.max), r.fallback);
            v = r.fallback;
        }
        values_[i] = v;
    }
    auto* controls = gameObject().GetComponent<vq::CarControls>();
    if (!controls) return;
    for (size_t a = 0; a < kActions; ++a) {
        const std::string key = KeyPref(static_cast<Action>(a));
        const int stored = prefs.GetInt(key, static_cast<int>(kDefaultKeys[a]));
        // Escape cancels a rebind, so it can't drive. The bounds keep the later cast to Key within
        // the known keys.
        const bool known = stored >= 0 && stored < static_cast<int>(vq::kKeyCount) && stored != static_cast<int>(vq::Key::Escape);
        bool taken = false;
        // Only earlier actions are compared, as later ones still hold their bindings from before
        // this load. With S stored for both Throttle and Brake, Throttle is read first and keeps
        // it at this point, and Brake finds it taken.
        for (size_t b = 0; b < a; ++b) taken = taken || static_cast<int>(controls->bindings[b]) == stored;
        // An action's own fixed key is allowed as its binding; another action's is not.
        for (size_t b = 0; b < kActions; ++b)
            taken = taken || (b != a && static_cast<int>(vq::CarControls::FixedKey(static_cast<Action>(b))) == stored);
        if (!known || taken) {
            revert(key, stored, "of keys, each bound once", static_cast<int>(kDefaultKeys[a]));
            controls->bindings[a] = kDefaultKeys[a];
            // A default already taken by an earlier action would be bound twice: that one goes back too.
            for (size_t b = 0; b < a; ++b)
                if (controls->bindings[b] == kDefaultKeys[a]) controls->bindings[b] = kDefaultKeys[b];
        } else {
            controls->bindings[a] = static_cast<vq::Key>(stored);
        }
    }
}

void GameSettings::Apply() {
    if (auto* controls = gameObject().GetComponent<vq::CarControls>()) {
        controls->steerSensitivity = values_[Steering] / 100.0f;
        controls->padDeadZone = values_[DeadZone] / 100.0f;
    }
    world().GetService<vq::Gamepad>().SetRumbleEnabled(values_[Rumble] != 0);
    // Called after a change to any setting, even a volume, so the handler must bear being told the
    // same graphics values again.
    if (GraphicsChanged) GraphicsChanged(*this);
    Refresh();
}

vq::RenderQuality GameSettings::Graphics() const {
    vq::RenderQuality q = vq::RenderQuality::For(static_cast<vq::QualityLevel>(std::clamp(values_[Quality], 0, 2)));
    // The shadow switch overrides the quality level: high quality with shadows off still gets a
    // map size of 0.
    if (!values_[Shadows]) q.shadowMapSize = 0;
    return q;
}

void GameSettings::ApplyTo(vq::OpenAlOutput& output) const {
    output.SetMasterVolume(MasterVolume());
    output.SetBusGain(vq::AudioBus::Music, MusicVolume());
    output.SetBusGain(vq::AudioBus::Effects, EffectsVolume());
}

void GameSettings::Change(Id id, int steps) {
    const Range& r = RangeOf(id);
    // Steps are signed: a dead zone of 15 with -1 becomes 10. A value off the step grid is clamped
    // too, so a volume of 95 with +1 gives 105, then 100.
    const int v = std::clamp(values_[id] + steps * r.step, r.min, r.max);
    // At the end of a range nothing is stored or applied.
    if (v == values_[id]) return;
    values_[id] = v;
    world().GetService<vq::Preferences>().SetInt(r.key, v);
    Apply();
}

void GameSettings::BeginRebind(Action action) {
    rebinding_ = static_cast<int>(action);
    Say(std::string("Press a key for ") + vq::CarControls::ActionName(action) + " (Escape: keep the old one)");
}

// False also covers a cancel and a call with no rebind waiting. After a refusal rebinding_ stays
// set, so the next key is tried for the same action.
bool GameSettings::TakeKey(vq::Key key) {
    auto* controls = gameObject().GetComponent<vq::CarControls>();
    if (rebinding_ < 0 || !controls) return false;
    const auto action = static_cast<Action>(rebinding_);
    if (key == vq::Key::Escape) {
        rebinding_ = -1;
        Say("");
        return false;
    }
    // The action's own binding and fixed key are skipped, so pressing the key it already has is
    // accepted and ends the wait.
    for (size_t b = 0; b < kActions; ++b)
        if (static_cast<int>(b) != rebinding_ &&
            (controls->bindings[b] == key || vq::CarControls::FixedKey(static_cast<Action>(b)) == key)) {
            Say(std::string(vq::KeyName(key)) + " is already " + vq::CarControls::ActionName(static_cast<Action>(b)) +
                "; pick another key");
            return false;
        }
    controls->bindings[static_cast<size_t>(rebinding_)] = key;
    world().GetService<vq::Preferences>().SetInt(KeyPref(action), static_cast<int>(key));
    rebinding_ = -1;
    Say("");
    // Refresh is enough here, since the binding is already live in the controls and no value in
    // the array changed.
    Refresh();
    return true;
}

void GameSettings::OnFrame() {
    if (rebinding_ < 0) return;
    const vq::Input& input = world().GetService<vq::Input>();
    for (size_t k = 0; k < vq::kKeyCount; ++k)
        if (input.KeyDown(static_cast<vq::Key>(k))) {
            (void)TakeKey(static_cast<vq::Key>(k));
            // One key is offered per frame, even if refused; of several down together, the
            // lowest-numbered wins.
            return;
        }
}

void GameSettings::OpenSettings() {
    if (BuildLaterRows) {
        // Moved out and cleared before the call, so the rows are built once even if the builder
        // opens the settings again, and the function outlives its own run.
        const auto build = std::move(BuildLaterRows);
        BuildLaterRows = nullptr;
        build(*this);
    }
    // Must follow the builder: the Refresh inside Apply gives the new rows their text before the
    // panel shows.
    Load();
    Apply();
    if (vq::GameObject* panel = SettingsPanel.Get()) panel->SetActive(true);
}

void GameSettings::CloseSettings() {
    // OnFrame doesn't check whether the panel is open, so a rebind left waiting would seize the
    // next key pressed after closing.
    rebinding_ = -1;
    Say("");
    if (vq::GameObject* panel = SettingsPanel.Get()) panel->SetActive(false);
}

void GameSettings::Say(std::string text) {
    if (vq::Text* t = Message.Get()) t->SetText(std::move(text));
}

// Rows holds the kCount settings first, then the actions: with 13 settings, Throttle is row 13 and
// Handbrake row 17. A short list or a null row is allowed, as some rows are made later.
void GameSettings::Refresh() {
    for (int i = 0; i < kCount && i < static_cast<int>(Rows.size()); ++i) {
        vq::Text* t = Rows[static_cast<size_t>(i)].Get();
        if (!t) continue;
        const Range& r = RangeOf(static_cast<Id>(i));
        static const char* const levels[] = {"low", "medium", "high"};
        // A new on/off setting must be added here, or its row would read "1 %" instead of "on".
        const bool onOff = i == Rumble || i == Shadows || i == Mirror || i == Ghost || i == FullScreen || i == VSync;
        t->SetText(std::string(r.label) + ":  " +
                   (onOff            ? std::string(values_[i] ? "on" : "off")
                    : i == Quality   ? std::string(levels[std::clamp(values_[i], 0, 2)])
                                     : std::to_string(values_[i]) + " %"));
    }
    const auto* controls = gameObject().GetComponent<vq::CarControls>();
    for (size_t a = 0; controls && a < kActions; ++a) {
        const size_t row = static_cast<size_t>(kCount) + a;
        if (row >= Rows.size()) break;
        if (vq::Text* t = Rows[row].Get())
            t->SetText(std::string(vq::CarControls::ActionName(static_cast<Action>(a))) + ":  " +
                       std::string(vq::KeyName(controls->bindings[a])));
    }
}
