#include "traffic/VehicleTrafficData.h"

#include <atomic>
#include <vector>

#include "engine/core/SlabPool.h"
#include "traffic/AICarHandler.h"

namespace {

// The records' own slab pool, apart from the scene's: records made one after another sit side by side
// and nothing else sits between them. Never given back: a drive's cars are made again by the next
// drive, and the whole pool of a 150-car city is some 30 KB; a record may outlive any static that
// would own it.
vq::SlabPool& Pool() {
    static vq::SlabPool* pool = new vq::SlabPool();
    return *pool;
}

// (Atomic although the game thread alone drives cars: a test or tool may make records elsewhere.)
std::atomic<int> gOffRoadRecords{0};
std::atomic<uint64_t> gChanges{0};

}  // namespace

int OnRoadFlag::OffRoadRecords() { return gOffRoadRecords.load(std::memory_order_relaxed); }

uint64_t OnRoadFlag::Changes() { return gChanges.load(std::memory_order_relaxed); }

void OnRoadFlag::Count(int OffRoadChange) {
    if (OffRoadChange != 0) gOffRoadRecords.fetch_add(OffRoadChange, std::memory_order_relaxed);
    gChanges.fetch_add(1, std::memory_order_relaxed);
}

void* VehicleTrafficData::operator new(std::size_t Size) { return Pool().Allocate(Size); }

void VehicleTrafficData::operator delete(void* Record, std::size_t Size) { Pool().Free(Record, Size); }

VehicleTrafficData::VehicleTrafficData(vq::GameObject* InObj, std::vector<vq::Transform*> InWheels,
                                       vq::AudioSource* InHornAudio, vq::RigidBody* InRigidbody,
                                       AICarHandler* InCarHandler)
    : IsOnRoad(true),
      CarHandler(InCarHandler),
      VehicleRigidbody(InRigidbody),
      VehicleObj(InObj),
      Wheels(std::move(InWheels)),
      HornAudio(InHornAudio) {}
