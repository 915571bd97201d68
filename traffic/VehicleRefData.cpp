/*
 * OnCreate looks the parts up once, so the first child and the sibling components must already
 * exist when it runs.
 */
#include "traffic/VehicleRefData.h"

#include "traffic/AICarHandler.h"

void VehicleRefData::OnCreate() {
    vq::GameObject& self = gameObject();
    vq::Transform* first = self.transform().Child(0);
    ColliderObj = first ? &first->gameObject() : nullptr;
    CarHandlerScript = self.GetComponent<AICarHandler>();
    Rigidbody = self.GetComponent<vq::RigidBody>();
    HornAudio = self.GetComponent<vq::AudioSource>();
}
