#include "engine/ui/Text.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace vq {

void Text::SetText(std::string text) {
    // Game code sets its labels every frame; only real changes are news.
    if (text == value_) return;
    value_ = std::move(text);
    world().Emit({{"ev", "text"}, {"object", gameObject().TraceName()}, {"value", value_}});
}

}  // namespace vq
