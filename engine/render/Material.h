#pragma once
// How a surface is drawn: a shader and the named values it reads. A name is one kind of
// property or another; setting a float named "_Glow" and then a colour named "_Glow" keeps both, and
// each Get reads its own kind.
//
// Sharing: renderers hold materials by std::shared_ptr, so a change reaches every object that uses
// the material. For a change on one object only, give that renderer a copy (the copy constructor);
// the copy shares the textures and the shader (they are not copied), everything else is its own.
// Not tied to a world. Lookups take string views and do not allocate.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/math/Math.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"

namespace vq {

class Material {
public:
    // The texture and colour the game's shaders read as their main ones.
    static constexpr std::string_view kMainTexture = "_MainTex";
    static constexpr std::string_view kMainColor = "_Color";

    // A material of the default shader (named "Standard").
    Material();
    // Makes a new shader of that name for this material (and the copies made from it).
    Material(std::string name, std::string shaderName);
    Material(const Material& other) = default;
    Material& operator=(const Material& other) = default;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    // Never null: a null shader given to SetShader is replaced by a new default one.
    const std::shared_ptr<vq::Shader>& GetShader() const { return shader_; }
    void SetShader(std::shared_ptr<vq::Shader> shader);
    const std::string& ShaderName() const { return shader_->Name(); }

    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name, float fallback = 0.0f) const;
    void SetColor(std::string_view name, Vec4 value);
    Vec4 GetColor(std::string_view name, Vec4 fallback = Vec4(0.0f)) const;
    // A null texture is a property too: the shader gets its default texture.
    void SetTexture(std::string_view name, std::shared_ptr<Texture> texture);
    std::shared_ptr<Texture> GetTexture(std::string_view name) const;  // null when not set
    void SetMatrix(std::string_view name, const Mat4& value);
    Mat4 GetMatrix(std::string_view name, const Mat4& fallback = Mat4(1.0f)) const;
    // True when a property of any kind has this name.
    bool HasProperty(std::string_view name) const;

    std::shared_ptr<Texture> MainTexture() const { return GetTexture(kMainTexture); }
    void SetMainTexture(std::shared_ptr<Texture> t) { SetTexture(kMainTexture, std::move(t)); }
    Vec4 Color() const { return GetColor(kMainColor, Vec4(1.0f)); }
    void SetColor(Vec4 c) { SetColor(kMainColor, c); }
    // UV offset and scale of the main texture (a scrolling water surface moves the offset).
    Vec2 MainTextureOffset() const { return mainOffset_; }
    void SetMainTextureOffset(Vec2 o) { mainOffset_ = o; }
    Vec2 MainTextureScale() const { return mainScale_; }
    void SetMainTextureScale(Vec2 s) { mainScale_ = s; }

private:
    template <class T>
    using Table = std::map<std::string, T, std::less<>>;

    template <class T>
    static void Put(Table<T>& table, std::string_view name, T value);

    std::string name_;
    std::shared_ptr<vq::Shader> shader_;
    Table<float> floats_;
    Table<Vec4> colors_;
    Table<std::shared_ptr<Texture>> textures_;
    Table<Mat4> matrices_;
    Vec2 mainOffset_{0.0f};
    Vec2 mainScale_{1.0f};
};

}  // namespace vq
