#pragma once
// A sound: a name and a length. Headless there are no samples; the length is what playback needs.
//
// Ownership: shared (std::shared_ptr) by the sources and components that play it. Not tied to a world.

#include <string>

namespace vq {

class AudioClip {
public:
    AudioClip() = default;
    // [lengthSeconds: >= 0, negative values and NaN are taken as 0] [Units: s]
    AudioClip(std::string name, float lengthSeconds);

    const std::string& Name() const { return name_; }
    float Length() const { return length_; }

private:
    std::string name_;
    float length_ = 0.0f;
};

}  // namespace vq
