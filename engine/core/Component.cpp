#include "engine/core/Component.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace vq {

Transform& Component::transform() const { return owner_->transform(); }

bool Component::IsActiveAndEnabled() const {
    return !destroyed_ && enabled_ && owner_ && owner_->ActiveInHierarchy();
}

bool Component::Invoke(std::string_view action) {
    const ActionTable::Fn* fn = Actions().Find(action);
    if (!fn) {
        world().log().Error("Unknown action \"" + std::string(action) + "\" on " + std::string(TypeName()));
        return false;
    }
    (*fn)(*this);
    return true;
}

}  // namespace vq
