// The driving HUD's readouts: speed, gear and engine speed and cash while driving, and a minimap of the roads around the
// car with the car and the nearest traffic, everything kept inside the map's frame.

#include <cmath>

#include "engine/platform/Preferences.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiRect.h"
#include "game/DrivingHud.h"
#include "game/canvas_handler.h"
#include "tests/support/GameSceneFixture.h"

namespace {

using DrivingHudScene = vqtest::GameSceneFixture;

// An item counts as drawn when the alpha of its background is above zero. Items not in use stay in
// the HUD's lists, so the length of a list says nothing about what is visible.
bool Drawn(const vq::UiRect& r) { return r.background.w > 0.0f; }

TEST_F(DrivingHudScene, ShowsSpeedCashAndAMapOfTheRoadsAndTrafficAroundTheCar) {
    Frame();
    canvas_handler& game = *canvas_handler::instance;
    auto* hud = game.gameObject().GetComponent<DrivingHud>();
    ASSERT_NE(hud, nullptr);
    // Stored after the first frame, so the cash readout has to follow the preference rather than a
    // value taken at the start.
    services.platform.preferences.SetInt("DriftCount", 1234);
    game.Play();
    RunFor(6.0);
    ASSERT_TRUE(game.GamePlay->Shown());
    EXPECT_EQ(hud->CashText->Value(), "$ 1234");
    const std::string speed = hud->SpeedText->Value();
    // The length is checked first because size() - 5 would wrap round on a shorter text and make
    // substr throw. Only the unit is compared, as the speed itself depends on the drive.
    ASSERT_GE(speed.size(), 5u);
    EXPECT_EQ(speed.substr(speed.size() - 5), " km/h") << speed;
    const std::string engine = hud->EngineText->Value();
    ASSERT_GE(engine.size(), 5u) << "the player's cars have a gearbox";
    EXPECT_EQ(engine.substr(engine.size() - 4), " rpm") << engine;

    const vq::Vec2 half = hud->Minimap->size * 0.5f;
    // Offsets are measured from the centre of the map, so an item fits when its distance from
    // there plus half its size is within half the map. With a half width of 100, an item 20 wide
    // may sit at most 90 from the centre.
    auto inside = [&half](const vq::UiRect& r) {
        return std::fabs(r.offset.x) + r.size.x * 0.5f <= half.x + 1e-3f &&
               std::fabs(r.offset.y) + r.size.y * 0.5f <= half.y + 1e-3f;
    };
    int roads = 0, hidden = 0;
    for (const auto& item : hud->RoadItems) {
        if (!Drawn(*item)) {
            ++hidden;
            continue;
        }
        ++roads;
        EXPECT_TRUE(inside(*item)) << "a road drawn past the map's frame";
    }
    EXPECT_GT(roads, 0) << "the car starts on a road";
    EXPECT_GT(hidden, 0) << "the map shows only the roads near the car";
    int cars = 0;
    for (const auto& item : hud->TrafficItems)
        if (Drawn(*item)) {
            ++cars;
            EXPECT_TRUE(inside(*item));
        }
    EXPECT_GT(cars, 0) << "traffic fills the city around the car";
    EXPECT_EQ(hud->PlayerItem->offset, vq::Vec2(0.0f)) << "the map is centred on the car";
}

}  // namespace
