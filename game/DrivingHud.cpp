/*
 * Refreshes the driving screen: the cash, speed and engine texts, then a minimap centred on the
 * player's car. Roads, ghost and traffic pass through toMap, which turns world x and z into points
 * from the map's centre. Roads are clipped to the frame, while the ghost and traffic marks are
 * shown whole or not at all. Nothing runs while the play screen is hidden, and the map part needs
 * both a map and a car.
 */
#include "game/DrivingHud.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/World.h"
#include "engine/platform/Preferences.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiRect.h"
#include "engine/vehicle/CarController.h"
#include "engine/vehicle/CarEngine.h"
#include "game/DriftStats.h"
#include "game/GameSettings.h"
#include "game/canvas_handler.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic/VehicleTrafficData.h"

namespace {

void Hide(vq::UiRect* r) {
    // Only the alpha is cleared, and the item stays in place for reuse; showing it again means
    // writing its full colour back.
    if (r) r->background.w = 0.0f;
}

}  // namespace

void DrivingHud::OnFrame() {
    canvas_handler* game = canvas_handler::instance;
    if (!game || !game->GamePlay || !game->GamePlay->Shown()) return;
    vq::GameObject* car = game->Player.Get();

    if (vq::Text* cash = CashText.Get()) {
        const int now = world().GetService<vq::Preferences>().GetInt("DriftCount", 0);
        // The text is set only when the amount differs from the one last shown.
        if (now != shownCash_) {
            shownCash_ = now;
            cash->SetText("$ " + std::to_string(now));
        }
    }
    // Unscaled time keeps the refresh rate independent of the game's time scale. The engine text
    // shares this beat and is updated only along with the speed text.
    sinceSpeed_ += world().time().UnscaledDeltaTime();
    if (vq::Text* speed = SpeedText.Get(); speed && sinceSpeed_ >= 1.0f / kSpeedRefresh) {
        sinceSpeed_ = 0.0f;
        const auto* controller = car ? car->GetComponent<vq::CarController>() : nullptr;
        speed->SetText(std::to_string(static_cast<int>(std::lround(controller ? controller->SpeedKmh() : 0.0f))) +
                       " km/h");
        if (vq::Text* engine = EngineText.Get()) {
            // 3149 rpm is 31.49 hundreds and reads 3100. A car without an engine component gets an
            // empty text.
            const auto* motor = car ? car->GetComponent<vq::CarEngine>() : nullptr;
            // Engine speed in steps of 100 rpm, as a rev counter reads.
            engine->SetText(motor ? (motor->Gear() < 0 ? std::string("R") : std::to_string(motor->Gear())) + "   " +
                                        std::to_string(static_cast<int>(std::lround(motor->Rpm() / 100.0f)) * 100) + " rpm"
                                  : std::string());
        }
    }

    const vq::UiRect* map = Minimap.Get();
    if (!map || !car) return;
    const vq::Vec3 at = car->transform().Position();
    // The shorter side decides, so MapRadius metres fit in every direction: a 200 by 300 map with
    // a radius of 50 m gets 2 points per metre.
    const float scale = std::min(map->size.x, map->size.y) * 0.5f / MapRadius;  // points per metre
    const vq::Vec2 half = map->size * 0.5f;
    // North up: east is right, north (+z) is up the screen.
    auto toMap = [&](float x, float z) { return vq::Vec2((x - at.x) * scale, -(z - at.z) * scale); };

    for (size_t i = 0; i < RoadItems.size() && i < Roads.size(); ++i) {
        vq::UiRect* item = RoadItems[i].Get();
        if (!item) continue;
        const auto& [a, b] = Roads[i];
        const float w = RoadWidth * 0.5f;
        // Each road is drawn as an axis-aligned box, widened by half the road's width on every
        // side. toMap negates z, so the larger z gives the smaller y and belongs in lo.
        vq::Vec2 lo = toMap(std::min(a.x, b.x) - w, std::max(a.z, b.z) + w);
        vq::Vec2 hi = toMap(std::max(a.x, b.x) + w, std::min(a.z, b.z) - w);
        // Only the part inside the map's frame.
        lo = glm::max(lo, -half);
        hi = glm::min(hi, half);
        // Clipping turns a road outside the frame inside out: with half = 100, a road from 120 to
        // 140 ends up with lo 120 and hi 100.
        if (hi.x <= lo.x || hi.y <= lo.y) {
            Hide(item);
            continue;
        }
        item->offset = (lo + hi) * 0.5f;
        item->size = hi - lo;
        item->background = roadColour;
    }

    if (vq::UiRect* me = PlayerItem.Get()) {
        // atan2(x, z) is the heading clockwise from north; a car facing east gives 90 degrees, so
        // the mark turns by -90.
        const vq::Vec3 f = car->transform().Forward();
        // The mark's long side points where the car heads; the UI turns counter-clockwise.
        me->transform().SetLocalRotation(vq::Euler(0.0f, 0.0f, -std::atan2(f.x, f.z) * 57.29578f));
    }

    if (vq::UiRect* ghost = GhostItem.Get()) {
        const auto* settings = gameObject().GetComponent<GameSettings>();
        const auto* stats = gameObject().GetComponent<DriftStats>();
        // Without a GameSettings component the ghost counts as switched on.
        const std::optional<vq::Vec3> was = stats && (!settings || settings->Value(GameSettings::Ghost)) ? stats->GhostAt()
                                                                                                      : std::nullopt;
        const vq::Vec2 m = was ? toMap(was->x, was->z) : vq::Vec2(0.0f);
        const float edge = ghost->size.x * 0.5f;
        if (was && std::fabs(m.x) <= half.x - edge && std::fabs(m.y) <= half.y - edge) {
            ghost->offset = m;
            ghost->background = ghostColour;
        } else {
            Hide(ghost);
        }
    }

    // The nearest traffic inside the frame gets the pool's marks.
    // A mark is kept whole inside the frame.
    const float margin = TrafficItems.empty() || !TrafficItems[0] ? 0.0f : TrafficItems[0]->size.x * 0.5f;
    std::vector<std::pair<float, vq::Vec2>> near;
    if (const TrafficLaneManager* traffic = TrafficLaneManager::Instance)
        for (const auto& data : traffic->CarObjects) {
            const vq::GameObject* other = data ? data->VehicleObj.Get() : nullptr;
            if (!other || !other->Shown()) continue;
            const vq::Vec3 p = other->transform().Position();
            const vq::Vec2 m = toMap(p.x, p.z);
            if (std::fabs(m.x) > half.x - margin || std::fabs(m.y) > half.y - margin) continue;
            // The squared distance sorts in the same order as the distance and needs no root.
            near.emplace_back(m.x * m.x + m.y * m.y, m);
        }
    const size_t shown = std::min(near.size(), TrafficItems.size());
    // Only the marks that will be shown need sorting: with 30 cars and 8 marks, the nearest 8 come
    // first and the rest stay in no set order.
    std::partial_sort(near.begin(), near.begin() + static_cast<long>(shown), near.end(),
                      [](const auto& x, const auto& y) { return x.first < y.first; });
    for (size_t i = 0; i < TrafficItems.size(); ++i) {
        vq::UiRect* item = TrafficItems[i].Get();
        if (!item) continue;
        // Spare marks have to be hidden each time, or they would keep showing cars from an earlier
        // frame.
        if (i >= shown) {
            Hide(item);
            continue;
        }
        item->offset = near[i].second;
        item->background = trafficColour;
    }
}
