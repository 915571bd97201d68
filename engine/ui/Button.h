#pragma once
// A button: clicking it runs actions of other components, by name, through their action tables
// (the same table timed calls and scripted presses use).
//
// A click does something only while the button is interactable, enabled and on a shown object.
// Bindings run in the order they were added; one whose target has been destroyed is skipped.
// Targets are weak (Ref): a button never keeps a component alive.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace vq {

struct ButtonBinding {
    Ref<Component> target;
    std::string action;
};

class Button : public Component {
    VQ_COMPONENT(Button)
public:
    // False, with an error line and nothing added, when the target's class has no such action:
    // a typo in the scene shows at build time, not at the first click.
    bool AddBinding(Component& target, std::string action);
    void ClearBindings() { bindings_.clear(); }
    const std::vector<ButtonBinding>& Bindings() const { return bindings_; }

    bool Interactable() const { return interactable_; }
    void SetInteractable(bool on) { interactable_ = on; }

    // Runs every binding; false when the button could not be clicked (see above).
    bool Click();

private:
    std::vector<ButtonBinding> bindings_;
    bool interactable_ = true;
};

}  // namespace vq
