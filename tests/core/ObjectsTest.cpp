// Scene objects: handles that turn null, deferred and immediate destruction, hierarchy and poses.

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/SceneFixture.h"

namespace {

using vq::Component;
using vq::GameObject;
using vq::Ref;

class Marker : public Component {
    VQ_COMPONENT(Marker)
public:
    explicit Marker(std::vector<std::string>* destroyed = nullptr) : destroyed_(destroyed) {}

protected:
    void OnDestroy() override {
        if (destroyed_) destroyed_->push_back(gameObject().Name());
    }

private:
    std::vector<std::string>* destroyed_;
};

class Objects : public vqtest::SceneFixture {};

// A small family of classes for the lookups by class.
class Light : public Marker {
    VQ_COMPONENT(Light)
};
class Lamp : public Light {
    VQ_COMPONENT(Lamp)
};

template <int N>
class Kind : public Marker {
    VQ_COMPONENT(Kind)
};

TEST_F(Objects, ComponentsAreFoundByTheirClassAndEveryClassAboveIt) {
    // Each lookup is asked twice and in turns, and among more classes than a lookup remembers
    // answers for, so that an answer remembered for one class is never given for another.
    auto& post = world().CreateObject("Post");
    auto& marker = post.AddComponent<Marker>();
    auto& lamp = post.AddComponent<Lamp>();
    auto& shade = world().CreateObject("Shade");
    auto& light = shade.AddComponent<Light>();
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(post.GetComponent<Marker>(), &marker);
        EXPECT_EQ(post.GetComponent<Light>(), &lamp) << "a Lamp is a Light";
        EXPECT_EQ(post.GetComponent<Lamp>(), &lamp);
        EXPECT_EQ(shade.GetComponent<Lamp>(), nullptr) << "a Light is not a Lamp";
        EXPECT_EQ(shade.GetComponent<Light>(), &light);
        EXPECT_EQ(shade.GetComponent<Marker>(), &light);
        EXPECT_EQ(post.GetComponents<Marker>(), (std::vector<Marker*>{&marker, &lamp}));
        EXPECT_EQ(post.GetComponents<Light>(), (std::vector<Light*>{&lamp}));
        EXPECT_EQ(world().FindComponents<Lamp>(), (std::vector<Lamp*>{&lamp}));
    }
    auto& rack = world().CreateObject("Rack");
    [&]<int... N>(std::integer_sequence<int, N...>) {
        const std::vector<Marker*> kinds{&rack.AddComponent<Kind<N>>()...};
        for (int round = 0; round < 2; ++round)
            EXPECT_EQ((std::vector<Marker*>{rack.GetComponent<Kind<N>>()...}), kinds);
    }(std::make_integer_sequence<int, 20>{});
}

TEST_F(Objects, NormalDestroyWaitsForTheEndOfTheFrameThenHandlesReadNull) {
    std::vector<std::string> destroyed;
    auto& car = world().CreateObject("Car");
    auto& wheel = world().CreateObject("Wheel", &car.transform());
    car.AddComponent<Marker>(&destroyed);
    wheel.AddComponent<Marker>(&destroyed);
    Ref<GameObject> carRef(&car), wheelRef(&wheel);
    Ref<Marker> markerRef(wheel.GetComponent<Marker>());

    world().Destroy(car);
    EXPECT_TRUE(carRef) << "still there until the frame ends";
    EXPECT_TRUE(car.IsBeingDestroyed());
    Frame();
    EXPECT_FALSE(carRef);
    EXPECT_FALSE(wheelRef) << "children go with their parent";
    EXPECT_FALSE(markerRef);
    EXPECT_EQ(destroyed, (std::vector<std::string>{"Car", "Wheel"}));

    // The freed slots are reused, but old handles must not see the newcomers.
    auto& other = world().CreateObject("Other");
    world().CreateObject("Other2");
    EXPECT_FALSE(carRef);
    EXPECT_FALSE(wheelRef);
    EXPECT_TRUE(Ref<GameObject>(&other));
}

TEST_F(Objects, ImmediateDestroyAndComponentDestroy) {
    auto& a = world().CreateObject("A");
    auto& m = a.AddComponent<Marker>();
    Ref<Marker> mRef(&m);
    world().Destroy(m);
    EXPECT_TRUE(mRef);
    Frame();
    EXPECT_FALSE(mRef);
    EXPECT_EQ(a.GetComponent<Marker>(), nullptr);
    EXPECT_TRUE(Ref<GameObject>(&a)) << "destroying a component leaves its object";

    Ref<GameObject> aRef(&a);
    world().DestroyImmediate(a);
    EXPECT_FALSE(aRef);
    EXPECT_EQ(world().Objects().size(), 0u);
}

TEST_F(Objects, ReparentingKeepsTheWorldPoseAndRefusesCycles) {
    auto& parent = world().CreateObject("P");
    parent.transform().SetPosition({10, 0, 0});
    parent.transform().SetRotation(vq::Euler(0, 90, 0));
    parent.transform().SetLocalScale({2, 2, 2});
    auto& child = world().CreateObject("C");
    child.transform().SetPosition({10, 0, 5});
    child.transform().SetParent(&parent.transform());
    EXPECT_NEAR(vq::Distance(child.transform().Position(), {10, 0, 5}), 0.0f, 1e-5f);
    EXPECT_NEAR(vq::Distance(child.transform().LossyScale(), {1, 1, 1}), 0.0f, 1e-5f);
    // Parent's +x after a 90 degree yaw is world -z: local (0,0,-2.5) * scale 2 lands at +5 z... check
    // through the parent's own conversion instead of by hand.
    EXPECT_NEAR(vq::Distance(parent.transform().TransformPoint(child.transform().LocalPosition()),
                             {10, 0, 5}),
                0.0f, 1e-5f);

    child.transform().SetParent(nullptr, false);
    EXPECT_NEAR(vq::Distance(child.transform().Position(), child.transform().LocalPosition()), 0.0f, 1e-6f);

    child.transform().SetParent(&parent.transform());
    parent.transform().SetParent(&child.transform());  // would make a loop
    EXPECT_EQ(parent.transform().Parent(), nullptr);
    EXPECT_EQ(logged().Count(vq::LogLevel::Error), 1);
}

// The world values a transform keeps follow every change above and at it, and equal, bit for bit,
// what a walk up the parent chain works out (which is what they were before they were kept).
TEST_F(Objects, KeptWorldValuesFollowChangesAnywhereUpTheChain) {
    auto& root = world().CreateObject("Root");
    auto& mid = world().CreateObject("Mid", &root.transform());
    auto& leaf = world().CreateObject("Leaf", &mid.transform());
    auto& other = world().CreateObject("Other");
    other.transform().SetPosition({-3, 1, 2});
    vq::Transform& t = leaf.transform();
    t.SetLocalPosition({1, 2, 3});
    const auto walked = [](const vq::Transform& x) {
        vq::Mat4 m(1.0f);
        std::vector<const vq::Transform*> chain;
        for (const vq::Transform* a = &x; a; a = a->Parent()) chain.push_back(a);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            m = m * vq::TRS((*it)->LocalPosition(), (*it)->LocalRotation(), (*it)->LocalScale());
        return m;
    };
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"root moved", [&] { root.transform().SetPosition({5, 0, -2}); }},
        {"root turned", [&] { root.transform().SetRotation(vq::Euler(0, 30, 0)); }},
        {"root scaled", [&] { root.transform().SetLocalScale({2, 1, 0.5f}); }},
        {"mid moved locally", [&] { mid.transform().SetLocalPosition({0, 4, 0}); }},
        {"mid turned by Euler angles", [&] { mid.transform().SetLocalEulerAngles({10, 0, 45}); }},
        {"mid rotated", [&] { mid.transform().Rotate({0, 15, 0}); }},
        {"leaf placed in the world", [&] { t.SetPositionAndRotation({7, 7, 7}, vq::Euler(0, 0, 90)); }},
        {"mid moved under another parent", [&] { mid.transform().SetParent(&other.transform()); }},
        {"mid taken out of the hierarchy, locals kept", [&] { mid.transform().SetParent(nullptr, false); }},
    };
    for (const auto& [what, change] : changes) {
        const uint64_t before = t.Version();
        change();
        EXPECT_NE(t.Version(), before) << what;
        const vq::Mat4 expected = walked(t);
        EXPECT_EQ(t.LocalToWorld(), expected) << what;
        EXPECT_EQ(t.Position(), t.Parent()->TransformPoint(t.LocalPosition())) << what;
        EXPECT_NEAR(vq::Distance(t.InverseTransformPoint(t.Position()), {0, 0, 0}), 0.0f, 1e-4f) << what;
    }
    // Moves of the root with only the transforms above the leaf asked between them: the marking
    // may stop short where nothing below has come clean, but never above a clean transform.
    mid.transform().SetParent(&root.transform());
    (void)t.LocalToWorld();
    const std::vector<std::pair<const char*, const vq::Transform*>> asked = {
        {"root asked", &root.transform()}, {"root asked again", &root.transform()}, {"mid asked", &mid.transform()}};
    float x = 0.0f;
    for (const auto& [what, between] : asked) {
        root.transform().SetPosition({x += 1.0f, 0, 0});
        (void)between->LocalToWorld();
        root.transform().SetPosition({x += 1.0f, 0, 0});
        EXPECT_EQ(t.LocalToWorld(), walked(t)) << what;
    }
    const uint64_t settled = t.Version();
    other.transform().SetPosition({100, 0, 0});  // no longer above the leaf
    EXPECT_EQ(t.Version(), settled) << "a change elsewhere leaves the kept values alone";
}

TEST_F(Objects, FindingObjectsAndComponents) {
    auto& root = world().CreateObject("Root");
    auto& hidden = world().CreateObject("Hidden", &root.transform());
    hidden.SetActive(false);
    hidden.SetTag("Respawn");
    hidden.AddComponent<Marker>();
    auto& shown = world().CreateObject("Shown", &root.transform());
    shown.SetTag("Respawn");

    EXPECT_EQ(world().Find("Hidden"), nullptr);
    EXPECT_EQ(world().FindIncludingHidden("Hidden"), &hidden);
    EXPECT_EQ(world().FindWithTag("Respawn"), (std::vector<GameObject*>{&shown}));
    EXPECT_EQ(root.GetComponentInChildren<Marker>(), nullptr);
    EXPECT_NE(root.GetComponentInChildren<Marker>(true), nullptr);
    EXPECT_EQ(world().FindComponentByType("Marker"), hidden.GetComponent<Marker>());
    EXPECT_EQ(root.transform().Child(1), &shown.transform());
    EXPECT_EQ(root.transform().Child(2), nullptr);
    EXPECT_EQ(shown.transform().SiblingIndex(), 1);
}

TEST_F(Objects, LayersAreClampedWithAnError) {
    auto& a = world().CreateObject("A");
    a.SetLayer(40);
    EXPECT_EQ(a.Layer(), 31);
    a.SetLayer(-1);
    EXPECT_EQ(a.Layer(), 0);
    EXPECT_EQ(logged().Count(vq::LogLevel::Error), 2);
}

// Names are counted per exact name ("name#k" in traces). The pairs differ in one byte only, and
// have the same length and the same first, middle and last byte, at every length the counting
// compares in its own way.
TEST_F(Objects, TraceNamesCountEachExactName) {
    const std::pair<const char*, const char*> pairs[] = {
        {"ab", "bb"},           {"aXb", "aYb"},         {"aXcde", "aYcde"},     {"abcXdeg", "abcYdeg"},
        {"Xbcdefgh", "Ybcdefgh"}, {"aXcdefghijkl", "aYcdefghijkl"}, {"abcdefghijklmnoX", "abcdefghijklmnoY"},
        {"aXcdefghijklmnopq", "aYcdefghijklmnopq"}, {"abcdefghijkXmnopqrstuvwx", "abcdefghijkYmnopqrstuvwx"},
    };
    for (const auto& [a, b] : pairs) {
        const std::string x(a), y(b);
        std::vector<std::string> names;
        for (int k = 0; k < 2; ++k) {
            names.push_back(world().CreateObject(a).TraceName());
            names.push_back(world().CreateObject(y).TraceName());  // a std::string name counts alike
        }
        EXPECT_EQ(names, (std::vector<std::string>{x, y, x + "#2", y + "#2"})) << a;
    }
}

// The handle table grows in steps within the room a world starts with, and by copying beyond it:
// handles made before either kind of growth still find their objects, and freed ones stay null.
TEST_F(Objects, HandlesHoldWhileTheHandleTableGrows) {
    std::vector<Ref<GameObject>> refs;
    for (int k = 0; k < 70000; ++k) refs.emplace_back(&world().CreateObject("Crate"));
    Ref<GameObject> gone = refs[5];
    world().DestroyImmediate(*refs[5]);
    for (size_t k : {size_t{0}, size_t{1023}, size_t{1024}, size_t{65534}, size_t{65535}, refs.size() - 1})
        EXPECT_EQ(refs[k]->Name(), "Crate") << k;
    EXPECT_FALSE(gone);
    EXPECT_EQ(refs.back()->TraceName(), "Crate#70000");
}

// An unturned transform's Euler angles are those of its rotation, bit for bit, and so are those of
// a rotation that only looks unturned (a negative zero) and of a turned one.
TEST_F(Objects, LocalEulerAnglesAreThoseOfTheLocalRotation) {
    auto& o = world().CreateObject("Turned");
    const vq::Quat rotations[] = {vq::Quat(1, 0, 0, 0), vq::Quat(1, -0.0f, 0, -0.0f), vq::Euler(0, 180, 0),
                                  vq::Euler(10, 20, 30)};
    for (const vq::Quat& q : rotations) {
        if (&q != &rotations[0]) o.transform().SetLocalRotation(q);
        const vq::Vec3 want = vq::EulerAngles(o.transform().LocalRotation());
        const vq::Vec3 got = o.transform().LocalEulerAngles();
        EXPECT_EQ(std::memcmp(&want, &got, sizeof(vq::Vec3)), 0) << got.x << " " << got.y << " " << got.z;
    }
}

}  // namespace
