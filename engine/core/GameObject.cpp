/*
 * Handles a scene object's names, active flag and event delivery, leaving activation and attaching
 * to the world. TraceName is built on first use from the name and its number. The Send functions
 * share ForEachLive, which picks the components that receive an event.
 */
#include "engine/core/GameObject.h"

#include "engine/core/World.h"

namespace vq {

GameObject::~GameObject() = default;

void GameObject::SetName(std::string name) {
    if (name == name_) return;
    name_ = std::move(name);
    // Raises the new name's count and takes it as this object's number: with two counted before,
    // it is 3 and the trace name ends in #3.
    nameNumber_ = ++world().NameCount(name_);
    traceName_.reset();
}

const std::string& GameObject::TraceName() const {
    if (!traceName_)
        traceName_ = std::make_unique<std::string>(nameNumber_ == 1 ? name_ : name_ + "#" + std::to_string(nameNumber_));
    return *traceName_;
}

void GameObject::SetLayerOutside(int layer) {
    world().log().Error("Layer " + std::to_string(layer) + " of \"" + name_ + "\" is outside 0..31; clamped");
    // SetLayer calls this only for values outside the range, so -3 gives 0 and 40 gives 31.
    layer_ = layer < 0 ? 0 : 31;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    // Stored before the world is told, so that ActivationChanged finds the new flag.
    activeSelf_ = active;
    world().Emit({{"ev", "active"}, {"object", TraceName()}, {"value", active}});
    world().ActivationChanged(*this);
}

void GameObject::RefreshHierarchyActive() { world().ActivationChanged(*this); }

void GameObject::Attach(std::unique_ptr<Component>&& c) { world().AttachComponent(*this, std::move(c)); }

Component* GameObject::FindComponent(std::string_view typeName) const {
    for (const auto& c : components_)
        if (!c->destroyed_ && c->TypeName() == typeName) return c.get();
    return nullptr;
}

// Event hooks reach disabled components too (as contact and visibility notices do), but only ones
// whose creation hook has run. Index loop: a handler may add components.
template <class F>
void GameObject::ForEachLive(F&& f) {
    // The size is read afresh each pass, and c stays valid if components_ grows, as only the
    // owning pointers move.
    for (size_t i = 0; i < components_.size(); ++i)
        if (Component* c = components_[i].get(); c->created_ && !c->destroyed_) f(*c);
}

void GameObject::SendTriggerEntered(Collider& other) {
    ForEachLive([&](Component& c) { c.OnTriggerEntered(other); });
}
void GameObject::SendTriggerExited(Collider& other) {
    ForEachLive([&](Component& c) { c.OnTriggerExited(other); });
}
void GameObject::SendCollisionEntered(const Collision& collision) {
    ForEachLive([&](Component& c) { c.OnCollisionEntered(collision); });
}
void GameObject::SendVisible() {
    ForEachLive([](Component& c) { c.OnVisible(); });
}
void GameObject::SendInvisible() {
    ForEachLive([](Component& c) { c.OnInvisible(); });
}

}  // namespace vq
