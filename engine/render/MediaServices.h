#pragma once
// Puts the media layer into a world: the render system (cameras, visibility), the audio system
// (listener, headless playback) and the immediate-mode GUI, each as a world service
// (world.GetService<T>()) and as a system taking part in the frame.
//
// Ownership: the world owns both; the references returned live as long as the world.
// Call once per world, before the scene is built (components made earlier are picked up, but a
// second call is refused with an error line and returns the systems already there).

namespace vq {

class World;
class RenderSystem;
class Audio;
class Gui;

struct MediaServices {
    RenderSystem& render;
    Audio& audio;
    Gui& gui;
};

MediaServices InstallMedia(World& world);

}  // namespace vq
