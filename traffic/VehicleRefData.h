#pragma once
// VehicleRefData: sits on every traffic-car template and tells the spawn where the car's parts are.
// The wheels and hazard parts are authored (set by the template's recipe); the rest is looked up from
// the own object when created and stays null when missing.

#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/physics/RigidBody.h"

class AICarHandler;

class VehicleRefData : public vq::Component {
    VQ_COMPONENT(VehicleRefData)

public:
    std::vector<vq::Transform*> Wheels;
    vq::Transform* HazardLightsOff = nullptr;
    vq::Transform* HazardLightsOn = nullptr;
    vq::AudioSource* HornAudio = nullptr;
    vq::GameObject* ColliderObj = nullptr;  // the first child; nothing reads it afterwards
    AICarHandler* CarHandlerScript = nullptr;
    vq::RigidBody* Rigidbody = nullptr;

protected:
    void OnCreate() override;
};
