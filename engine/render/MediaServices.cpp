/*
 * Finds the render, audio and GUI services of a world and creates those it lacks, adding each new
 * one first as a service and then as a system of the frame.
 */
#include "engine/render/MediaServices.h"

#include <memory>

#include "engine/audio/Audio.h"
#include "engine/core/World.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Gui.h"

namespace vq {

MediaServices InstallMedia(World& world) {
    RenderSystem* render = world.FindService<RenderSystem>();
    Audio* audio = world.FindService<Audio>();
    Gui* gui = world.FindService<Gui>();
    if (render && audio && gui) {
        // Replacing them would leave the world's frame calling systems that were freed.
        world.log().Error("InstallMedia: this world already has its media systems; the second call is ignored");
        return {*render, *audio, *gui};
    }
    // Each system is checked by itself, so a world that already has, say, only its Audio keeps it
    // and gains the other two.
    if (!render) {
        render = &world.AddService(std::make_unique<RenderSystem>(world));
        world.AddSystem(*render);
    }
    if (!audio) {
        audio = &world.AddService(std::make_unique<Audio>(world));
        world.AddSystem(*audio);
    }
    if (!gui) {
        gui = &world.AddService(std::make_unique<Gui>(world));
        world.AddSystem(*gui);
    }
    return {*render, *audio, *gui};
}

}  // namespace vq
