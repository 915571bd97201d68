#pragma once
// The driving HUD's own readouts, beside the drift display (which stays canvas_handler's): the speed,
// the gear and engine speed, the cash total, and a north-up minimap of the roads around the car with the car and the traffic
// near it. Put it on the game flow's object; it draws while the driving HUD is shown.
//
// The engine speed and gear come from the car's CarEngine; a car without one shows neither.
// The speed and engine texts change at most kSpeedRefresh times a second (texts are traced when they change).
// Map items never switch their objects on and off (which the trace would record every time): an
// item out of sight is drawn with no background.

#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"

namespace vq {
class GameObject;
class Text;
class UiRect;
}  // namespace vq

class DrivingHud : public vq::Component {
    VQ_COMPONENT(DrivingHud)
public:
    static constexpr float kSpeedRefresh = 4.0f;  // [Units: 1/s]

    vq::Ref<vq::Text> SpeedText;
    vq::Ref<vq::Text> EngineText;      // gear and engine speed: "3   4200 rpm", "R   1500 rpm"
    vq::Ref<vq::Text> CashText;
    vq::Ref<vq::UiRect> Minimap;       // the map's frame; its children are the items below
    float MapRadius = 120.0f;          // [Units: m] from the car to the map's edge
    float RoadWidth = 14.0f;           // [Units: m]
    std::vector<std::pair<vq::Vec3, vq::Vec3>> Roads;  // centre lines, axis-aligned
    std::vector<vq::Ref<vq::UiRect>> RoadItems;        // one per road
    vq::Ref<vq::UiRect> PlayerItem;                    // with an image, turned to the car's heading
    std::vector<vq::Ref<vq::UiRect>> TrafficItems;     // a pool; the nearest cars get them
    vq::Ref<vq::UiRect> GhostItem;  // where the best tank's car was at this time into its tank

    vq::Vec4 roadColour{0.55f, 0.58f, 0.64f, 0.9f};
    vq::Vec4 trafficColour{0.95f, 0.3f, 0.25f, 0.95f};
    vq::Vec4 ghostColour{0.85f, 0.95f, 1.0f, 0.55f};

protected:
    void OnFrame() override;

private:
    float sinceSpeed_ = 1e9f;
    int shownCash_ = -1;
};
