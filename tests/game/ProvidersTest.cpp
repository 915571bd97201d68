// The game flow's requests to the ad, promotion and prop managers, with and without them in the scene.

#include "ads/AdsManagerScript.h"
#include "promo/Xaro_Manager.h"
#include "tests/game/CanvasScene.h"
#include "engine/render/Renderer.h"
#include "world/UnfreezeManager.h"
#include "world/UnfreezeOnCollision.h"

namespace {

// Checks how the canvas handler's ad, promotion and prop requests reach managers that it finds
// through their static Instance pointers. A test creates the managers it wants, runs a frame so
// they can take their places, then calls the handler and reads counters and flags. Since the
// pointers are static, the case without managers first asserts that two of them are null.
class Providers : public vqtest::CanvasScene {};

TEST_F(Providers, RequestsReachEachManagerThroughItsSingleton) {
    world().BeginBuild();
    auto& ads = world().CreateObject("AdsManager").AddComponent<AdsManagerScript>();
    auto& promo = world().CreateObject("Xaro_Manager").AddComponent<Xaro_Manager>();
    promo.Xaro_AdURL.clear();  // no feed: the main set stays not ready, so resets count as ignored
    promo.Xaro_AdURL_Backscreen.clear();
    auto& props = world().CreateObject("UnfreezeManager").AddComponent<UnfreezeManager>();
    auto& cone = world().CreateObject("Cone", &props.transform());
    auto& coneMesh = cone.AddComponent<vq::Renderer>();
    props.UnfreezeRigidbodies.emplace_back(&cone.AddComponent<UnfreezeOnCollision>());
    world().EndBuild();
    Frame();
    EXPECT_EQ(AdsManagerScript::Instance, &ads);
    EXPECT_EQ(Xaro_Manager::Instance, &promo);
    EXPECT_EQ(UnfreezeManager::Instance, &props);

    handler->show_ads();
    handler->WatchVideoAdForFreeFuel();
    handler->GamePlay->SetActive(true);
    handler->Pause_Resume();
    handler->Pause_Resume();
    // The mesh has to be hidden here, or the Enabled check at the end would pass even if
    // ShowAllPhysicalObjects did nothing.
    ASSERT_FALSE(coneMesh.Enabled());
    UnfreezeManager::Instance->ShowAllPhysicalObjects();
    // Nothing is ready yet: nothing is shown or granted, a new load is asked for.
    EXPECT_EQ(ads.InterstitialLoads(), 1);
    EXPECT_EQ(ads.RewardedLoads(), 1);
    EXPECT_FALSE(handler->ExtraFueling);
    EXPECT_EQ(promo.IgnoredResets(), 1);
    EXPECT_TRUE(coneMesh.Enabled());
}

TEST_F(Providers, ALaterAdManagerDestroysItselfAndTheFirstKeepsThePlace) {
    auto& first = world().CreateObject("AdsManager").AddComponent<AdsManagerScript>();
    auto& second = world().CreateObject("AdsManager").AddComponent<AdsManagerScript>();
    auto& secondObject = second.gameObject();
    // Taken before the frame that destroys the object: the plain reference dangles afterwards,
    // while the Ref then tests as false.
    vq::Ref<vq::GameObject> secondRef = &secondObject;
    Frame();
    EXPECT_EQ(AdsManagerScript::Instance, &first);
    EXPECT_FALSE(secondRef);
    world().DestroyImmediate(first.gameObject());
    EXPECT_EQ(AdsManagerScript::Instance, nullptr);
}

TEST_F(Providers, MissingManagersAreSkippedAndTheOperationGoesOn) {
    Frame();
    ASSERT_EQ(AdsManagerScript::Instance, nullptr);
    ASSERT_EQ(Xaro_Manager::Instance, nullptr);
    GiveCar();
    // Shown by hand first, so that its hiding by OnClickFuelFill can be seen.
    handler->fuelEndPanel->SetActive(true);
    handler->OnClickFuelFill();
    EXPECT_TRUE(Shown(handler->GamePlay));
    EXPECT_FALSE(Shown(handler->fuelEndPanel));
    EXPECT_TRUE(handler->IsCallPending("Timer_Start"));
    handler->WatchVideoAdForFreeFuel();
    // The request is recorded in the preferences even though no ad manager is there to serve it.
    EXPECT_EQ(prefs().GetInt("AdForFuel", 0), 1);
    handler->Pause_Resume();
    handler->Pause_Resume();
    EXPECT_TRUE(Shown(handler->GamePlay));
    // Nothing is checked after this call; it passes by returning with no ad manager present.
    handler->show_ads();
}

}  // namespace
