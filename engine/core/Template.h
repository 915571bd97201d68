#pragma once
// A template is a named recipe for a scene object: copying it at a position and rotation creates the
// root object (named after the template), runs the recipe to add components and children, and only
// then runs the creation hooks of everything it made, so that hooks see the finished object.
// Ownership: the world's template library owns its templates; fields hold `const Template*`.

#include <functional>
#include <string>

namespace vq {

class GameObject;

struct Template {
    std::string name;
    std::function<void(GameObject& root)> build;
};

}  // namespace vq
