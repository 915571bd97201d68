#pragma once
// Sound out of the speakers for a windowed game: every frame the playing sources' own clips are
// handed to an SDL2 audio device, which mixes them at the listener's volume. The clips are
// descriptions (a name and a length), so each is heard as a short synthesised voice chosen by its
// name: music as a soft chord, horns as a two-tone buzz, hits, fire and explosions as noise, every
// other clip as a blip. One-shots are not heard. Kept quiet on purpose.
//
// Threads: Update runs on the game thread and hands over a copy under a lock; the device's thread
// only reads that copy. Without an audio device (or when muted) nothing is opened and Update does
// nothing; tests and the headless runner never make one.

#include <memory>

#include "engine/core/Result.h"

namespace vq {

class World;

class SdlAudioOutput {
public:
    ~SdlAudioOutput();
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    static Result<std::unique_ptr<SdlAudioOutput>> Open();

    // Hands over what the world's sources play now; call once per frame.
    void Update(World& world);

private:
    SdlAudioOutput();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vq
