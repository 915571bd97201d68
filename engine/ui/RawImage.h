#pragma once
// A widget that shows a texture as it is (a render texture, a downloaded banner), tinted.
//
// Trace: the widget colour event (Widget.h); {"ev":"widget","object":NAME,"texture":NAME|null} on
// every change of the texture.

#include <memory>

#include "engine/render/Texture.h"
#include "engine/ui/Widget.h"

namespace vq {

class RawImage : public Widget {
    VQ_COMPONENT(RawImage)
public:
    // Null draws nothing but the tint. Shared with whoever made it.
    const std::shared_ptr<Texture>& GetTexture() const { return texture_; }
    void SetTexture(std::shared_ptr<Texture> texture);

private:
    std::shared_ptr<Texture> texture_;
};

}  // namespace vq
