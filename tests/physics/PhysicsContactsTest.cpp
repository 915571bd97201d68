// Contact and trigger events: once per entry, to both sides and to the body's object, with the
// impact speed from before the solver; what does not raise them; the layer matrix.

#include <gtest/gtest.h>

#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/SphereCollider.h"
#include "tests/physics/PhysicsScene.h"

namespace {

using vq::RigidbodyConstraints;
using vq::Vec3;
using vqtest::EventRecorder;

// Drops, pushes and overlaps bodies in a small scene, then checks which events were raised and
// where the bodies came to rest. A test attaches EventRecorder components that share the fixture's
// `events` list, lets frames run, and reads the list directly or through Count by receiver and
// kind. Recorders go on before the frames that matter, because an entry is told once and not
// repeated while contact lasts. The list keeps the order of delivery, which the trigger test
// compares as a whole.
class PhysicsContacts : public vqtest::PhysicsScene {};

TEST_F(PhysicsContacts, DroppedBoxRaisesOneCollisionEntryAtImpactSpeedAndComesToRest) {
    auto& ground = AddGround();
    ground.AddComponent<EventRecorder>(&events);
    auto& box = AddBox("Box", {0, 5.5f, 0});  // bottom 5 m above the road
    box.AddComponent<EventRecorder>(&events);

    RunFor(4.0);
    // Both counts are asserted before the loop below, which would check nothing on an empty list.
    ASSERT_EQ(Count("Box", "collision"), 1u) << "one entry, not one per step of contact";
    ASSERT_EQ(Count("Ground", "collision"), 1u);
    // Speed after a free fall of h is sqrt(2gh). A 0.02 s step adds about 0.2 m/s, so the 0.4
    // tolerance below allows for an impact noticed about two steps off.
    const float impact = std::sqrt(2.0f * 9.81f * 5.0f);  // 9.9 m/s
    for (const auto& e : events) {
        SCOPED_TRACE(e.receiver);
        // For the box, other minus this is 0 - (-9.9) = +9.9; for the ground it is -9.9 - 0 =
        // -9.9. The normal flips in the same way, so one sign serves both checks.
        const float sign = e.receiver == "Box" ? 1.0f : -1.0f;  // other minus this
        EXPECT_NEAR(e.relativeVelocity.y, sign * impact, 0.4f);
        EXPECT_NEAR(e.relativeVelocity.x, 0.0f, 1e-3f);
        EXPECT_GE(e.contacts, 1u);
        EXPECT_NEAR(e.firstNormal.y, sign, 1e-3f) << "normals point from the other side toward the receiver";
        EXPECT_EQ(e.otherBody, e.receiver == "Box" ? nullptr : &Body(box));
    }
    EXPECT_NEAR(box.transform().Position().y, 0.5f, 0.02f);
    EXPECT_LT(vq::Length(Body(box).Velocity()), 0.05f);
}

TEST_F(PhysicsContacts, ShapesRestOnTheirScaledSize) {
    AddGround();
    auto& parent = world().CreateObject("Scaled parent");
    parent.transform().SetLocalScale({3, 3, 3});
    struct Case {
        const char* what;
        Vec3 scale;
        bool underParent;
        float restHeight;  // of the object's origin
    };
    // The rest height is half the scaled height: a 1 m box scaled 4 rests at 2, one under the
    // parent scaled 3 at 1.5, and a 2 m capsule scaled 1.5 at 1.5. The lying capsule rests on its
    // radius, 0.25.
    const Case cases[] = {
        {"box 1 m, scaled 2 x 4 x 2", {2, 4, 2}, false, 2.0f},
        {"box under a parent scaled 3", {1, 1, 1}, true, 1.5f},
        {"sphere r 0.5, scaled 2", {2, 2, 2}, false, 1.0f},
        {"capsule along y, 2 m tall", {1, 1, 1}, false, 1.0f},
        {"capsule along x, lying", {1, 1, 1}, false, 0.25f},
        {"capsule along y, height scaled 1.5", {1, 1.5f, 1}, false, 1.5f},
    };
    std::vector<vq::GameObject*> objects;
    float x = -40.0f;
    for (const Case& c : cases) {
        auto& o = world().CreateObject(c.what, c.underParent ? &parent.transform() : nullptr);
        // The addition inside the braces spaces the objects 8 m apart, from x = -32 to x = 8, so
        // that they cannot touch each other.
        o.transform().SetPosition({x += 8.0f, 4, 0});
        o.transform().SetLocalScale(c.scale);
        const std::string what = c.what;
        // rfind with position 0 matches only at the start of the text, so the wording of a case
        // picks its collider. Rewording one can change its shape: whatever starts with neither
        // "box" nor "sphere" becomes a capsule.
        if (what.rfind("box", 0) == 0)
            o.AddComponent<vq::BoxCollider>();
        else if (what.rfind("sphere", 0) == 0)
            o.AddComponent<vq::SphereCollider>(0.5f);
        else
            o.AddComponent<vq::CapsuleCollider>(what.find("along x") != std::string::npos ? 0.25f : 0.5f, 2.0f,
                                                what.find("along x") != std::string::npos ? 0 : 1);
        auto& body = o.AddComponent<vq::RigidBody>();
        // It also keeps the upright capsules standing; tipped over, the 2 m one would rest at its
        // radius of 0.5 instead of 1.0.
        body.SetConstraints(RigidbodyConstraints::FreezeRotation);  // no rolling away
        objects.push_back(&o);
    }
    RunFor(3.0);
    for (size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_NEAR(objects[i]->transform().Position().y, cases[i].restHeight, 0.03f);
    }
}

TEST_F(PhysicsContacts, BodiesThatDetectNoCollisionsTouchNothing) {
    AddGround();
    auto& ghost = AddBox("Ghost", {0, 2, 0});
    Body(ghost).SetDetectCollisions(false);
    RunFor(1.0);
    EXPECT_LT(ghost.transform().Position().y, -1.0f);
    // After 1 s of free fall the ghost is near y = -2.9, well within this 100 m ray. The mask
    // leaves out the road, so a hit here could only mean that the ghost is still seen.
    EXPECT_FALSE(physics().Raycast({0, 10, 0}, {0, -1, 0}, 100.0f, physics().GetMask({"Default"})));
    ghost.transform().SetPosition({0, 2, 0});
    // The fall has built up nearly 10 m/s. It is cleared so that the second drop starts from rest,
    // as the first did.
    Body(ghost).SetVelocity({});
    Body(ghost).SetDetectCollisions(true);
    RunFor(1.5);
    EXPECT_NEAR(ghost.transform().Position().y, 0.5f, 0.02f);
}

TEST_F(PhysicsContacts, TriggerEntryAndExitReachBothSidesAndTheBodysObject) {
    AddGround();
    // A slab of trigger 2..3 m up; the car falls through it onto the road.
    auto& zone = AddTrigger("Zone", {0, 2.5f, 0}, {6, 1, 6});
    zone.AddComponent<EventRecorder>(&events);
    auto& car = world().CreateObject("Car");
    car.transform().SetPosition({0, 5, 0});
    car.AddComponent<vq::RigidBody>(1000.0f);
    car.AddComponent<EventRecorder>(&events);
    auto& shell = world().CreateObject("Shell", &car.transform());
    shell.AddComponent<vq::BoxCollider>(Vec3(1.6f, 0.8f, 4.0f));
    shell.AddComponent<EventRecorder>(&events);

    RunFor(3.0);
    // The shell is 0.8 m high and comes to rest with its top at 0.8, below the slab's underside at
    // 2, so the exit happens before the run ends. Car has no collider of its own and is told
    // because it holds the body.
    for (const char* who : {"Zone", "Shell", "Car"}) {
        SCOPED_TRACE(who);
        EXPECT_EQ(Count(who, "enter"), 1u);
        EXPECT_EQ(Count(who, "exit"), 1u);
    }
    std::vector<std::string> order;
    // The landing on the road is recorded in the same list, so collisions are left out to compare
    // the trigger events alone.
    for (const auto& e : events)
        if (e.kind != "collision") order.push_back(e.receiver + " " + e.kind + " " + e.other);
    // The trigger's object is told first, then the collider that entered, then the object holding
    // its body; leaving follows the same order.
    EXPECT_EQ(order, (std::vector<std::string>{"Zone enter Shell", "Shell enter Zone", "Car enter Zone",
                                               "Zone exit Shell", "Shell exit Zone", "Car exit Zone"}));
    EXPECT_EQ(Count("Car", "collision"), 1u) << "the landing reaches the body's object too";
}

// Destroys whatever body enters, at once, from inside the event. (Components after it on the same
// object would be handed the destroyed collider: it goes last.)
class Shredder : public vq::Component {
    VQ_COMPONENT(Shredder)
protected:
    // A collider without a body, such as the road's, is left alone. Once the call returns, `other`
    // may be gone along with its object, so nothing here touches it afterwards.
    void OnTriggerEntered(vq::Collider& other) override {
        if (vq::RigidBody* body = other.attachedRigidbody()) world().DestroyImmediate(body->gameObject());
    }
};

TEST_F(PhysicsContacts, HandlersMayDestroyWhatEnteredAtOnce) {
    AddGround();
    auto& zone = AddTrigger("Zone", {0, 1, 0}, {20, 2, 20});
    // The recorder is added before the Shredder so that it notes each entry while the entering
    // collider still exists.
    zone.AddComponent<EventRecorder>(&events);
    zone.AddComponent<Shredder>();
    std::vector<vq::Ref<vq::GameObject>> cars;
    for (int i = 0; i < 3; ++i) {
        auto& car = world().CreateObject("Car");
        // The cars start level and 3 m apart, so they reach the zone together without touching
        // each other. Destroying one must not lose the entries of the rest.
        car.transform().SetPosition({3.0f * i, 4, 0});
        car.AddComponent<vq::RigidBody>();
        car.AddComponent<EventRecorder>(&events);
        auto& shell = world().CreateObject("Shell", &car.transform());
        shell.AddComponent<vq::BoxCollider>();
        shell.AddComponent<EventRecorder>(&events);
        // A Ref tests false once its object is destroyed, which the check after the run relies on;
        // a plain pointer would dangle.
        cars.emplace_back(&car);
    }
    RunFor(2.0);
    for (auto& car : cars) EXPECT_FALSE(car);
    EXPECT_EQ(Count("Zone", "enter"), 3u);
    // The zone is told before the shell and the car, and its Shredder destroys them there, so
    // their own recorders never get a turn.
    EXPECT_EQ(Count("Shell", "enter") + Count("Car", "enter"), 0u) << "nothing is told after it was destroyed";
    EXPECT_EQ(Count("Zone", "exit"), 0u);
}

TEST_F(PhysicsContacts, KinematicMovedByItsTransformPushesADynamicBox) {
    AddGround();
    auto& crate = AddBox("Crate", {3, 0.5f, 0});
    crate.AddComponent<EventRecorder>(&events);
    // At y = 0.6 its underside is 0.1 m above the road, so only the crate is in its way.
    auto& pusher = AddBox("Pusher", {0, 0.6f, 0}, {1, 1, 1}, 50.0f);
    Body(pusher).SetKinematic(true);
    RunFor(0.5);  // the crate settles
    const float start = crate.transform().Position().x;
    // The pusher travels 100 x 0.04 = 4 m and its front face ends at x = 4.5. The crate's near
    // face starts at 2.5, so it is shoved about 2 m; the check asks for 1.5.
    for (int i = 0; i < 100; ++i) {  // 2 s at 2 m/s
        pusher.transform().SetPosition(pusher.transform().Position() + Vec3(0.04f, 0, 0));
        Frame();
    }
    EXPECT_GT(crate.transform().Position().x, start + 1.5f);
    EXPECT_NEAR(pusher.transform().Position().y, 0.6f, 1e-5f) << "nothing pushes a kinematic body back";
    EXPECT_NEAR(Body(pusher).Velocity().x, 2.0f, 0.05f) << "its velocity comes from the moves";
    EXPECT_EQ(Count("Crate", "collision"), 2u) << "the road, then the pusher";
}

TEST_F(PhysicsContacts, KinematicBodiesRaiseNothingAgainstStaticOrKinematic) {
    auto& wall = AddBox("Wall", {2, 1, 0}, {0.5f, 2, 4}, 0.0f);
    wall.AddComponent<EventRecorder>(&events);
    auto& other = AddBox("Parked", {4, 1, 0}, {1, 1, 1});
    Body(other).SetKinematic(true);
    other.AddComponent<EventRecorder>(&events);
    auto& mover = AddBox("Mover", {0, 1, 0});
    Body(mover).SetKinematic(true);
    mover.AddComponent<EventRecorder>(&events);
    Frame();  // the first frame takes no step
    // The path crosses the wall (x 1.75 to 2.25) and the parked box (3.5 to 4.5). Each target is
    // built from the body's present position, so 50 moves of 0.2 m add up to 10 m only if a step
    // carries out each one.
    for (int i = 0; i < 50; ++i) {
        Body(mover).MovePosition(Body(mover).Position() + Vec3(0.2f, 0, 0));
        Frame();
    }
    EXPECT_NEAR(mover.transform().Position().x, 10.0f, 1e-4f) << "went through both, unstopped";
    EXPECT_TRUE(events.empty());
}

TEST_F(PhysicsContacts, LayerMatrixStopsTwoLayersColliding) {
    AddGround();
    physics().SetLayerName(9, "Debris");
    physics().SetLayersCollide(9, RoadLayer(), false);
    // The pair was set as (9, road) and is asked for the other way round.
    EXPECT_FALSE(physics().LayersCollide(RoadLayer(), 9)) << "the matrix is symmetric";
    auto& debris = AddBox("Debris", {0, 1, 0});
    debris.SetLayer(9);
    auto& crate = AddBox("Crate", {3, 1, 0});
    crate.AddComponent<EventRecorder>(&events);
    RunFor(1.0);
    EXPECT_LT(debris.transform().Position().y, -1.0f) << "fell through the road";
    EXPECT_NEAR(crate.transform().Position().y, 0.5f, 0.02f);

    // Turned back on, the next debris lands; a layer change on a live object counts as well.
    physics().SetLayersCollide(9, RoadLayer(), true);
    auto& second = AddBox("Second", {6, 1, 0});
    second.SetLayer(9);
    crate.SetLayer(9);
    physics().SetLayersCollide(9, 9, false);
    // It starts right above the crate. Had the two collided, it would rest on top at 1.5; passing
    // through, it reaches the road at 0.5, and the 2.5 m fall takes about 0.7 s of the 1 s run.
    auto& third = AddBox("Third", {3, 3, 0});
    third.SetLayer(9);
    RunFor(1.0);
    EXPECT_NEAR(second.transform().Position().y, 0.5f, 0.02f);
    EXPECT_LT(third.transform().Position().y, 0.7f) << "passed through the crate, now on its layer";
}

}  // namespace
