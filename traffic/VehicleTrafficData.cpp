#include "traffic/VehicleTrafficData.h"

#include <memory>
#include <vector>

#include "traffic/AICarHandler.h"

namespace {

// Free record places, and the slabs they come from (never given back: a drive's cars are made again
// by the next drive, and the whole pool of a 150-car city is some 30 KB).
struct RecordPool {
    static constexpr std::size_t kPerSlab = 256;
    std::vector<void*> free;
    std::vector<std::unique_ptr<std::byte[]>> slabs;

    void* Take() {
        if (free.empty()) {
            slabs.push_back(std::make_unique<std::byte[]>(kPerSlab * sizeof(VehicleTrafficData)));
            std::byte* slab = slabs.back().get();
            // Handed out from the slab's start, so that records made one after another sit in order.
            for (std::size_t i = kPerSlab; i-- > 0;) free.push_back(slab + i * sizeof(VehicleTrafficData));
        }
        void* p = free.back();
        free.pop_back();
        return p;
    }
};

// Made once and left to the end of the process: a record may outlive any static that would own it.
RecordPool& Pool() {
    static RecordPool* pool = new RecordPool();
    return *pool;
}

}  // namespace

void* VehicleTrafficData::operator new(std::size_t Size) {
    if (Size != sizeof(VehicleTrafficData)) return ::operator new(Size);
    return Pool().Take();
}

void VehicleTrafficData::operator delete(void* Record, std::size_t Size) {
    if (!Record) return;
    if (Size != sizeof(VehicleTrafficData)) {
        ::operator delete(Record);
        return;
    }
    Pool().free.push_back(Record);
}

VehicleTrafficData::VehicleTrafficData(vq::GameObject* InObj, std::vector<vq::Transform*> InWheels,
                                       vq::AudioSource* InHornAudio, vq::RigidBody* InRigidbody,
                                       AICarHandler* InCarHandler)
    : IsOnRoad(true),
      CarHandler(InCarHandler),
      VehicleRigidbody(InRigidbody),
      VehicleObj(InObj),
      Wheels(std::move(InWheels)),
      HornAudio(InHornAudio) {}
