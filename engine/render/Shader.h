#pragma once
// A shader as the game sees it: a name that the drawing backend maps to its program, and the most
// detailed variant it may use. Backends keep several variants of a shader, each with a level of
// detail (the ocean has 100, 150, 200 and 250); they draw with the variant of the largest level not
// above MaximumLod(), and with the cheapest one when every variant is above it.
//
// Sharing: materials hold their shader by std::shared_ptr, and copies of a material share it, so
// lowering the level of detail reaches every material of that shader instance.
// Not tied to a world.

#include <climits>
#include <string>

namespace vq {

class Shader {
public:
    explicit Shader(std::string name) : name_(std::move(name)) {}

    const std::string& Name() const { return name_; }
    // [Default: INT_MAX, no limit]
    int MaximumLod() const { return maximumLod_; }
    void SetMaximumLod(int lod) { maximumLod_ = lod; }

private:
    std::string name_;
    int maximumLod_ = INT_MAX;
};

}  // namespace vq
