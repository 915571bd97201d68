/*
 * Stores a material's values in four tables, one per kind (float, colour, texture, matrix), each
 * keyed by name. Setters go through Put and getters through Read, so a name is looked up in the
 * table of its own kind alone. Both constructors fill the shader slot and SetShader keeps it
 * filled, which lets ShaderName in the header dereference it without a check.
 */
#include "engine/render/Material.h"

namespace vq {

namespace {
constexpr const char* kDefaultShader = "Standard";
}

Material::Material() : shader_(std::make_shared<vq::Shader>(kDefaultShader)) {}

Material::Material(std::string name, std::string shaderName)
    : name_(std::move(name)), shader_(std::make_shared<vq::Shader>(std::move(shaderName))) {}

void Material::SetShader(std::shared_ptr<vq::Shader> shader) {
    // Backends and the game read the shader every frame; an empty slot would be a crash waiting there.
    shader_ = shader ? std::move(shader) : std::make_shared<vq::Shader>(kDefaultShader);
}

// The tables compare with std::less<>, so find takes the string_view as it is; a std::string is
// built only on the emplace path.
template <class T>
void Material::Put(Table<T>& table, std::string_view name, T value) {
    // Materials are set every frame (a scrolling sea, a fading glow): only a new name allocates.
    if (auto it = table.find(name); it != table.end())
        it->second = std::move(value);
    else
        table.emplace(std::string(name), std::move(value));
}

namespace {
template <class Map, class T>
T Read(const Map& table, std::string_view name, const T& fallback) {
    auto it = table.find(name);
    return it == table.end() ? fallback : it->second;
}
}  // namespace

void Material::SetFloat(std::string_view name, float value) { Put(floats_, name, value); }
float Material::GetFloat(std::string_view name, float fallback) const { return Read(floats_, name, fallback); }
void Material::SetColor(std::string_view name, Vec4 value) { Put(colors_, name, value); }
Vec4 Material::GetColor(std::string_view name, Vec4 fallback) const { return Read(colors_, name, fallback); }
void Material::SetTexture(std::string_view name, std::shared_ptr<Texture> texture) {
    Put(textures_, name, std::move(texture));
}
// A name set to null and a name never set both come back as null here; HasProperty tells them
// apart, being true for the first.
std::shared_ptr<Texture> Material::GetTexture(std::string_view name) const {
    return Read(textures_, name, std::shared_ptr<Texture>());
}
void Material::SetMatrix(std::string_view name, const Mat4& value) { Put(matrices_, name, value); }
Mat4 Material::GetMatrix(std::string_view name, const Mat4& fallback) const {
    return Read(matrices_, name, fallback);
}

bool Material::HasProperty(std::string_view name) const {
    return floats_.contains(name) || colors_.contains(name) || textures_.contains(name) ||
           matrices_.contains(name);
}

}  // namespace vq
