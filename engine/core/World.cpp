// The world's own life: its services and systems, and the app's pause, quit and debug pause.

#include "engine/core/World.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <algorithm>

namespace vq {

World::World(WorldConfig config) : config_(config), random_(config.seed) {
    // Room for a city's objects and a drive's cars from the start, so that the tables are not
    // copied as they fill (only reserved: the pages are touched as the slots are taken).
    slots_.reserve(kSlotsReserved);
    objects_.reserve(kSlotsReserved / 2);
    components_.reserve(kSlotsReserved / 2);
    GrowSlots();
    slotsUsed_ = 1;  // index 0 stays the null id
    time_.fixedStep_ = config.fixedStep > 0 ? config.fixedStep : 0.02f;
    time_.maxStepTime_ = config.maxStepTime;
}

World::~World() {
    tearingDown_ = true;
    // Destruction hooks first, while everything still exists, then free.
    // Index loops: destruction hooks may still make objects.
    for (size_t i = 0; i < objects_.size(); ++i)
        if (GameObject* o = objects_[i].get(); o && !o->transform_.parent_) RunDestroy(*o);
    for (auto& r : routines_) EndRoutine(r, RoutineState::Done);
    routines_.clear();
    routinesByOwner_.clear();
    for (size_t i = 0; i < objects_.size(); ++i)
        if (GameObject* o = objects_[i].get(); o && !o->transform_.parent_) FreeObject(*o);
    objects_.clear();
    // Later services may lean on earlier ones (they were added knowing those exist).
    for (auto it = serviceOrder_.rbegin(); it != serviceOrder_.rend(); ++it) {
        serviceTable_[it->slot] = nullptr;
        services_.erase(it->type);
    }
}

uint32_t detail::NewServiceSlot() {
    static std::atomic<uint32_t> next{0};
    return next++;
}

void World::MissingService(const char* name) {
    // The mangled name ("N2vq6DeviceE") is what typeid gives; the message names the class as written.
    int status = -1;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::fprintf(stderr, "World::GetService: no service %s was added to this world; add it with "
                         "AddService before the scene is built\n", status == 0 && readable ? readable : name);
    std::abort();
}

void World::SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    for (size_t i = 0; i < components_.size(); ++i)
        if (Component* c = components_[i]; c && c->created_ && !c->destroyed_) c->OnAppPause(paused);
    for (WorldSystem* s : systems_) s->OnPause(*this, paused);
}

void World::RequestQuit() {
    if (quitRequested_) return;
    quitRequested_ = true;
    for (size_t i = 0; i < components_.size(); ++i)
        if (Component* c = components_[i]; c && c->created_ && !c->destroyed_) c->OnAppQuit();
    for (WorldSystem* s : systems_) s->OnQuit(*this);
}

void World::RequestDebugPause() {
    debugPauseRequested_ = true;
    log_.Info("World: debug pause requested");
    Emit({{"ev", "debugpause"}});
}

void World::RemoveSystem(WorldSystem& system) {
    systems_.erase(std::remove(systems_.begin(), systems_.end(), &system), systems_.end());
}

}  // namespace vq
