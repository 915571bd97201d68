// The generated city and the whole loop played on it: menu, garage, drive among the traffic, fuel
// out, continue, home.

#include <set>
#include <string>
#include <vector>

#include "content/Autopilot.h"
#include "content/City.h"
#include "content/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/platform/PlatformServices.h"
#include "engine/render/MediaServices.h"
#include "engine/render/Renderer.h"
#include "engine/vehicle/CarController.h"
#include "game/Booster.h"
#include "game/canvas_handler.h"
#include "traffic/TrafficSignals.h"
#include "tests/platform/TempFolder.h"
#include "tests/support/GameSceneFixture.h"
#include "traffic/LaneBezierHandler.h"
#include "traffic/TrafficLaneManager.h"
#include "traffic/TrafficMapLoader.h"
#include "traffic/VehicleRefData.h"
#include "world/UnfreezeManager.h"

namespace {

// Steps the scene at 30 frames a second and picks up the two singletons once the base fixture is
// constructed. Both pointers are borrowed and may be null, so tests assert them before relying on
// them.
class CityScene : public vqtest::GameSceneFixture {
protected:
    CityScene() : GameSceneFixture(1.0f / 30.0f) {
        h = canvas_handler::instance;
        traffic = TrafficLaneManager::Instance;
    }
    // Places come in the order of the world's object list. Comparing two such vectors therefore
    // checks the order of creation as well as the positions.
    std::vector<vq::Vec3> BuildingPlaces() {
        std::vector<vq::Vec3> out;
        for (vq::GameObject* o : world().Objects())
            if (o->Name() == "Building") out.push_back(o->transform().Position());
        return out;
    }
    // The handle is tested first, so a panel that is missing or destroyed counts as not shown.
    static bool Shown(const vq::Ref<vq::GameObject>& o) { return o && o->Shown(); }

    canvas_handler* h = nullptr;
    TrafficLaneManager* traffic = nullptr;
};

class City : public CityScene {};

TEST_F(City, TheRoadNetworkIsSoundAndNoLaneIsADeadEnd) {
    ASSERT_NE(traffic, nullptr);
    ASSERT_EQ(traffic->TrafficData.size(), 1u);
    const MapTrafficData& map = traffic->TrafficData[0];
    EXPECT_TRUE(TrafficMapLoader::Validate(map).Ok());
    int ordinary = 0;
    std::set<int> intersectionRoads;
    for (size_t r = 0; r < map.RoadData.size(); ++r) {
        const TrafficRoadData& road = map.RoadData[r];
        // A negative IntersectionID marks a street road. Any other value marks a road through a
        // crossing, whose index is kept for comparison with the signals further down.
        if (road.IntersectionID < 0) {
            ++ordinary;
            // One direction of a street per road, so that a lower lane id never means oncoming.
            ASSERT_EQ(road.Lanes.size(), 2u);
            // Each lane's direction is the chord from its point 0 to its point 3. A positive dot
            // product means that the two lanes run less than 90 degrees apart.
            const vq::Vec3 a = road.Lanes[0].Bezier->GetPoint(3) - road.Lanes[0].Bezier->GetPoint(0);
            const vq::Vec3 b = road.Lanes[1].Bezier->GetPoint(3) - road.Lanes[1].Bezier->GetPoint(0);
            EXPECT_GT(glm::dot(a, b), 0.0f) << "road " << r;
        } else {
            intersectionRoads.insert(static_cast<int>(r));
        }
        for (const TrafficLaneData& lane : road.Lanes) EXPECT_FALSE(lane.JointLanes.empty()) << "road " << lane.RoadID;
    }
    const int n = content::CityDesc{}.blocks;
    // A grid of n by n nodes has 2 * n * (n - 1) streets between neighbours, and each street gives
    // one road per direction. With n = 3 that is 12 streets and 24 roads.
    EXPECT_EQ(ordinary, 4 * n * (n - 1));
    // Every node has a signal; every approach road of the city is under exactly one of them.
    const TrafficSignals* signals = world().FindComponent<TrafficSignals>(true);
    ASSERT_NE(signals, nullptr);
    EXPECT_EQ(signals->Nodes.size(), static_cast<size_t>(n * n));
    // The multiset keeps repeats. Equal sets below show that the signals cover exactly the
    // crossing roads, and equal sizes show that no road is listed twice: a road under two nodes
    // would leave the sets equal but make the multiset one larger.
    std::multiset<int> signalled;
    for (const SignalNode& node : signals->Nodes)
        for (const SignalApproach& a : node.Approaches) {
            signalled.insert(a.Road);
            EXPECT_EQ(a.Heads.size(), 1u);
        }
    EXPECT_EQ(std::set<int>(signalled.begin(), signalled.end()), intersectionRoads);
    EXPECT_EQ(signalled.size(), intersectionRoads.size());
    // The roads the lanes run on are on the layer the traffic casts its height rays against.
    auto& physics = world().GetService<vq::PhysicsWorld>();
    EXPECT_EQ(traffic->RoadLayer, physics.GetMask({"Road"}));
    EXPECT_EQ(traffic->PlayerLayer, physics.GetMask({"Player"}));
    EXPECT_EQ(traffic->TrafficActionWhenHit, ActionWhenHit::SmartAIDynamicallyRejoin);
}

TEST_F(City, TheSameSeedBuildsTheSameCityAndAnotherSeedAnother) {
    // Builds a whole second city in a world of its own, with a data folder named after the seed so
    // that the builds do not share files, and returns its building places.
    auto build = [this](uint32_t seed) {
        vq::World other;
        vq::PlatformConfig config;
        config.dataDir = folder.path() / std::to_string(seed);
        vq::InstallPlatform(other, config);
        vq::PhysicsWorld::Install(other);
        vq::InstallMedia(other);
        content::RegisterTypes(other);
        other.BeginBuild();
        canvas_handler& handler = other.CreateObject("Canvas").AddComponent<canvas_handler>();
        content::BuildCity(other, handler, content::CityDesc{seed});
        other.EndBuild();
        std::vector<vq::Vec3> places;
        for (vq::GameObject* o : other.Objects())
            if (o->Name() == "Building") places.push_back(o->transform().Position());
        // The singleton is shared by all worlds, so it is pointed back at the fixture's manager
        // before the second world is destroyed on return. Otherwise later code could reach a
        // manager that is gone.
        TrafficLaneManager::Instance = traffic;
        return places;
    };
    // This holds only while the fixture's own city is built from seed 7.
    EXPECT_EQ(build(7), BuildingPlaces());
    EXPECT_NE(build(8), BuildingPlaces());
}

TEST_F(City, CarsTriggersAndPropsAreInTheScene) {
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->Player_to_creat.size(), static_cast<size_t>(content::kPlayerCars));
    ASSERT_EQ(h->DummyCars.size(), h->Player_to_creat.size());
    // A set drops duplicates, so its size matches the number of cars only if no two cars share a
    // motor torque.
    std::set<float> torques;
    for (const vq::Template* t : h->Player_to_creat) {
        // Each car is made far below the city and destroyed before the next one, so that cars
        // never pile up at the shared spot.
        vq::GameObject& car = world().Instantiate(*t, vq::Vec3(0.0f, -500.0f, 0.0f), vq::Quat(1, 0, 0, 0));
        ASSERT_NE(car.GetComponent<Booster>(), nullptr) << t->name;
        torques.insert(car.GetComponent<vq::CarController>()->tuning.motorTorque);
        std::vector<vq::Collider*> colliders;
        car.GetComponentsInChildren(colliders, true);
        ASSERT_FALSE(colliders.empty());
        // One untagged child collider is enough to fail, as the tag is read from the object that
        // the collider sits on, not from the car's root.
        for (vq::Collider* c : colliders) EXPECT_EQ(c->gameObject().Tag(), "Player") << t->name;
        world().DestroyImmediate(car);
    }
    EXPECT_EQ(torques.size(), h->Player_to_creat.size());
    ASSERT_GE(traffic->CarTemplates.size(), 4u);
    for (const VehicleTrafficData& d : traffic->CarTemplates) {
        vq::GameObject& car = world().Instantiate(*d.VehicleTemplate, vq::Vec3(0.0f, -500.0f, 0.0f), vq::Quat(1, 0, 0, 0));
        auto* refs = car.GetComponent<VehicleRefData>();
        ASSERT_NE(refs, nullptr);
        EXPECT_EQ(refs->Wheels.size(), 4u);
        EXPECT_NE(refs->HazardLightsOff, nullptr);
        EXPECT_NE(refs->HazardLightsOn, nullptr);
        EXPECT_NE(refs->HornAudio, nullptr);
        EXPECT_NE(refs->Rigidbody, nullptr);
        EXPECT_NE(refs->CarHandlerScript, nullptr);
        // The collider is expected on the car's first child, so the order of the children matters
        // here.
        EXPECT_NE(car.transform().Child(0)->gameObject().GetComponent<vq::Collider>(), nullptr);
        world().DestroyImmediate(car);
    }
    for (int k = 1; k <= 4; ++k) {
        vq::GameObject* pad = world().FindIncludingHidden("Booster" + std::to_string(k));
        ASSERT_NE(pad, nullptr);
        EXPECT_EQ(pad->Tag(), "Finish");
        ASSERT_NE(pad->transform().Parent(), nullptr);
        EXPECT_NE(pad->transform().Parent()->gameObject().GetComponent<vq::Renderer>(), nullptr);
    }
    EXPECT_FALSE(world().FindWithTag("Respawn").empty());
    EXPECT_GE(h->Respawn_Objects.size(), 1u);
    EXPECT_LE(h->Respawn_Objects.size(), 6u);
    ASSERT_NE(h->ContactPaticles, nullptr);
    ASSERT_NE(UnfreezeManager::Instance, nullptr);
    EXPECT_FALSE(UnfreezeManager::Instance->UnfreezeRigidbodies.empty());
}

class Loop : public CityScene {};

TEST_F(Loop, MenuGarageDriveAmongTrafficFuelOutContinueAndHome) {
    // Set before the first frame and before the garage opens, so that the count is there when the
    // garage decides whether car 1 can be selected.
    services.platform.preferences.SetInt("TotalWatchedVideos", 10);  // car 1 is open
    Frame();
    h->OnClickGarage();
    // One step on from car 0 leads to car 1, which the name PlayerCar1 confirms below.
    h->Next();
    ASSERT_TRUE(h->SelectPlayerBtn->ActiveSelf());
    h->SelectPlayer();
    h->CloseGarage();
    ASSERT_TRUE(h->Player);
    EXPECT_EQ(h->Player->Name(), "PlayerCar1");

    h->Play();
    RunFor(2.1);
    ASSERT_TRUE(Shown(h->GamePlay));
    EXPECT_EQ(traffic->TotalAIVehicles, 150);
    // Every car's lane starts at least 100 m from the anchor on the car.
    const vq::Vec3 anchor = h->TransformForTraffic->transform().Position();
    for (const TrafficRoadData& road : traffic->ActiveMapTrafficData->RoadData)
        for (const TrafficLaneData& lane : road.Lanes)
            if (!lane.ActiveAIVehicles.empty()) {
                EXPECT_GE(vq::Distance(lane.Bezier->GetPosition(0.0f, true), anchor), 100.0f);
            }
    EXPECT_FALSE(logged().Contains("canvas_handler: the traffic map has room for only", vq::LogLevel::Error));

    // One tank: the fuel-end panel comes 122 s after the HUD; a 10 s pause moves it by 10 s.
    const double wallPressed = world().time().UnscaledNow() - 2.1;
    // Times are measured on the unscaled clock from the press of Play, 2.1 s back, because the 10
    // s pause has to count.
    RunFor(30.0);
    // The same call pauses and resumes, so the two calls must stay paired around the 10 s wait.
    h->Pause_Resume();
    RunFor(10.0);
    h->Pause_Resume();
    while (!Shown(h->fuelEndPanel) && world().time().UnscaledNow() < wallPressed + 140.0) Frame();
    // The wait above gives up 140 s after Play, so a panel that never comes fails here instead of
    // hanging the test.
    ASSERT_TRUE(Shown(h->fuelEndPanel));
    // 134 s is 2 s from Play to the HUD, 122 s of fuel and the 10 s pause. The tolerance of 0.2 s
    // is six frames.
    EXPECT_NEAR(world().time().UnscaledNow() - wallPressed, 134.0, 0.2);
    RunFor(5.2);
    h->OnClickFuelFill();
    EXPECT_TRUE(Shown(h->GamePlay));
    h->Home();
    EXPECT_TRUE(Shown(h->MainMenuPanel));
    // Thirty frames, one second, pass before the traffic count is checked. The anchor must also
    // have left the car, or it would go wherever the car goes.
    Frames(30);
    EXPECT_EQ(traffic->TotalAIVehicles, 0);
    EXPECT_EQ(h->TransformForTraffic->transform().Parent(), nullptr);
    // Error lines are joined into one text, so that a failure prints them all.
    std::string errors;
    for (const auto& l : logged().Lines())
        if (l.level == vq::LogLevel::Error) errors += l.text + "\n";
    EXPECT_TRUE(errors.empty()) << errors;
}

TEST_F(Loop, TheAutopilotDrivesRoundTheBlockAndEarnsDriftCash) {
    // The test presses no button itself: adding the component has to be enough to get a car, start
    // the drive and round four corners within 75 s.
    auto& pilot = world().CreateObject("Autopilot").AddComponent<Autopilot>();
    RunFor(75.0);
    ASSERT_TRUE(h->Player);
    EXPECT_TRUE(Shown(h->GamePlay));
    EXPECT_GE(pilot.CornersPassed(), 4) << "once round the block";
    EXPECT_GT(services.platform.preferences.GetInt("DriftCount", 0), 0);

    // The near traffic's wheels, spokes and all, roll on with the cars' speed.
    struct Rolling {
        vq::Transform* wheel;
        vq::Quat was;
        float expected;  // [Units: degrees] this frame's turn
    };
    std::vector<Rolling> near;
    // Looks for up to 600 frames, 20 s, and stops after the first frame in which a car qualifies.
    for (int frame = 0; frame < 600 && near.empty(); ++frame) {
        Frame();
        for (const TrafficRoadData& road : traffic->ActiveMapTrafficData->RoadData)
            for (const TrafficLaneData& lane : road.Lanes)
                for (const AIVehicleLaneData& e : lane.ActiveAIVehicles) {
                    const VehicleTrafficData& car = *traffic->CarObjects[static_cast<size_t>(e.VehicleID)];
                    // Skips cars that are not in calculation mode 0, are off the road or have no
                    // wheels, and slow ones, whose turn in a single frame would be too small to
                    // judge.
                    if (e.CalculationMode != 0 || e.VehicleSpeed < 0.5f || !car.IsOnRoad || car.Wheels.empty()) continue;
                    ASSERT_GE(car.Wheels[0]->ChildCount(), 2) << "a tyre and its rim";
                    // The expected turn is 360 degrees per unit of distance. At speed 0.5 and 1/30
                    // s a frame that is 6 degrees, of which the check below asks for more than 3.
                    near.push_back({car.Wheels[0], car.Wheels[0]->LocalRotation(), FrameTime() * 360.0f * e.VehicleSpeed});
                }
    }
    ASSERT_FALSE(near.empty()) << "no traffic drove near the player";
    // Exactly one frame may pass between recording and checking, since expected covers a single
    // frame. The raw wheel pointers also rely on the cars still being there.
    Frame();
    for (const Rolling& r : near) EXPECT_GT(vq::Angle(r.was, r.wheel->LocalRotation()), r.expected * 0.5f);
}

}  // namespace
