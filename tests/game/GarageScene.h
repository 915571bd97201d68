/*
 * Builds a small garage around the canvas, so that tests can browse, buy and swap cars without the
 * full game scene. The constructor fills the handler's references before a test runs its first
 * frame, and display cars and templates share one index, so car n on the stage is car n to drive.
 * The helpers then read the result back from the handler and the traffic manager. The traffic
 * manager is reached through a static pointer, which is cleared before the scene makes its own and
 * again after teardown.
 */
#pragma once
// The canvas with its garage: the stage, lock view, stat texts and bars, four display cars and four
// car templates (a motor only, no wheels), the touch controls on the canvas, a spawn point and a
// traffic manager without maps, so that the anchor's registration can be seen.

#include <string>
#include <vector>

#include "engine/vehicle/CarControls.h"
#include "tests/game/CanvasScene.h"
#include "traffic/TrafficLaneManager.h"

namespace vqtest {

class GarageScene : public CanvasScene {
protected:
    static constexpr int kCars = 4;

    GarageScene() {
        auto& h = *handler;
        auto& canvas = h.gameObject();
        controls = &canvas.AddComponent<vq::CarControls>();
        auto& panel = *h.VehicleSelectionPanel;
        h.LockObj = &AddPanel("LockObj", panel, false);
        h.LockImg = &AddPanel("LockImg", panel, false);
        h.SelectPlayerBtn = &AddPanel("SelectPlayerBtn", panel, false);
        h.CarNoText = &AddText("CarNoText", panel);
        h.SpeedStat = &AddText("SpeedStat", panel);
        h.EngineStat = &AddText("EngineStat", panel);
        h.SteerStat = &AddText("SteerStat", panel);
        h.PriceTxt = &AddText("PriceTxt", panel);
        // The video texts and the fill bar hang under LockObj, which makes them part of the lock
        // view, while the price text sits on the panel and remains for unlocked cars.
        h.PriceVideosText = &AddText("PriceVideosText", *h.LockObj);
        h.TotalVodesWatched = &AddText("TotalVodesWatched", *h.LockObj);
        h.SpeedStatImg = &AddImage("SpeedStatImg", panel);
        h.EngineStatImg = &AddImage("EngineStatImg", panel);
        h.SteerStatImg = &AddImage("SteerStatImg", panel);
        h.VideosFillImg = &AddImage("VideosFillImg", *h.LockObj);
        auto& stage = world().CreateObject("GarageObj");
        // The stage and its cars start inactive, so a display car seen later was switched on by
        // the handler.
        stage.SetActive(false);
        h.GarageObj = &stage;
        templates.resize(kCars);
        for (int n = 0; n < kCars; ++n) {
            auto& display = world().CreateObject("DummyCar" + std::to_string(n), &stage.transform());
            display.SetActive(false);
            h.DummyCars.emplace_back(&display);
            templates[static_cast<size_t>(n)] = &world().AddTemplate(
                "PlayerCar" + std::to_string(n), [](vq::GameObject& root) { root.AddComponent<vq::CarController>(); });
            h.Player_to_creat.push_back(templates[static_cast<size_t>(n)]);
        }
        auto& spawn = world().CreateObject("position_to_creat");
        // The spawn point is away from the origin, so a car that was never placed cannot pass for
        // one that was.
        spawn.transform().SetPosition(vq::Vec3(10.0f, 2.0f, -30.0f));
        h.position_to_creat = &spawn;
        // A static outlives each test's world, so a pointer left by an earlier test is dropped
        // before the new manager is added.
        TrafficLaneManager::Instance = nullptr;
        traffic = &world().CreateObject("TrafficLaneManager").AddComponent<TrafficLaneManager>();
    }
    void TearDown() override {
        CanvasScene::TearDown();
        TrafficLaneManager::Instance = nullptr;
    }

    static std::string Text(const vq::Ref<vq::Text>& t) { return t ? t->Value() : "<none>"; }
    // Reads each car's own flag, so the answer holds while the stage is hidden. With cars 1 and 3
    // active the result goes from -1 to 1 to -2, and further active cars leave it at -2.
    int DisplayedCar() const {
        int shown = -1;
        for (int n = 0; n < kCars; ++n)
            if (handler->DummyCars[static_cast<size_t>(n)]->ActiveSelf()) shown = shown == -1 ? n : -2;
        return shown;  // -1: none, -2: more than one
    }
    // Counts entries by address: 0 means the anchor was never registered, 2 or more that it was
    // added again.
    int AnchorEntries() const {
        int n = 0;
        for (const vq::Transform* t : traffic->TrafficMonitoredTransforms)
            if (t == &handler->TransformForTraffic->transform()) ++n;
        return n;
    }

    vq::CarControls* controls = nullptr;
    TrafficLaneManager* traffic = nullptr;
    std::vector<const vq::Template*> templates;
};

}  // namespace vqtest
