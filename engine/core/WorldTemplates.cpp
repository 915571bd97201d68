// The template library: named recipes for objects the game makes at run time.

#include "engine/core/World.h"

namespace vq {

const Template& World::AddTemplate(std::string name, std::function<void(GameObject&)> build) {
    for (auto& t : templates_)
        if (t->name == name) {
            log_.Error("Template \"" + name + "\" was defined twice; the second recipe replaces the first");
            t->build = std::move(build);
            return *t;
        }
    templates_.push_back(std::make_unique<Template>(Template{std::move(name), std::move(build)}));
    return *templates_.back();
}

const Template* World::FindTemplate(std::string_view name) const {
    for (auto& t : templates_)
        if (t->name == name) return t.get();
    return nullptr;
}

}  // namespace vq
