/*
 * Checks an action name against the target's action table when a binding is added, then at a click
 * resolves each weak target again and runs its action by name.
 */
#include "engine/ui/Button.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace vq {

bool Button::AddBinding(Component& target, std::string action) {
    if (!target.Actions().Find(action)) {
        world().log().Error("Button \"" + gameObject().Name() + "\": " + std::string(target.TypeName()) +
                            " has no action \"" + action + "\"; add it to its action table. Binding ignored");
        return false;
    }
    bindings_.push_back({Ref<Component>(&target), std::move(action)});
    return true;
}

bool Button::Click() {
    if (!interactable_ || !IsActiveAndEnabled()) return false;
    // An action may change this button's bindings; those it adds wait for the next click.
    const size_t count = bindings_.size();
    // The live size is tested too because an action may call ClearBindings: emptied during i = 0,
    // the loop ends at i = 1.
    for (size_t i = 0; i < count && i < bindings_.size(); ++i) {
        const ButtonBinding& b = bindings_[i];
        Component* target = b.target.Get();
        if (!target || target->IsDestroyed()) continue;
        target->Invoke(b.action);
    }
    // True even with no bindings or only dead targets.
    return true;
}

}  // namespace vq
