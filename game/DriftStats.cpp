/*
 * Keeps the drift figures and the best tank's route. OnFrame watches the game's fuel timer: its
 * start begins a tank, and its stop saves the route if that tank set a cash best. In between,
 * OnFrame samples the car's pose, and it also sums up time and distance while the car drifts.
 * Credits arrive separately through the callback set in OnStart and update the stored figures at
 * once. Route points and headings are parallel vectors that have to grow and be replaced together.
 */
#include "game/DriftStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/World.h"
#include "engine/platform/AppFolders.h"
#include "engine/platform/Files.h"
#include "engine/platform/Preferences.h"
#include "engine/ui/Animation.h"
#include "engine/ui/Text.h"
#include "game/canvas_handler.h"

namespace {

// Renaming one of these keys cuts players off from the figures already stored under it.
constexpr const char* kBestDrift = "StatsBestDrift";
constexpr const char* kDrifts = "StatsDrifts";
constexpr const char* kDriftCash = "StatsDriftCash";
constexpr const char* kTanks = "StatsTanks";
constexpr const char* kBestTankCash = "StatsBestTankCash";
constexpr const char* kBestTankDrifts = "StatsBestTankDrifts";
constexpr const char* kDriftTime = "StatsDriftTime";
constexpr const char* kDriftDistance = "StatsDriftDistance";

// Adding to a stored figure never wraps it round to a negative one.
int SaturatingAdd(int a, int b) {
    // The sum is formed in 64 bits, where two ints cannot overflow, and then clamped: INT32_MAX
    // plus 1 stays INT32_MAX.
    const long long sum = static_cast<long long>(a) + b;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int>(sum);
}

std::string Line(const char* who, const DriftStats::Figures& f) {
    char buffer[256];
    // Whole cash per tank, the fraction dropped: 1000 over 3 tanks gives 333. No tanks gives 0
    // instead of a division by zero.
    const int perTank = f.tanks > 0 ? f.driftCash / f.tanks : 0;
    std::snprintf(buffer, sizeof buffer,
                  "%s   best drift +%d   drifts %d   cash %d   best tank %d (%d drifts)   per tank %d   "
                  "drifting %.1f s, %d m",
                  who, f.bestDrift, f.drifts, f.driftCash, f.bestTankCash, f.bestTankDrifts, perTank,
                  f.driftTimeMs / 1000.0, f.driftDistance);
    return buffer;
}

}  // namespace

const vq::ActionTable& DriftStats::ActionList() {
    static const auto table = vq::ActionTable::For<DriftStats>({
        {"OpenStats", &DriftStats::OpenStats},
        {"CloseStats", &DriftStats::CloseStats},
        {"HideBestMoment", &DriftStats::HideBestMoment},
    });
    return table;
}

std::string DriftStats::Key(const char* name, int car) {
    return car < 0 ? std::string(name) : std::string(name) + "_Car" + std::to_string(car);
}

DriftStats::Figures DriftStats::Read(int car) const {
    const auto& p = world().GetService<vq::Preferences>();
    auto get = [&](const char* name) { return p.GetInt(Key(name, car), 0); };
    // Figures is filled by position, so this order has to match the order of its members.
    return {get(kBestDrift), get(kDrifts),     get(kDriftCash),  get(kTanks),
            get(kBestTankCash), get(kBestTankDrifts), get(kDriftTime), get(kDriftDistance)};
}

void DriftStats::Add(const char* name, int car, int amount) {
    auto& p = world().GetService<vq::Preferences>();
    const std::string key = Key(name, car);
    p.SetInt(key, SaturatingAdd(p.GetInt(key, 0), amount));
}

void DriftStats::RaiseTo(const char* name, int car, int value) {
    auto& p = world().GetService<vq::Preferences>();
    const std::string key = Key(name, car);
    // A missing key counts as 0, so a value of 0 or less is never stored.
    if (value > p.GetInt(key, 0)) p.SetInt(key, value);
}

int DriftStats::Car() const {
    const canvas_handler* game = canvas_handler::instance;
    // With no car the result is -1, the index of the overall figures; callers test for it so that
    // they do not count the same thing twice.
    return game && game->Player ? game->PlayerNo : -1;
}

namespace {

std::filesystem::path RouteFile(const vq::World& world) {
    return world.GetService<vq::AppFolders>().DataDir() / "replays" / "best-tank-route.txt";
}

}  // namespace

void DriftStats::LoadRoute() {
    // Cleared first, so a missing or unreadable file leaves an empty route and GhostAt returns
    // nothing.
    bestRoute_.clear();
    const auto file = RouteFile(world());
    if (!vq::files::Exists(file)) return;
    auto text = vq::files::Read(file);
    if (!text) return;
    bestHeading_.clear();
    bestRouteCar_ = 0;
    const char* at = text.Value().c_str();
    int car = 0, used = 0;
    // %n stores how many characters were read, which moves the cursor past the header. Without a
    // "car N" line nothing matches, the cursor stays put and the car stays 0.
    if (std::sscanf(at, "car %d\n%n", &car, &used) == 1 && used > 0) {
        bestRouteCar_ = std::max(0, car);
        at += used;
    }
    bool headed = true;
    for (;;) {
        float x = 0, y = 0, z = 0, heading = 0;
        used = 0;
        const int read = std::sscanf(at, "%f %f %f%n", &x, &y, &z, &used);
        if (read != 3 || used <= 0) break;
        at += used;
        int more = 0;
        // The blank in the format skips line ends too, so after "1 2 3" it would take the next
        // line's x for a heading. Testing for a space at the cursor accepts only a number on the
        // same line. One point without a heading makes the loop below work out all of them.
        if (std::sscanf(at, " %f%n", &heading, &more) == 1 && more > 0 && *at == ' ') at += more;
        else headed = false;
        while (*at == '\n' || *at == '\r') ++at;
        bestRoute_.emplace_back(x, y, z);
        bestHeading_.push_back(heading);
    }
    if (!headed) {
        // An older route: the heading is the way the car went (kept while it stood).
        float last = 0.0f;
        for (size_t i = 0; i < bestRoute_.size(); ++i) {
            const vq::Vec3 d = i + 1 < bestRoute_.size() ? bestRoute_[i + 1] - bestRoute_[i] : vq::Vec3(0.0f);
            // Steps of 0.1 m or less (0.01 squared) keep the previous heading, and so does the
            // last point, whose d is zero. atan2(x, z) gives 0 degrees toward +z and 90 toward +x.
            if (d.x * d.x + d.z * d.z > 0.01f) last = std::atan2(d.x, d.z) * vq::kRad2Deg;
            bestHeading_[i] = last;
        }
    }
}

void DriftStats::SaveRoute() const {
    const auto file = RouteFile(world());
    std::error_code ec;
    // The error code keeps this from throwing; a folder that could not be made shows up as a
    // failed Write below.
    std::filesystem::create_directories(file.parent_path(), ec);
    std::string text = "car " + std::to_string(bestRouteCar_) + "\n";
    char line[96];
    for (size_t i = 0; i < bestRoute_.size(); ++i) {
        const vq::Vec3& p = bestRoute_[i];
        // LoadRoute depends on this layout, including the space before the heading.
        std::snprintf(line, sizeof line, "%.2f %.2f %.2f %.1f\n", static_cast<double>(p.x), static_cast<double>(p.y),
                      static_cast<double>(p.z), static_cast<double>(i < bestHeading_.size() ? bestHeading_[i] : 0.0f));
        text += line;
    }
    if (auto st = vq::files::Write(file, text); !st.Ok())
        world().log().Error("DriftStats: the best tank's route was not kept: " + st.ErrorText());
}

std::optional<vq::Vec3> DriftStats::GhostAt() const {
    if (!tankRunning_ || bestRoute_.size() < 2) return std::nullopt;
    // At 1.1 s this is 4.4: the ghost is 40 % of the way from point 4 to point 5. Both points have
    // to exist, so the ghost ends when the last point is reached.
    const double at = tankSeconds_ / kRouteStep;
    const size_t i = static_cast<size_t>(at);
    if (i + 1 >= bestRoute_.size()) return std::nullopt;
    const float f = static_cast<float>(at - static_cast<double>(i));
    return bestRoute_[i] + (bestRoute_[i + 1] - bestRoute_[i]) * f;
}

std::optional<DriftStats::Pose> DriftStats::GhostPoseAt() const {
    const std::optional<vq::Vec3> at = GhostAt();
    if (!at) return std::nullopt;
    // GhostAt has returned a position, so i and i + 1 are known to lie inside the route.
    const size_t i = static_cast<size_t>(tankSeconds_ / kRouteStep);
    const float f = static_cast<float>(tankSeconds_ / kRouteStep - static_cast<double>(i));
    const float a = i < bestHeading_.size() ? bestHeading_[i] : 0.0f;
    const float b = i + 1 < bestHeading_.size() ? bestHeading_[i + 1] : a;
    // The short way round between the two headings.
    const float turn = std::remainder(b - a, 360.0f);
    // From 350 to 10 degrees the turn is 20, not -340, so halfway gives 360. The result may
    // therefore lie outside 0 to 360.
    return Pose{*at, a + turn * f};
}

void DriftStats::OnStart() {
    LoadRoute();
    // The callback holds a Ref and tests it before use, and OnDestroy takes the callback out
    // again.
    if (canvas_handler* game = canvas_handler::instance)
        game->DriftCredited = [self = vq::Ref<DriftStats>(this)](int cash) {
            if (DriftStats* stats = self.Get()) stats->Credited(cash);
        };
    if (vq::Text* t = BestDriftText.Get()) t->gameObject().SetActive(false);
}

void DriftStats::OnDestroy() {
    if (canvas_handler* game = canvas_handler::instance) game->DriftCredited = nullptr;
}

void DriftStats::BeginTank() {
    tankCash_ = tankDrifts_ = 0;
    tankSeconds_ = 0;
    route_.clear();
    routeHeading_.clear();
    tankIsBest_ = false;
    carTankCash_ = carTankDrifts_ = 0;
    tankCar_ = Car();
    Add(kTanks, -1, 1);
    if (tankCar_ >= 0) Add(kTanks, tankCar_, 1);
}

void DriftStats::Credited(int cash) {
    if (cash <= 0) return;
    const int car = Car();
    if (car != tankCar_ && tankRunning_) {
        // The car was changed in the garage mid-tank: the new car's stint is a tank of its own.
        tankCar_ = car;
        carTankCash_ = carTankDrifts_ = 0;
        if (car >= 0) Add(kTanks, car, 1);
    }
    // Read before note raises the stored best; afterwards the credit could no longer exceed it.
    const bool record = cash > Read(-1).bestDrift;
    tankCash_ = SaturatingAdd(tankCash_, cash);
    ++tankDrifts_;
    carTankCash_ = SaturatingAdd(carTankCash_, cash);
    ++carTankDrifts_;
    auto note = [&](int who, int tankCash, int tankDrifts) {
        RaiseTo(kBestDrift, who, cash);
        Add(kDrifts, who, 1);
        Add(kDriftCash, who, cash);
        RaiseTo(kBestTankCash, who, tankCash);
        RaiseTo(kBestTankDrifts, who, tankDrifts);
    };
    // Also compared before note stores the new total, and once true it holds until the next tank.
    // With a best of 500, two credits of 300 set it at the second, when the tank reaches 600.
    tankIsBest_ = tankIsBest_ || tankCash_ > Read(-1).bestTankCash;
    note(-1, tankCash_, tankDrifts_);
    if (car >= 0) note(car, carTankCash_, carTankDrifts_);
    if (!record) return;
    if (vq::Text* t = BestDriftText.Get()) {
        t->SetText("BEST DRIFT +" + std::to_string(cash));
        t->gameObject().SetActive(true);
        if (auto* pop = t->gameObject().GetComponent<vq::Animation>()) pop->Play();
        // A hide still pending from an earlier record would cut this one short: with records 2 s
        // apart, the second would vanish after 0.5 s.
        CancelCalls("HideBestMoment");
        CallLater("HideBestMoment", kBestMomentSeconds);
    }
}

void DriftStats::HideBestMoment() {
    if (vq::Text* t = BestDriftText.Get()) t->gameObject().SetActive(false);
}

void DriftStats::EndDrift() {
    drifting_ = false;
    // Rounded once per drift rather than per frame, so the fractions of single frames are not
    // lost.
    const int ms = static_cast<int>(std::lround(driftSeconds_ * 1000.0));
    const int metres = static_cast<int>(std::lround(driftMetres_));
    // Reset before the early return, so that a drift too short to count adds nothing to the next
    // one.
    driftSeconds_ = driftMetres_ = 0;
    if (ms <= 0 && metres <= 0) return;
    Add(kDriftTime, -1, ms);
    Add(kDriftDistance, -1, metres);
    if (driftCar_ >= 0) {
        Add(kDriftTime, driftCar_, ms);
        Add(kDriftDistance, driftCar_, metres);
    }
}

void DriftStats::OnFrame() {
    canvas_handler* game = canvas_handler::instance;
    if (!game) return;
    // The pending Timer_Start call stands for a running tank. tankRunning_ still holds the last
    // frame's state until it is set below, which is how the two tests see the start and the stop.
    const bool ticking = game->IsCallPending("Timer_Start");
    if (ticking && !tankRunning_) BeginTank();
    if (!ticking && tankRunning_ && tankIsBest_) {
        bestRoute_ = route_;
        bestHeading_ = routeHeading_;
        bestRouteCar_ = std::max(0, tankCar_);
        SaveRoute();
    }
    tankRunning_ = ticking;
    if (ticking) {
        // One point per step of the tank's own time, so that a ghost runs at the pace it was driven.
        tankSeconds_ += world().time().DeltaTime();
        // Point n is due at n * kRouteStep, the first one at once. A long frame can owe several
        // points, which then share one pose: a first frame of 0.6 s adds points 0, 1 and 2.
        // Skipping them would shift the rest of the route in time.
        if (const vq::GameObject* car = game->Player.Get())
            while (static_cast<double>(route_.size()) * kRouteStep <= tankSeconds_) {
                route_.push_back(car->transform().Position());
                routeHeading_.push_back(vq::EulerAngles(car->transform().Rotation()).y);
            }
    }

    vq::GameObject* car = game->Player.Get();
    const bool drifting = car && game->candrift;
    if (drifting) {
        const vq::Vec3 at = car->transform().Position();
        // The first drifting frame only fixes the car and the starting position; time and distance
        // count from the second. Height is left out of the distance.
        if (!drifting_) {
            drifting_ = true;
            driftCar_ = game->PlayerNo;
        } else {
            driftSeconds_ += world().time().DeltaTime();
            driftMetres_ += vq::Length(vq::Vec3(at.x - lastPosition_.x, 0.0f, at.z - lastPosition_.z));
        }
        lastPosition_ = at;
    } else if (drifting_) {
        // Also reached when the player's car is gone, so the drift is still written, to the car
        // noted at its start.
        EndDrift();
    }
}

void DriftStats::OpenStats() {
    // The rows are filled only here, so credits that arrive while the panel is open show at the
    // next opening.
    FillPanel();
    if (vq::GameObject* panel = StatsPanel.Get()) panel->SetActive(true);
}

void DriftStats::CloseStats() {
    if (vq::GameObject* panel = StatsPanel.Get()) panel->SetActive(false);
}

void DriftStats::FillPanel() {
    const canvas_handler* game = canvas_handler::instance;
    const int cars = CarCount > 0 ? CarCount : game ? static_cast<int>(game->Player_to_creat.size()) : 0;
    for (size_t i = 0; i < StatsLines.size(); ++i) {
        vq::Text* t = StatsLines[i].Get();
        if (!t) continue;
        // Row 0 is car -1, the overall figures; row 1 is car 0, shown as "Car 1". Rows past the
        // last car are blanked.
        const int car = static_cast<int>(i) - 1;
        if (car >= cars) {
            t->SetText("");
            continue;
        }
        const std::string who = car < 0 ? "All cars" : "Car " + std::to_string(car + 1);
        t->SetText(Line(who.c_str(), Read(car)));
    }
}
