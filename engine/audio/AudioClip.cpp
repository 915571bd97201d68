#include "engine/audio/AudioClip.h"

namespace vq {

AudioClip::AudioClip(std::string name, float lengthSeconds)
    : name_(std::move(name)), length_(lengthSeconds > 0.0f ? lengthSeconds : 0.0f) {}

}  // namespace vq
