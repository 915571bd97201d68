// Materials and render textures: per-object copies, property kinds, and what creating needs.

#include <memory>

#include <gtest/gtest.h>

#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"

namespace {

using vq::Material;
using vq::RenderTexture;
using vq::Vec4;

// Checks materials and render textures as plain objects, without a world or a graphics backend.
// Copying a material separates its values but keeps pointing at the same textures, and properties
// are looked up by name and kind together. A render texture must have a valid description before
// Create succeeds, and changing its size drops the created state, so Create has to be called
// again.
TEST(RenderMaterial, ACopyHasItsOwnValuesButSharesTextures) {
    auto road = std::make_shared<vq::Texture>("asphalt", 512, 512);
    Material shared("Road", "Standard");
    shared.SetFloat("_Glossiness", 0.2f);
    shared.SetColor(Vec4(0.5f, 0.5f, 0.5f, 1));
    shared.SetMainTexture(road);
    shared.SetMainTextureScale({4, 4});

    Material own(shared);
    own.SetFloat("_Glossiness", 0.9f);
    own.SetColor(Vec4(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(shared.GetFloat("_Glossiness"), 0.2f);
    EXPECT_EQ(shared.Color(), Vec4(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(own.MainTexture(), road) << "textures are shared, not duplicated";
    EXPECT_EQ(own.MainTextureScale(), vq::Vec2(4, 4));

    // One name, several kinds: each Get reads its own kind, defaults otherwise.
    own.SetMatrix("_Glossiness", vq::Mat4(2.0f));
    EXPECT_FLOAT_EQ(own.GetFloat("_Glossiness"), 0.9f);
    EXPECT_EQ(own.GetMatrix("_Glossiness"), vq::Mat4(2.0f));
    // A float and a matrix exist under this name but no colour, so the caller's fallback comes
    // back instead of a converted value.
    EXPECT_EQ(own.GetColor("_Glossiness", Vec4(7)), Vec4(7));
    EXPECT_TRUE(own.HasProperty("_Glossiness"));
    EXPECT_FALSE(own.HasProperty("_Missing"));
    EXPECT_EQ(own.GetTexture("_Missing"), nullptr);
}

TEST(RenderTexture, CreateChecksTheDescriptionAndResizingReleases) {
    RenderTexture mirror("Mirror", 0, 256);
    EXPECT_FALSE(mirror.Create()) << "no width";
    mirror.SetSize(512, 256);
    mirror.SetCubeMap(true);
    EXPECT_FALSE(mirror.Create()) << "a cube map's faces are square";
    // Create can be retried on the same object once the description is valid; the two failures
    // leave nothing behind that blocks it.
    mirror.SetSize(256, 256);
    EXPECT_TRUE(mirror.Create());
    EXPECT_TRUE(mirror.IsCreated());
    mirror.SetSize(128, 128);
    EXPECT_FALSE(mirror.IsCreated()) << "resizing gives the storage back";
    EXPECT_TRUE(mirror.Create());
    mirror.Release();
    EXPECT_FALSE(mirror.IsCreated());

    mirror.SetDepthBits(17);
    // An unsupported depth is not refused: 17 is stored as 24.
    EXPECT_EQ(mirror.DepthBits(), 24);
    mirror.SetFlags(vq::HideFlags::HideAndDontSave);
    // HideAndDontSave is a combination, so testing for DontSave alone succeeds.
    EXPECT_TRUE(vq::HasFlag(mirror.Flags(), vq::HideFlags::DontSave));
}

}  // namespace
