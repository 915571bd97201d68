#include "traffic/VehicleTrafficData.h"

#include "traffic/AICarHandler.h"

VehicleTrafficData::VehicleTrafficData(vq::GameObject* InObj, std::vector<vq::Transform*> InWheels,
                                       vq::AudioSource* InHornAudio, vq::RigidBody* InRigidbody,
                                       AICarHandler* InCarHandler)
    : VehicleObj(InObj),
      VehicleRigidbody(InRigidbody),
      Wheels(std::move(InWheels)),
      HornAudio(InHornAudio),
      CarHandler(InCarHandler),
      IsOnRoad(true) {}
