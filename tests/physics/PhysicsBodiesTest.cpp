// Rigid bodies: force modes, constraints, adding and removing at run time, sleep, interpolation.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/physics/SphereCollider.h"
#include "tests/physics/PhysicsScene.h"

namespace {

using vq::ForceMode;
using vq::RigidbodyConstraints;
using vq::Vec3;

class PhysicsBodies : public vqtest::PhysicsScene {};

TEST_F(PhysicsBodies, ForceModesTable) {
    // A 2 kg, 1 m cube without gravity or drag: I = m / 6 = 1/3 kg m² about each axis.
    struct Case {
        const char* what;
        ForceMode mode;
        bool torque;
        bool atOffset;  // linear force at 1 m along +x from the centre
        Vec3 input;
        Vec3 dv, dw;
    };
    const float dt = 0.02f, m = 2.0f, inertia = 2.0f / 6.0f;
    const Case cases[] = {
        {"force", ForceMode::Force, false, false, {10, 0, 0}, {10 / m * dt, 0, 0}, {}},
        {"acceleration", ForceMode::Acceleration, false, false, {10, 0, 0}, {10 * dt, 0, 0}, {}},
        {"impulse", ForceMode::Impulse, false, false, {10, 0, 0}, {10 / m, 0, 0}, {}},
        {"velocity change", ForceMode::VelocityChange, false, false, {10, 0, 0}, {10, 0, 0}, {}},
        {"torque", ForceMode::Force, true, false, {0, 1, 0}, {}, {0, 1 / inertia * dt, 0}},
        {"angular acceleration", ForceMode::Acceleration, true, false, {0, 1, 0}, {}, {0, dt, 0}},
        {"angular impulse", ForceMode::Impulse, true, false, {0, 1, 0}, {}, {0, 1 / inertia, 0}},
        {"angular velocity change", ForceMode::VelocityChange, true, false, {0, 1, 0}, {}, {0, 1, 0}},
        // r x F = (1,0,0) x (0,0,10) = (0,-10,0)
        {"force at a point", ForceMode::Force, false, true, {0, 0, 10}, {0, 0, 10 / m * dt}, {0, -10 / inertia * dt, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& box = AddBox(c.what, {0, 10, 0}, Vec3(1.0f), m);
        auto& body = Body(box);
        body.SetUseGravity(false);
        body.SetAngularDrag(0.0f);
        Frame();  // in the simulation, at rest
        if (c.torque)
            body.AddTorque(c.input, c.mode);
        else if (c.atOffset)
            body.AddForceAtPosition(c.input, body.WorldCenterOfMass() + Vec3(1, 0, 0), c.mode);
        else
            body.AddForce(c.input, c.mode);
        Frame();
        EXPECT_NEAR(vq::Distance(body.Velocity(), c.dv), 0.0f, 1e-4f + 1e-3f * vq::Length(c.dv));
        EXPECT_NEAR(vq::Distance(body.AngularVelocity(), c.dw), 0.0f, 1e-4f + 1e-3f * vq::Length(c.dw));
        world().DestroyImmediate(box);
    }
}

TEST_F(PhysicsBodies, FrozenAxesHoldUnderForcesAndGravity) {
    EXPECT_EQ(RigidbodyConstraints::FreezeAll, RigidbodyConstraints::FreezePosition | RigidbodyConstraints::FreezeRotation);
    struct Case {
        const char* what;
        RigidbodyConstraints constraints;
        Vec3 frozenMove;   // axes that must not move (1) [position]
        bool rotationFrozen;
    };
    const Case cases[] = {
        {"all position axes", RigidbodyConstraints::FreezePosition, {1, 1, 1}, false},
        {"x only", RigidbodyConstraints::FreezePositionX, {1, 0, 0}, false},
        {"rotation", RigidbodyConstraints::FreezeRotation, {0, 0, 0}, true},
        {"everything", RigidbodyConstraints::FreezeAll, {1, 1, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& box = AddBox(c.what, {0, 10, 0});
        auto& body = Body(box);
        body.SetConstraints(c.constraints);
        EXPECT_EQ(body.Constraints(), c.constraints);
        const vq::Quat startRotation = box.transform().Rotation();
        for (int i = 0; i < 25; ++i) {
            body.AddForce({30, 0, 30});
            body.AddTorque({0, 5, 5});
            Frame();
        }
        const Vec3 moved = box.transform().Position() - Vec3(0, 10, 0);
        for (int axis = 0; axis < 3; ++axis) {
            if (c.frozenMove[axis] > 0)
                EXPECT_NEAR(moved[axis], 0.0f, 1e-4f) << "axis " << axis;
            else
                EXPECT_GT(std::fabs(moved[axis]), 0.5f) << "axis " << axis;
        }
        const float turned = vq::Angle(startRotation, box.transform().Rotation());
        if (c.rotationFrozen)
            EXPECT_NEAR(turned, 0.0f, 1e-3f);
        else
            EXPECT_GT(turned, 10.0f);
        world().DestroyImmediate(box);
    }
}

TEST_F(PhysicsBodies, BodiesAddedAndRemovedAtRunTime) {
    AddGround();
    // Removing: the object stays where it was and its collider turns static.
    auto& shelf = AddBox("Shelf", {0, 5, 0}, {2, 0.2f, 2});
    vq::Ref<vq::RigidBody> shelfBody(&Body(shelf));
    Frames(10);
    world().Destroy(Body(shelf));
    Frame();
    EXPECT_FALSE(shelfBody);
    const float height = shelf.transform().Position().y;
    EXPECT_LT(height, 5.0f);
    Frames(25);
    EXPECT_EQ(shelf.transform().Position().y, height) << "no longer falls";
    auto& dropped = AddBox("Dropped", {0, 7, 0});
    RunFor(2.0);
    EXPECT_NEAR(dropped.transform().Position().y, height + 0.1f + 0.5f, 0.03f) << "lands on the now static shelf";

    // Adding one to the static shelf makes both fall to the road.
    shelf.AddComponent<vq::RigidBody>(5.0f);
    RunFor(3.0);
    EXPECT_NEAR(shelf.transform().Position().y, 0.1f, 0.03f);
    EXPECT_NEAR(dropped.transform().Position().y, 0.7f, 0.03f);

    // A second body on one object is refused, not doubled.
    shelf.AddComponent<vq::RigidBody>();
    EXPECT_TRUE(LoggedError("already has a RigidBody"));

    // A body takes the static colliders already below it at once (a query before the next step
    // finds them on it): one on a child made after its object, and one on an older object moved
    // below its object.
    auto& crate = world().CreateObject("Crate");
    crate.transform().SetPosition({6, 3, 0});
    world().CreateObject("Lid", &crate.transform()).AddComponent<vq::BoxCollider>();
    auto& older = AddBox("Older", {-6, 3, 0}, Vec3(1.0f), 0.0f);
    auto& holder = world().CreateObject("Holder");
    holder.transform().SetPosition({-6, 3, 0});
    older.transform().SetParent(&holder.transform());
    Frame();
    for (vq::GameObject* o : {&crate, &holder}) {
        auto& body = o->AddComponent<vq::RigidBody>();
        const auto hit = physics().Raycast(o->transform().Position() + Vec3(0, 5, 0), {0, -1, 0}, 10.0f);
        ASSERT_TRUE(hit) << o->Name();
        EXPECT_EQ(hit->rigidbody, &body) << o->Name();
    }
    RunFor(2.0);
    EXPECT_NEAR(crate.transform().Position().y, 0.5f, 0.03f) << "landed on its lid's box";
    EXPECT_NEAR(holder.transform().Position().y, 0.5f, 0.03f) << "landed on the moved box";
}

TEST_F(PhysicsBodies, BodiesTakenOutInAnyOrderLeaveTheOthersMovingAndComeBackMoving) {
    // Falling boxes, two of them kinematic (Bullet keeps those off its list of moving bodies),
    // taken out and put back in a scattered order.
    std::vector<vq::GameObject*> boxes;
    for (int i = 0; i < 12; ++i) {
        boxes.push_back(&AddBox("Box" + std::to_string(i), {3.0f * static_cast<float>(i), 50, 0}));
        if (i == 4 || i == 9) Body(*boxes.back()).SetKinematic(true);
    }
    Frames(5);
    const std::vector<int> out = {3, 9, 0, 11, 7};
    for (int i : out) Body(*boxes[static_cast<size_t>(i)]).SetEnabled(false);
    std::vector<float> before;
    for (auto* b : boxes) before.push_back(b->transform().Position().y);
    Frames(20);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const bool still = i == 4 || i == 9 || std::find(out.begin(), out.end(), i) != out.end();
        if (still)
            EXPECT_EQ(boxes[static_cast<size_t>(i)]->transform().Position().y, before[static_cast<size_t>(i)]);
        else
            EXPECT_LT(boxes[static_cast<size_t>(i)]->transform().Position().y, before[static_cast<size_t>(i)] - 0.5f);
    }
    for (int i : {0, 11}) Body(*boxes[static_cast<size_t>(i)]).SetEnabled(true);
    const float y0 = boxes[0]->transform().Position().y, y11 = boxes[11]->transform().Position().y;
    Frames(20);
    EXPECT_LT(boxes[0]->transform().Position().y, y0 - 0.5f);
    EXPECT_LT(boxes[11]->transform().Position().y, y11 - 0.5f);
    EXPECT_EQ(boxes[3]->transform().Position().y, before[3]);
}

// The step skips colliders whose transforms did not change and keeps each collider's body; a change
// above a collider, a new parent or a new layer must still reach the simulation.
TEST_F(PhysicsBodies, CollidersFollowChangesAboveThemParentsAndLayers) {
    AddGround();
    auto& holder = world().CreateObject("Holder");
    auto& wall = world().CreateObject("Wall", &holder.transform());
    wall.transform().SetLocalPosition({0, 1, 10});
    wall.AddComponent<vq::BoxCollider>(vq::Vec3(4, 2, 0.5f));
    Frames(2);
    const auto hitZ = [&](uint32_t mask = vq::PhysicsWorld::kDefaultRaycastLayers) {
        auto hit = physics().Raycast({0, 1, 0}, {0, 0, 1}, 100.0f, mask);
        return hit ? hit->point.z : -1.0f;
    };
    EXPECT_NEAR(hitZ(), 9.75f, 1e-3f);
    holder.transform().SetPosition({0, 0, 20});  // only the parent moves
    Frame();
    EXPECT_NEAR(hitZ(), 29.75f, 1e-3f) << "a static collider follows its parent";

    wall.SetLayer(5);  // unmoved, on another layer
    Frame();
    EXPECT_LT(hitZ(1u << 0), 0.0f) << "the old layer no longer sees it";
    EXPECT_NEAR(hitZ(1u << 5), 29.75f, 1e-3f);

    // Lifted clear of the ray, then moved under a body: it joins that body and falls with it.
    holder.transform().SetPosition({0, 5, 20});
    Frame();
    EXPECT_LT(hitZ(1u << 5), 0.0f);
    auto& crate = AddBox("Crate", {0, 8, 30}, vq::Vec3(1.0f), 10.0f);
    wall.transform().SetParent(&crate.transform());
    RunFor(3.0);
    EXPECT_NEAR(wall.transform().Position().y, 1.0f, 0.05f) << "the wall, now part of the crate, rests on the road";
    auto hit = physics().Raycast({0, 1, 0}, {0, 0, 1}, 100.0f, 1u << 5);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->rigidbody, crate.GetComponent<vq::RigidBody>());
}

TEST_F(PhysicsBodies, CenterOfMassFollowsTheCollidersUnlessSet) {
    auto& car = world().CreateObject("Car");
    car.transform().SetPosition({0, 20, 0});
    car.transform().SetRotation(vq::Euler(0, 90, 0));
    auto& body = car.AddComponent<vq::RigidBody>();
    body.SetUseGravity(false);
    auto& big = world().CreateObject("Big", &car.transform());
    big.transform().SetLocalPosition({1, 0, 0});
    big.AddComponent<vq::BoxCollider>(Vec3(2.0f));  // 8 m³
    auto& small = world().CreateObject("Small", &car.transform());
    small.transform().SetLocalPosition({-1, 0, 0});
    small.AddComponent<vq::BoxCollider>();  // 1 m³
    Frame();
    EXPECT_NEAR(vq::Distance(body.CenterOfMass(), {7.0f / 9.0f, 0, 0}), 0.0f, 1e-5f) << "volume-weighted";
    // Turned 90° about y, local +x points along world -z.
    EXPECT_NEAR(vq::Distance(body.WorldCenterOfMass(), {0, 20, -7.0f / 9.0f}), 0.0f, 1e-4f);
    body.SetCenterOfMass({0, -0.5f, 0});
    EXPECT_NEAR(vq::Distance(body.WorldCenterOfMass(), {0, 19.5f, 0}), 0.0f, 1e-4f);
    EXPECT_NEAR(vq::Distance(car.transform().Position(), {0, 20, 0}), 0.0f, 1e-5f) << "the object stays put";
    // A push through the centre of mass does not turn the body.
    body.AddForceAtPosition({0, 0, 100}, body.WorldCenterOfMass(), ForceMode::Impulse);
    Frame();
    EXPECT_LT(vq::Length(body.AngularVelocity()), 1e-4f);
    body.ResetCenterOfMass();
    Frame();
    EXPECT_NEAR(body.CenterOfMass().x, 7.0f / 9.0f, 1e-5f);
}

// A new car is set up as traffic sets one up: body and colliders made, then settings and the
// centre of mass read and moved, all before its first step. The body is made only then, and must
// act on every one of them.
TEST_F(PhysicsBodies, SettingsGivenBeforeTheFirstStepHoldWhenTheBodyIsMade) {
    auto& car = world().CreateObject("Car");
    car.transform().SetPosition({0, 20, 0});
    auto& body = car.AddComponent<vq::RigidBody>();
    auto& big = world().CreateObject("Big", &car.transform());
    big.transform().SetLocalPosition({1, 0, 0});
    big.AddComponent<vq::BoxCollider>(Vec3(2.0f));
    auto& small = world().CreateObject("Small", &car.transform());
    small.transform().SetLocalPosition({-1, 0, 0});
    small.AddComponent<vq::BoxCollider>();
    body.SetMass(4.0f);
    body.SetUseGravity(false);
    body.SetConstraints(RigidbodyConstraints::FreezePositionZ);
    EXPECT_NEAR(vq::Distance(body.CenterOfMass(), {7.0f / 9.0f, 0, 0}), 0.0f, 1e-5f) << "read before any step";
    body.SetCenterOfMass(body.CenterOfMass() + Vec3(0, -0.5f, 0));
    body.SetKinematic(true);
    body.SetKinematic(false);

    auto& pinned = AddBox("Pinned", {10, 20, 0});
    Body(pinned).SetKinematic(true);

    Frame();
    EXPECT_NEAR(vq::Distance(body.WorldCenterOfMass(), {7.0f / 9.0f, 19.5f, 0}), 0.0f, 1e-4f);
    body.AddForceAtPosition({8, 0, 8}, body.WorldCenterOfMass(), ForceMode::Impulse);
    EXPECT_NEAR(vq::Distance(body.Velocity(), {2, 0, 0}), 0.0f, 1e-4f) << "4 kg, z frozen";
    Frames(10);
    EXPECT_NEAR(car.transform().Position().y, 20.0f, 1e-4f) << "no gravity";
    EXPECT_LT(vq::Length(body.AngularVelocity()), 1e-4f) << "pushed through its centre of mass";
    EXPECT_NEAR(pinned.transform().Position().y, 20.0f, 1e-5f) << "kinematic: gravity does not move it";
}

TEST_F(PhysicsBodies, DisablingAColliderTakesItOut) {
    AddGround();
    auto& box = AddBox("Box", {0, 2, 0});
    auto* collider = box.GetComponent<vq::BoxCollider>();
    collider->SetEnabled(false);
    RunFor(1.0);
    EXPECT_LT(box.transform().Position().y, -1.0f) << "fell through: no shape";
    box.transform().SetPosition({0, 2, 0});
    Body(box).SetVelocity({});
    collider->SetEnabled(true);
    RunFor(1.5);
    EXPECT_NEAR(box.transform().Position().y, 0.5f, 0.02f);
}

TEST_F(PhysicsBodies, SleepingAndWaking) {
    AddGround();
    auto& resting = AddBox("Resting", {0, 0.5f, 0});
    RunFor(3.0);
    EXPECT_TRUE(Body(resting).IsSleeping()) << "a resting body falls asleep by itself";
    Body(resting).WakeUp();
    EXPECT_FALSE(Body(resting).IsSleeping());

    auto& floating = AddBox("Floating", {5, 4, 0});
    Frame();
    Body(floating).Sleep();
    EXPECT_TRUE(Body(floating).IsSleeping());
    const float height = floating.transform().Position().y;
    RunFor(1.0);
    EXPECT_EQ(floating.transform().Position().y, height) << "asleep in mid-air, it stays";
    Body(floating).AddForce({0, 0, 0});
    EXPECT_TRUE(Body(floating).IsSleeping()) << "a zero force wakes nothing";
    Body(floating).AddForce({0, 1, 0});
    EXPECT_FALSE(Body(floating).IsSleeping());
    RunFor(1.5);
    EXPECT_NEAR(floating.transform().Position().y, 0.5f, 0.03f) << "awake, it falls";
}

class PhysicsInterpolation : public vqtest::PhysicsScene {
protected:
    PhysicsInterpolation() : PhysicsScene(1.0f / 60.0f) {}
};

TEST_F(PhysicsInterpolation, DrawsBetweenStepsWithoutChangingTheSimulation) {
    auto& smooth = AddBox("Smooth", {0, 50, 0});
    auto& plain = AddBox("Plain", {5, 50, 0});
    Body(smooth).SetInterpolation(vq::RigidbodyInterpolation::Interpolate);
    bool sawBetween = false;
    for (int i = 0; i < 60; ++i) {
        Frame();
        const float drawn = smooth.transform().Position().y;
        const float simulated = Body(smooth).Position().y;
        EXPECT_EQ(simulated, Body(plain).Position().y) << "frame " << i;
        EXPECT_EQ(plain.transform().Position().y, Body(plain).Position().y);
        // Falling: the drawn pose trails the latest step by less than one step's fall.
        EXPECT_GE(drawn, simulated - 1e-5f);
        EXPECT_LE(drawn, simulated - Body(smooth).Velocity().y * 0.02f + 1e-4f);
        sawBetween = sawBetween || drawn > simulated + 1e-3f;
    }
    EXPECT_TRUE(sawBetween);
    // A transform the game sets wins over the drawn pose.
    smooth.transform().SetPosition({0, 100, 0});
    Frame();
    EXPECT_GT(Body(smooth).Position().y, 99.0f);
}

}  // namespace
