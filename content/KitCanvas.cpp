/*
 * Adds further interface to a canvas whose handler already has its panels: drift statistics,
 * driving readouts with a minimap, settings and replays. Each feature is a component on the canvas
 * object; the code here creates its texts and buttons, stores pointers to them in the component's
 * fields and binds the buttons to its methods by name. Where a handler's panel is not set, the
 * controls meant for it are skipped. Some settings rows and the whole replays panel are left to
 * callbacks, which the components run later.
 */
#include "content/KitCanvas.h"

#include <string>

#include "content/RoadNetwork.h"
#include "engine/core/World.h"
#include "engine/ui/Animation.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiImage.h"
#include "engine/ui/UiRect.h"
#include "game/DriftStats.h"
#include "game/DrivingHud.h"
#include "game/GameSettings.h"
#include "game/GamepadMenus.h"
#include "game/GhostCar.h"
#include "game/ReplayCamera.h"
#include "game/ReplaysPanel.h"
#include "game/canvas_handler.h"
#include "world/MirrorReflection.h"

namespace content {

namespace {

constexpr int kStatsRows = 9;  // all cars, then up to eight cars
// The minimap's traffic marks are a fixed pool made up front, so this is also the number of cars
// it has marks for.
constexpr int kTrafficMarks = 24;

// Anchor and pivot are fractions, {0, 0} being the top left and y growing downwards. The pivot
// point of the object is put at the anchor point of its parent plus the offset: the Close control,
// with both at {1, 0} and offset {-24, 24}, has its top right corner 24 units in from the right
// edge and 24 below the top.
vq::UiRect& Place(vq::GameObject& o, vq::Vec2 anchor, vq::Vec2 pivot, vq::Vec2 offset, vq::Vec2 size, float textSize,
                  const char* caption = "", vq::Vec4 background = vq::Vec4(0.0f)) {
    auto& r = o.AddComponent<vq::UiRect>();
    r.anchor = anchor;
    r.pivot = pivot;
    r.offset = offset;
    r.size = size;
    r.textSize = textSize;
    r.caption = caption;
    r.background = background;
    return r;
}

vq::GameObject& Object(vq::World& world, const std::string& name, vq::GameObject& parent, bool shown = true) {
    auto& o = world.CreateObject(name, &parent.transform());
    o.SetActive(shown);
    return o;
}

}  // namespace

namespace {

// Unlike the main canvas's controls, these can be bound to any component, and the button itself is
// returned because BackClosers and the replay rows keep pointers to it.
vq::Button& Control(vq::World& world, const std::string& name, vq::GameObject& parent, vq::Component& target,
                    const char* action, vq::Vec2 anchor, vq::Vec2 pivot, vq::Vec2 offset, vq::Vec2 size,
                    const char* caption, float textSize = 26) {
    auto& o = Object(world, name, parent);
    auto& button = o.AddComponent<vq::Button>();
    button.AddBinding(target, action);
    Place(o, anchor, pivot, offset, size, textSize, caption);
    return button;
}

// A screen over everything else, dimmed, with its title at the top and its Close control at the top
// right, which the back key presses too.
vq::GameObject& TitledPanel(vq::World& world, canvas_handler& handler, const std::string& name, const char* title,
                            vq::Component& target, const char* closeAction, float dim) {
    // Starts hidden; the target component is expected to show it, and closeAction names the method
    // on that same component which the Close control calls.
    auto& panel = Object(world, name, handler.gameObject(), false);
    Place(panel, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1280, 720}, 28, "", {0.03f, 0.04f, 0.08f, dim});
    // Drops the last five letters of the name, so "SettingsPanel" gives "SettingsTitle" and
    // "SettingsCloseButton". The name passed in therefore has to end in "Panel".
    auto& heading = Object(world, name.substr(0, name.size() - 5) + "Title", panel).AddComponent<vq::Text>();
    heading.SetText(title);
    Place(heading.gameObject(), {0.5f, 0.0f}, {0.5f, 0.0f}, {0, 30}, {600, 56}, 44);
    // The list grows as panels are built: the statistics and settings controls join while the
    // canvas is made, the replays one only once its panel is built.
    handler.BackClosers.push_back(&Control(world, name.substr(0, name.size() - 5) + "CloseButton", panel, target,
                                           closeAction, {1.0f, 0.0f}, {1.0f, 0.0f}, {-24, 24}, {120, 52}, "Close"));
    return panel;
}

// GameSettings.Rows ends up in two parts: entries 0 to kCount - 1 are the settings by number, and
// the key labels follow, so key a is at kCount + a.
void BuildSettings(vq::World& world, canvas_handler& handler) {
    vq::GameObject& canvas = handler.gameObject();
    auto& settings = canvas.AddComponent<GameSettings>();
    const vq::Vec2 topLeft{0.0f, 0.0f};
    if (vq::GameObject* menu = handler.MainMenuPanel.Get())
        Control(world, "SettingsButton", *menu, settings, "OpenSettings", {1.0f, 0.0f}, {1.0f, 0.0f}, {-30, 152},
                {200, 52}, "Settings");
    if (vq::GameObject* pause = handler.Pause_Panel.Get())
        Control(world, "PauseSettingsButton", *pause, settings, "OpenSettings", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 135},
                {260, 70}, "Settings", 34);

    auto& panel = TitledPanel(world, handler, "SettingsPanel", "Settings", settings, "CloseSettings", 0.94f);
    settings.SettingsPanel = &panel;

    // Sound and steering on the left, the keys on the right.
    struct Row {
        const char* down;
        const char* up;
    };
    // Indexed by setting number, so the entries must keep the order of GameSettings' settings. A
    // null second action marks a toggle with one button. Leaving an entry out still compiles, but
    // the last row then gets null actions.
    const Row rows[GameSettings::kCount] = {{"MasterDown", "MasterUp"},     {"MusicDown", "MusicUp"},
                                            {"EffectsDown", "EffectsUp"},   {"SteeringDown", "SteeringUp"},
                                            {"DeadZoneDown", "DeadZoneUp"}, {"RumbleToggle", nullptr},
                                            {"QualityDown", "QualityUp"},   {"ShadowsToggle", nullptr},
                                            {"MirrorToggle", nullptr},      {"GhostToggle", nullptr},
                                            {"ResolutionDown", "ResolutionUp"}, {"FullScreenToggle", nullptr},
                                            {"VSyncToggle", nullptr}};
    // The window's own settings go on the right, under the keys. They are made when the screen
    // first opens: a run that never opens it has the same objects as before they came.
    constexpr int kLeftRows = GameSettings::ResolutionScale;
    // Captures nothing and takes the world, settings and panel as parameters, so that the copy
    // kept in BuildLaterRows stays valid after this function has returned.
    auto row = [](vq::World& world, GameSettings& settings, vq::GameObject& panel, const Row& r, int i) {
        const vq::Vec2 topLeft{0.0f, 0.0f};
        const bool left = i < kLeftRows;
        // Left rows start at 96 and step by 58, so the second is at 154. The later ones start at
        // 400 on the right, clear of the fifth key row, which runs from 328 to 380; a third one
        // would end at 568, just above the message at 580.
        const float y = left ? 96.0f + static_cast<float>(i) * 58.0f : 400.0f + static_cast<float>(i - kLeftRows) * 58.0f;
        const float x = left ? 40.0f : 680.0f, controls = left ? 450.0f : 1060.0f;
        const std::string n = std::to_string(i);
        auto& label = Object(world, "SettingsRow" + n, panel).AddComponent<vq::Text>();
        Place(label.gameObject(), topLeft, topLeft, {x, y}, {left ? 400.0f : 360.0f, 52}, 24);
        // Writes by index, so Rows must already have been resized to cover it.
        settings.Rows[static_cast<size_t>(i)] = &label;
        if (r.up) {
            Control(world, "SettingsLess" + n, panel, settings, r.down, topLeft, topLeft, {controls, y}, {70, 52}, "-", 32);
            Control(world, "SettingsMore" + n, panel, settings, r.up, topLeft, topLeft, {controls + 80, y}, {70, 52}, "+", 32);
        } else {
            // A toggle has a single button, bound to the first action of its table entry.
            Control(world, "SettingsToggle" + n, panel, settings, r.down, topLeft, topLeft, {controls, y}, {150, 52},
                    "On / off");
        }
    };
    // Makes a slot for each setting before any row is built. The slots from kLeftRows on stay
    // unset until BuildLaterRows runs, so code that goes through Rows must allow for that, and the
    // key labels appended below still begin at kCount.
    settings.Rows.resize(GameSettings::kCount);
    for (int i = 0; i < kLeftRows; ++i) row(world, settings, panel, rows[i], i);
    // The lambda and the table are copied in, because both are locals of this function. The panel
    // is held through a Ref and checked when the callback runs, so nothing is built if it has
    // gone.
    settings.BuildLaterRows = [row, rows, panelRef = vq::Ref<vq::GameObject>(&panel)](GameSettings& s) {
        if (vq::GameObject* p = panelRef.Get())
            for (int i = kLeftRows; i < GameSettings::kCount; ++i) row(s.gameObject().world(), s, *p, rows[i], i);
    };
    // Indexed by CarControls' action number, so the order must match it.
    const char* rebind[vq::CarControls::kActionCount] = {"RebindThrottle", "RebindBrake", "RebindLeft", "RebindRight",
                                                         "RebindHandbrake"};
    for (size_t a = 0; a < vq::CarControls::kActionCount; ++a) {
        const float y = 96.0f + static_cast<float>(a) * 58.0f;
        const std::string n = std::to_string(a);
        auto& label = Object(world, "SettingsKeyRow" + n, panel).AddComponent<vq::Text>();
        Place(label.gameObject(), topLeft, topLeft, {680, y}, {360, 52}, 24);
        // Appended, not written by index: this relies on the resize above and on the keys being
        // added in action order.
        settings.Rows.push_back(&label);
        Control(world, "SettingsRebind" + n, panel, settings, rebind[a], topLeft, topLeft, {1060, y}, {170, 52}, "Change");
    }
    auto& message = Object(world, "SettingsMessage", panel).AddComponent<vq::Text>();
    message.SetColor(vq::Vec4(1.0f, 0.85f, 0.25f, 1.0f));
    Place(message.gameObject(), topLeft, topLeft, {680, 580}, {550, 90}, 22);
    settings.Message = &message;
    // The mirror switch is the ocean mirror's own, the one the diagnostics overlay turns too.
    settings.GraphicsChanged = [](const GameSettings& s) {
        // The mirrors are looked up on each call instead of being kept, so one created after this
        // canvas is found too, and a world without any is simply left alone.
        for (auto* mirror : s.gameObject().world().FindComponents<MirrorReflection>(true))
            mirror->enableMirrorReflection = s.Value(GameSettings::Mirror) != 0;
    };
}

// The replays panel: a row per kept drive, filled when it opens. Made when it first opens: a run
// that never opens it has the same objects as before it came.
void BuildReplays(vq::World& world, canvas_handler& handler) {
    auto& replays = handler.gameObject().AddComponent<ReplaysPanel>();
    if (vq::GameObject* menu = handler.MainMenuPanel.Get())
        Control(world, "ReplaysButton", *menu, replays, "OpenReplays", {1.0f, 0.0f}, {1.0f, 0.0f}, {-30, 212},
                {200, 52}, "Replays");
    // Captures nothing: the handler is taken from canvas_handler::instance when the panel is
    // built, and without one no panel is made.
    replays.BuildPanel = [](ReplaysPanel& r) {
        canvas_handler* game = canvas_handler::instance;
        if (!game) return;
        vq::World& w = r.gameObject().world();
        auto& panel = TitledPanel(w, *game, "ReplaysPanel", "Replays", r, "CloseReplays", 0.92f);
        r.Panel = &panel;
        for (int i = 0; i < ReplaysPanel::kRows; ++i) {
            const std::string n = std::to_string(i);
            // Each row is itself a button with its own action, Watch0, Watch1 and so on, so
            // ReplaysPanel needs one such action for each of its kRows. The captions start empty.
            // Rows are 44 high in steps of 50, which leaves a gap of 6.
            r.Rows.push_back(&Control(w, "ReplayRow" + n, panel, r, ("Watch" + n).c_str(), {0.5f, 0.0f}, {0.5f, 0.0f},
                                      {0, 100.0f + static_cast<float>(i) * 50.0f}, {1160, 44}, "", 20));
        }
        auto& message = Object(w, "ReplaysMessage", panel).AddComponent<vq::Text>();
        message.SetColor(vq::Vec4(1.0f, 0.85f, 0.25f, 1.0f));
        Place(message.gameObject(), {0.5f, 1.0f}, {0.5f, 1.0f}, {0, -12}, {1160, 44}, 22);
        r.Message = &message;
    };
}

}  // namespace

// The handler's MainMenuPanel, Pause_Panel and GamePlay fields must be set before this call, or
// their buttons and readouts are left out without any error.
void BuildKitCanvas(vq::World& world, canvas_handler& handler) {
    vq::GameObject& canvas = handler.gameObject();
    canvas.AddComponent<GamepadMenus>();
    auto& stats = canvas.AddComponent<DriftStats>();

    // The best-drift moment sits beside the drift amount, clear of the drift display itself.
    if (vq::GameObject* hud = handler.GamePlay.Get()) {
        auto& best = Object(world, "BestDriftText", *hud, false).AddComponent<vq::Text>();
        best.SetColor(vq::Vec4(1.0f, 0.85f, 0.25f, 1.0f));
        best.gameObject().AddComponent<vq::Animation>().AddClip({"BestDrift", 0.6f, false, {}});
        // The pivot is on the right edge, so the text takes the space from 590 to 250 units left
        // of the centre and a change of width moves only its left side.
        Place(best.gameObject(), {0.5f, 0.0f}, {1.0f, 0.0f}, {-250, 84}, {340, 48}, 34);
        stats.BestDriftText = &best;
    }

    if (vq::GameObject* hud = handler.GamePlay.Get()) {
        auto& readouts = canvas.AddComponent<DrivingHud>();
        auto& speed = Object(world, "SpeedText", *hud).AddComponent<vq::Text>();
        // Covers 40 to 100 units above the bottom edge; the engine text, whose lower edge is at
        // 98, sits directly on top of it.
        Place(speed.gameObject(), {1.0f, 1.0f}, {1.0f, 1.0f}, {-196, -40}, {220, 60}, 44);
        readouts.SpeedText = &speed;
        auto& engine = Object(world, "EngineText", *hud).AddComponent<vq::Text>();
        Place(engine.gameObject(), {1.0f, 1.0f}, {1.0f, 1.0f}, {-196, -98}, {220, 40}, 28);
        readouts.EngineText = &engine;
        auto& cash = Object(world, "HudCashText", *hud).AddComponent<vq::Text>();
        Place(cash.gameObject(), {0.0f, 0.0f}, {0.0f, 0.0f}, {24, 24}, {260, 50}, 36, "", {0.06f, 0.08f, 0.14f, 0.6f});
        readouts.CashText = &cash;

        auto& map = Object(world, "Minimap", *hud);
        readouts.Minimap = &Place(map, {0.0f, 1.0f}, {0.0f, 1.0f}, {24, -106}, {200, 200}, 20, "",
                                  {0.04f, 0.06f, 0.1f, 0.72f});
        // The roads come from a default CityDesc, so the map matches the city only while the city
        // is laid out from the same values.
        readouts.Roads = BuildNetwork(CityDesc{}).segments;
        for (size_t i = 0; i < readouts.Roads.size(); ++i)
            readouts.RoadItems.push_back(
                &Place(Object(world, "MinimapRoad", map), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {0, 0}, 20));
        // Like the road items, these have a clear background by default and show nothing until
        // they are given a colour. Road items also start with no size; there is one per segment,
        // at the same index as in Roads.
        for (int i = 0; i < kTrafficMarks; ++i)
            readouts.TrafficItems.push_back(
                &Place(Object(world, "MinimapCar", map), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {7, 7}, 20));
        readouts.GhostItem = &Place(Object(world, "MinimapGhost", map), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {11, 11}, 20);
        // The car's mark is an image, which the UI turns with the car's heading (backgrounds stay square).
        auto& me = Object(world, "MinimapPlayer", map);
        auto& arrow = me.AddComponent<vq::UiImage>();
        arrow.SetSprite("drift_wheel");
        arrow.SetFillAmount(1.0f);
        // Taller than wide, so that the direction the car faces can be read from the mark.
        readouts.PlayerItem = &Place(me, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {12, 22}, 20);
    }

    if (vq::GameObject* menu = handler.MainMenuPanel.Get()) {
        auto& open = Object(world, "StatsButton", *menu);
        open.AddComponent<vq::Button>().AddBinding(stats, "OpenStats");
        // The first of three buttons in a column at the menu's right edge: Stats at 92, Settings
        // at 152 and Replays at 212, each 52 high with a gap of 8.
        Place(open, {1.0f, 0.0f}, {1.0f, 0.0f}, {-30, 92}, {200, 52}, 26, "Stats");
    }

    auto& panel = TitledPanel(world, handler, "StatsPanel", "Drift record", stats, "CloseStats", 0.92f);
    stats.StatsPanel = &panel;
    for (int i = 0; i < kStatsRows; ++i) {
        auto& line = Object(world, "StatsLine" + std::to_string(i), panel).AddComponent<vq::Text>();
        // The extra 16 sets the first row apart from the cars: row 0 is at 110, row 1 at 182 and
        // row 8 at 574, ending at 618 in a panel 720 high.
        const float y = 110.0f + static_cast<float>(i) * 56.0f + (i > 0 ? 16.0f : 0.0f);
        Place(line.gameObject(), {0.5f, 0.0f}, {0.5f, 0.0f}, {0, y}, {1200, 44}, i == 0 ? 22 : 19, "",
              i == 0 ? vq::Vec4(0.1f, 0.14f, 0.24f, 0.8f) : vq::Vec4(0.0f));
        stats.StatsLines.push_back(&line);
    }

    BuildSettings(world, handler);
    BuildReplays(world, handler);
    // Added whether or not there is a driving HUD, unlike the minimap's ghost mark, which is made
    // only with GamePlay.
    canvas.AddComponent<GhostCar>();
    // The viewer's camera over a replay being watched, in every world (ReplayCamera.h says why).
    world.CreateObject("ReplayCamera").AddComponent<ReplayCamera>();
}

}  // namespace content
