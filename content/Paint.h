#pragma once
// A plain coloured material, the way the generated scene paints its surfaces.

#include <memory>
#include <string>

#include "engine/render/Material.h"

namespace content {

inline std::shared_ptr<vq::Material> Paint(const std::string& name, vq::Vec4 colour, const char* shader = "Standard") {
    auto m = std::make_shared<vq::Material>(name, shader);
    m->SetColor(colour);
    return m;
}

}  // namespace content
