// Sleeping props: frozen and hidden until shown, freed only by the player's colliders, cheap off
// screen, and back to their spawn pose when enabled again after being freed.

#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/MediaServices.h"
#include "engine/render/Renderer.h"
#include "tests/physics/PhysicsScene.h"
#include "world/UnfreezeManager.h"
#include "world/UnfreezeOnCollision.h"

namespace {

using vq::RigidbodyConstraints;

class Unfreeze : public vqtest::PhysicsScene {
protected:
    // The manager's static Instance outlives a world, so it is cleared before the new manager is
    // created. The list is filled last, because it gathers the props that exist at the time of the
    // call.
    Unfreeze() {
        vq::InstallMedia(world());
        cameraObject = &world().CreateObject("MainCamera");
        cameraObject->AddComponent<vq::Camera>();  // at the origin, looking down +z
        AddGround();
        UnfreezeManager::Instance = nullptr;
        manager = &world().CreateObject("PhysicalProps").AddComponent<UnfreezeManager>();
        prop = &AddProp("Cone", vq::Vec3(0.0f, 0.5f, 10.0f));
        body = prop->gameObject().GetComponent<vq::RigidBody>();
        collider = prop->gameObject().GetComponent<vq::BoxCollider>();
        mesh = prop->gameObject().GetComponent<vq::Renderer>();
        manager->PopulateList();
    }
    // Cleared after the base class has ended the world, so the next test does not start with a
    // pointer to a destroyed manager.
    void TearDown() override {
        PhysicsScene::TearDown();
        UnfreezeManager::Instance = nullptr;
    }
    // The prop is a child of the manager. The script is added last, when the collider, body and
    // renderer it controls are already on the object.
    UnfreezeOnCollision& AddProp(const char* name, vq::Vec3 at) {
        auto& o = world().CreateObject(name, &manager->transform());
        o.transform().SetPosition(at);
        o.AddComponent<vq::BoxCollider>(vq::Vec3(1.0f));
        o.AddComponent<vq::RigidBody>(10.0f);
        o.AddComponent<vq::Renderer>();
        return o.AddComponent<UnfreezeOnCollision>();
    }
    // A box flung at the prop from 4 m short of it along z; its collider carries the tag.
    vq::GameObject& Fling(const char* tag, vq::Vec3 target) {
        // At 10 m/s the 4 m take at most 0.4 s. With its gravity off the box flies straight at the
        // target's height, and its 1000 kg against the prop's 10 kg make sure that a freed prop is
        // thrown clear.
        auto& car = AddBox("Car", target - vq::Vec3(0.0f, 0.0f, 4.0f), vq::Vec3(1.0f), 1000.0f);
        car.SetTag(tag);
        auto* b = car.GetComponent<vq::RigidBody>();
        b->SetUseGravity(false);
        b->SetVelocity(vq::Vec3(0.0f, 0.0f, 10.0f));
        return car;
    }
    void LookAway() { cameraObject->transform().SetEulerAnglesWorld(vq::Vec3(0.0f, 180.0f, 0.0f)); }
    void LookBack() { cameraObject->transform().SetEulerAnglesWorld(vq::Vec3(0.0f)); }
    // The resting state, checked both for a new prop and for one sent back to its spawn pose:
    // constraints, gravity and sleep must all agree with the cleared trigger.
    void ExpectFrozenAsleep() {
        EXPECT_FALSE(prop->Triggered());
        EXPECT_EQ(body->Constraints(), RigidbodyConstraints::FreezeAll);
        EXPECT_FALSE(body->UseGravity());
        EXPECT_TRUE(body->IsSleeping());
    }

    vq::GameObject* cameraObject = nullptr;
    UnfreezeManager* manager = nullptr;
    UnfreezeOnCollision* prop = nullptr;
    vq::RigidBody* body = nullptr;
    vq::BoxCollider* collider = nullptr;
    vq::Renderer* mesh = nullptr;
};

TEST_F(Unfreeze, PropsStartHiddenFrozenAndCheapAndTheManagerShowsThemAll) {
    EXPECT_EQ(UnfreezeManager::Instance, manager);
    auto& hidden = AddProp("HiddenCone", vq::Vec3(3.0f, 0.5f, 10.0f));
    hidden.gameObject().SetActive(false);
    // The second call must rebuild the list and not add to it. The constructor has already listed
    // the cone, so appending would give two entries, and the inactive cone must not be listed at
    // all.
    manager->PopulateList();
    ASSERT_EQ(manager->UnfreezeRigidbodies.size(), 1u);
    EXPECT_EQ(manager->UnfreezeRigidbodies[0].Get(), prop);
    Frames(3);
    EXPECT_FALSE(mesh->Enabled());
    ExpectFrozenAsleep();
    // One iteration of each kind keeps a resting prop cheap to solve.
    EXPECT_EQ(body->SolverIterations(), 1);
    EXPECT_EQ(body->SolverVelocityIterations(), 1);

    manager->ShowAllPhysicalObjects();
    Frames(3);
    EXPECT_TRUE(mesh->Enabled());
    EXPECT_TRUE(mesh->IsVisible());
    EXPECT_FALSE(body->IsKinematic());
    EXPECT_TRUE(collider->Enabled());
    EXPECT_TRUE(body->DetectCollisions());
    // Hiding takes effect at once, with no frame in between.
    manager->HideAllPhysicalObjects();
    EXPECT_FALSE(mesh->Enabled());
}

TEST_F(Unfreeze, OnlyAPlayerTaggedColliderSetsAPropFree) {
    manager->ShowAllPhysicalObjects();
    Frames(2);
    const vq::Vec3 target = prop->SpawnedAt();
    auto& traffic = Fling("Untagged", target);
    Frames(40);
    EXPECT_FALSE(prop->Triggered());
    // The car does hit the prop, but the frozen constraints hold it in place within a millimetre.
    EXPECT_NEAR(vq::Distance(prop->transform().Position(), target), 0.0f, 1e-3f);
    // Removed because the next car starts from the same spot and flies the same path.
    world().DestroyImmediate(traffic);

    Fling("Player", target);
    Frames(40);
    EXPECT_TRUE(prop->Triggered());
    EXPECT_EQ(body->Constraints(), RigidbodyConstraints::None);
    EXPECT_TRUE(body->UseGravity());
    EXPECT_EQ(body->Interpolation(), vq::RigidbodyInterpolation::Interpolate);
    // Triggered alone would not show that the body can move; the prop must also have been pushed
    // along the car's path.
    EXPECT_GT(prop->transform().Position().z, target.z + 0.5f);
}

TEST_F(Unfreeze, OffScreenAnUntouchedPropLosesItsColliderAndAFreeOneOnlyItsInterpolation) {
    manager->ShowAllPhysicalObjects();
    Frames(2);
    // The prop is still untouched here, so it can lose its collision altogether: nobody sees it,
    // and turning back restores it within two frames.
    LookAway();
    Frames(2);
    EXPECT_TRUE(body->IsKinematic());
    EXPECT_FALSE(collider->Enabled());
    EXPECT_FALSE(body->DetectCollisions());
    LookBack();
    Frames(2);
    EXPECT_FALSE(body->IsKinematic());
    EXPECT_TRUE(collider->Enabled());

    // Free it in the air, then look away: it keeps falling.
    prop->transform().SetPosition(vq::Vec3(0.0f, 6.0f, 10.0f));
    // The prop hangs frozen at 6 m until the car frees it, which leaves enough height for it to be
    // still falling when the camera turns away.
    Fling("Player", vq::Vec3(0.0f, 6.0f, 10.0f));
    Frames(30);
    ASSERT_TRUE(prop->Triggered());
    LookAway();
    Frames(2);
    EXPECT_EQ(body->Interpolation(), vq::RigidbodyInterpolation::None);
    EXPECT_FALSE(body->IsKinematic());
    EXPECT_TRUE(collider->Enabled());
    // The height is taken after the camera has turned, so the drop measured below happens wholly
    // off screen.
    const float y = prop->transform().Position().y;
    Frames(10);
    EXPECT_LT(prop->transform().Position().y, y - 0.1f);
}

TEST_F(Unfreeze, EnablingAgainReturnsAFreePropToItsSpawnPoseAndLeavesAnUntouchedOneAlone) {
    manager->ShowAllPhysicalObjects();
    Frames(2);
    const vq::Vec3 spawn = prop->SpawnedAt();
    // Untouched: nudged by hand, the re-enable does not put it back.
    prop->transform().SetPosition(spawn + vq::Vec3(0.3f, 0.0f, 0.0f));
    prop->SetEnabled(false);
    prop->SetEnabled(true);
    // Exactly equal: enabling must not write the position of a prop that was never freed.
    EXPECT_EQ(prop->transform().Position(), spawn + vq::Vec3(0.3f, 0.0f, 0.0f));
    prop->transform().SetPosition(spawn);
    Frames(2);

    Fling("Player", spawn);
    Frames(40);
    ASSERT_TRUE(prop->Triggered());
    // A guard for the check that follows: had the prop hardly moved, being at its spawn pose
    // afterwards would prove nothing.
    ASSERT_GT(vq::Distance(prop->transform().Position(), spawn), 0.5f);
    prop->SetEnabled(false);
    prop->SetEnabled(true);
    EXPECT_EQ(prop->transform().Position(), spawn);
    // The return clears the trigger as well, so the prop waits for a new hit from the player.
    ExpectFrozenAsleep();
}

}  // namespace
