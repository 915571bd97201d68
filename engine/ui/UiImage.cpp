#include "engine/ui/UiImage.h"

#include <cmath>

#include "engine/core/World.h"
#include "engine/ui/UiTraceOptions.h"

namespace vq {

void UiImage::SetFillAmount(float amount) {
    amount = std::isnan(amount) ? 0.0f : Clamp01(amount);
    if (amount == fill_) return;
    fill_ = amount;
    if (!world().trace()) return;  // the service lookup is the dear part, and only a trace needs it
    const UiTraceOptions* options = world().FindService<UiTraceOptions>();
    if (options && options->fills) EmitWidget("fill", amount);
}

}  // namespace vq
