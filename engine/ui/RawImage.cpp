#include "engine/ui/RawImage.h"

namespace vq {

void RawImage::SetTexture(std::shared_ptr<Texture> texture) {
    // A change of texture object, not of name: a banner replaced by a fresh download of the same
    // name is still news to the trace.
    if (texture == texture_) return;
    texture_ = std::move(texture);
    EmitWidget("texture", texture_ ? nlohmann::json(texture_->Name()) : nlohmann::json(nullptr));
}

}  // namespace vq
