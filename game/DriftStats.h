#pragma once
// The player's drift record: the largest single credit, the drifts and cash of each tank (the best
// tank and the average), and the total time and distance spent drifting, for every car and over
// all of them. Put it on the game flow's object (with canvas_handler); it is kept in the preferences
// store, so it survives restarts.
//
// What counts: a drift is a credit of drift cash (canvas_handler's DriftCredited); a tank runs from
// the start of the fuel ticks (a drive, or a continue after the refill) until they stop (the tank
// ran dry, or home); an extra tank from a reward video is part of the tank it tops up;
// drift time and distance are those of the player's car while the game says it drifts, written
// when each drift ends. A credit goes to the car being driven.
//
// Preference keys (32-bit integers, default 0), overall and, with "_Car" and the car number
// appended, per car ("StatsBestDrift_Car2"):
//   "StatsBestDrift"       the largest single credit [Units: cash]
//   "StatsDrifts"          credited drifts
//   "StatsDriftCash"       cash earned by drifting
//   "StatsTanks"           tanks started
//   "StatsBestTankCash"    the most cash earned in one tank
//   "StatsBestTankDrifts"  the most drifts credited in one tank
//   "StatsDriftTime"       time spent drifting [Units: ms]
//   "StatsDriftDistance"   distance covered drifting [Units: m]
//
// A credit above the overall best shows the "best drift" moment: BestDriftText (beside the drift
// display, which is left as it is) reads "BEST DRIFT +N" for kBestMomentSeconds and pops.
// The stats panel (OpenStats / CloseStats) shows it all; StatsLines are its rows.
//
// The best tank's route: the car's position every kRouteStep of the tank, kept in the data folder's
// replays folder ("best-tank-route.txt", which the banner-cache sweep never touches) when a tank ends
// that set the best tank's cash; GhostAt gives where that tank's car was at the same time into it,
// GhostPoseAt its heading too. The file: a line "car N" (the car that drove it), then a line
// "x y z heading" per point [Units: m, degrees round y]; a file of three numbers a line (from before
// headings were kept) gives headings from the way the car went, and car 0.

#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"

namespace vq {
class GameObject;
class Text;
}  // namespace vq

class DriftStats : public vq::Component {
    VQ_COMPONENT(DriftStats)
    VQ_ACTIONS()
public:
    static constexpr float kBestMomentSeconds = 2.5f;  // [Units: s, game time]

    // One set of figures, as stored.
    struct Figures {
        int bestDrift = 0, drifts = 0, driftCash = 0, tanks = 0, bestTankCash = 0, bestTankDrifts = 0;
        int driftTimeMs = 0, driftDistance = 0;
    };

    // --- scene ---
    vq::Ref<vq::Text> BestDriftText;
    vq::Ref<vq::GameObject> StatsPanel;
    std::vector<vq::Ref<vq::Text>> StatsLines;  // the overall figures first, then one row per car
    int CarCount = 0;                           // cars with a row; 0: as many as the garage has

    // [car: -1 for the overall figures]
    Figures Read(int car) const;
    static std::string Key(const char* name, int car);

    // Actions.
    void OpenStats();
    void CloseStats();
    void HideBestMoment();

    // A credit of drift cash for the car being driven. [cash: > 0]
    void Credited(int cash);

    static constexpr float kRouteStep = 0.25f;  // [Units: s, game time]
    // Where the best tank's car was this far into its tank; nothing without a route, before the
    // current tank starts or past the route's end.
    std::optional<vq::Vec3> GhostAt() const;
    const std::vector<vq::Vec3>& BestRoute() const { return bestRoute_; }
    struct Pose {
        vq::Vec3 position{0.0f};
        float heading = 0.0f;  // [Units: degrees round y]
    };
    std::optional<Pose> GhostPoseAt() const;
    // The car that drove the best tank (0 is the first).
    int BestRouteCar() const { return bestRouteCar_; }

protected:
    void OnStart() override;
    void OnFrame() override;
    void OnDestroy() override;

private:
    void BeginTank();
    void EndDrift();
    void FillPanel();
    int Car() const;
    void Add(const char* name, int car, int amount);
    void RaiseTo(const char* name, int car, int value);

    bool tankRunning_ = false;
    int tankCash_ = 0, tankDrifts_ = 0;
    // The same for the car of this tank; a car changed mid-tank starts a tank of its own.
    int tankCar_ = -1;
    int carTankCash_ = 0, carTankDrifts_ = 0;
    bool drifting_ = false;
    double driftSeconds_ = 0;
    double driftMetres_ = 0;
    int driftCar_ = -1;
    vq::Vec3 lastPosition_{0.0f};

    void LoadRoute();
    void SaveRoute() const;
    double tankSeconds_ = 0;          // game time into the running tank
    std::vector<vq::Vec3> route_;     // this tank's, one point per kRouteStep
    std::vector<float> routeHeading_, bestHeading_;  // beside route_ and bestRoute_ [Units: degrees]
    int bestRouteCar_ = 0;
    bool tankIsBest_ = false;         // this tank raised the best tank's cash
    std::vector<vq::Vec3> bestRoute_;
};
