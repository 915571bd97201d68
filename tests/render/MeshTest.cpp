// Meshes: the primitives face outward with the winding the backend culls against, their boxes, data
// checks, and the shader a material shares with its copies.

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace {

using vq::Mesh;
using vq::Vec3;

// Clockwise seen from the front in our left-handed world is (b - a) x (c - a) pointing out of the
// solid, which for these convex shapes is away from the centre.
int TrianglesFacingInward(const Mesh& m, Vec3 centre) {
    // Counts instead of asserting, so that callers can name the shape in their own message.
    // Triangles are read three indices at a time.
    int inward = 0;
    const auto& p = m.Positions();
    const auto& idx = m.Indices();
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        const Vec3 a = p[idx[t]], b = p[idx[t + 1]], c = p[idx[t + 2]];
        // The triangle (0,0,0), (0,1,0), (1,0,0) gives (0, 0, -1): it faces a viewer who looks
        // along +z, and to that viewer it runs clockwise.
        const Vec3 n = glm::cross(b - a, c - a);
        const Vec3 mid = (a + b + c) / 3.0f;
        // Zero counts as inward too, so a triangle without area, whose cross product is zero, is
        // also reported.
        if (glm::dot(n, mid - centre) <= 0.0f) ++inward;
    }
    return inward;
}

TEST(MeshPrimitives, FaceOutwardAndFitTheirBoxes) {
    struct Case {
        const char* name;
        std::shared_ptr<Mesh> mesh;
        Vec3 min, max;
        size_t triangles;
    };
    // Each side of a cylinder takes four triangles, two for the wall and one in each cap, so 8
    // sides make 32. Asked for one side it makes three, with corners at 0, 120 and 240 degrees: x
    // runs from -0.5 to 1 and z to ±sin(120°) = ±0.866, which is why that box is lopsided.
    const Case cases[] = {
        {"box", Mesh::Box({2, 4, 6}), {-1, -2, -3}, {1, 2, 3}, 12},
        {"cylinder", Mesh::Cylinder(0.5f, 2.0f, 8), {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, 8 * 4},
        {"cylinder of too few sides", Mesh::Cylinder(1, 1, 1), {-0.5f, -0.5f, -0.8660254f}, {1, 0.5f, 0.8660254f}, 3 * 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrianglesFacingInward(*c.mesh, Vec3(0.0f)), 0) << c.name;
        EXPECT_EQ(c.mesh->TriangleCount(), c.triangles) << c.name;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(c.mesh->LocalBounds().Min()[k], c.min[k], 1e-5f) << c.name << " axis " << k;
            EXPECT_NEAR(c.mesh->LocalBounds().Max()[k], c.max[k], 1e-5f) << c.name << " axis " << k;
        }
        for (const Vec3& n : c.mesh->Normals()) EXPECT_NEAR(glm::length(n), 1.0f, 1e-5f) << c.name;
    }
    // The plane faces up: its front is seen from above.
    auto plane = Mesh::Plane({10, 4}, 3);
    EXPECT_EQ(plane->TriangleCount(), 18u);
    // A flat plane has no inside, so a point below it stands in for the centre, and facing away
    // from it means facing up.
    EXPECT_EQ(TrianglesFacingInward(*plane, Vec3(0, -1, 0)), 0);
    EXPECT_EQ(Mesh::Plane({1, 1}, 0)->TriangleCount(), 2u) << "quads below 1 are taken as 1";
}

TEST(MeshData, RejectsIndicesAndAttributesThatDoNotFitAndKeepsTheOldData) {
    Mesh m;
    const std::vector<Vec3> tri = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    ASSERT_TRUE(m.SetData(tri, {}, {}, {0, 1, 2}));
    // Kept to show that the refused calls below leave the mesh untouched, version included.
    const auto version = m.Version();
    EXPECT_FALSE(m.SetData(tri, {}, {}, {0, 1, 3})) << "index past the end";
    EXPECT_FALSE(m.SetData(tri, {}, {}, {0, 1})) << "not whole triangles";
    EXPECT_FALSE(m.SetData(tri, {{0, 1, 0}}, {}, {0, 1, 2})) << "one normal for three vertices";
    EXPECT_EQ(m.Version(), version);
    EXPECT_EQ(m.TriangleCount(), 1u);
    EXPECT_EQ(m.Normals().size(), 3u) << "missing normals are filled in";
}

TEST(MeshData, AppendingAMirroredPartKeepsItFacingOutward) {
    Mesh m;
    // A scale of -1 along one axis mirrors the box, which turns clockwise triangles
    // counter-clockwise. Append has to reverse their order, or every face would point inward.
    m.Append(*Mesh::Box({1, 1, 1}), glm::scale(vq::Mat4(1.0f), Vec3(-1, 1, 1)));
    EXPECT_EQ(TrianglesFacingInward(m, Vec3(0.0f)), 0);
}

TEST(MeshRenderer, SettingAMeshTakesItsBox) {
    vq::World world;
    vq::Renderer& r = world.CreateObject("R").AddComponent<vq::Renderer>();
    r.SetMesh(Mesh::Box({4, 2, 2}));
    // Extents are half the size, so a box 4 wide has 2.
    EXPECT_EQ(r.LocalBounds().Extents(), Vec3(2, 1, 1));
}

TEST(MaterialShader, CopiesShareTheShaderAndItsLevelOfDetail) {
    auto ocean = std::make_shared<vq::Material>("Ocean", "Ocean");
    EXPECT_EQ(ocean->ShaderName(), "Ocean");
    EXPECT_EQ(ocean->GetShader()->MaximumLod(), INT_MAX) << "no limit by default";
    vq::Material copy(*ocean);
    // Set through the copy and read back through the original: a copied material points to the
    // same shader, so a limit set on either holds for both.
    copy.GetShader()->SetMaximumLod(150);
    EXPECT_EQ(ocean->GetShader()->MaximumLod(), 150);

    vq::Material other("Other", "Ocean");
    EXPECT_NE(other.GetShader(), ocean->GetShader()) << "a shader of the same name is a new one";
    // A null shader does not leave the material without one: it falls back to a shader named
    // Standard.
    other.SetShader(nullptr);
    ASSERT_NE(other.GetShader(), nullptr);
    EXPECT_EQ(other.ShaderName(), "Standard");
}

}  // namespace

namespace {

TEST(MeshTints, AppendedPartsKeepTheirTintsVertexForVertex) {
    vq::Mesh merged;
    const auto box = vq::Mesh::Box(vq::Vec3(1.0f));
    merged.Append(*box, vq::Mat4(1.0f));
    EXPECT_TRUE(merged.Tints().empty()) << "white parts bring no tints";
    // The first tinted part has to fill in white for the vertices appended before it, so that
    // there is one tint for each position.
    merged.Append(*box, vq::Mat4(1.0f), vq::Vec4(1, 0, 0, 1));
    vq::Mesh tinted;
    tinted.Append(*box, vq::Mat4(1.0f), vq::Vec4(0, 0, 1, 1));
    // The two tints multiply per channel: (0, 0, 1, 1) times (0.5, 0.5, 0.5, 1) is (0, 0, 0.5, 1).
    merged.Append(tinted, vq::Mat4(1.0f), vq::Vec4(0.5f, 0.5f, 0.5f, 1));
    // The three parts have n vertices each, in the order appended: white up to n - 1, red from n
    // to 2n - 1, dark blue from 2n to 3n - 1.
    const size_t n = box->Positions().size();
    ASSERT_EQ(merged.Tints().size(), merged.Positions().size());
    EXPECT_EQ(merged.Tints()[n - 1], vq::Vec4(1.0f)) << "the part before the first tint is white";
    EXPECT_EQ(merged.Tints()[n], vq::Vec4(1, 0, 0, 1));
    EXPECT_EQ(merged.Tints()[3 * n - 1], vq::Vec4(0, 0, 0.5f, 1)) << "a tinted part's tints times its tint";
}

}  // namespace
