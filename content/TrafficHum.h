#pragma once
// The quiet hum of a traffic car near the listener: a looping idle at the car's own pitch (each
// car a little different, rising with its speed). It plays only while the car is within
// kHumDistance of the main camera, so that 150 cars do not all sound at once. Put it on a child
// object of the car with an AudioSource that holds the hum clip.

#include "engine/core/Component.h"
#include "engine/math/Math.h"

class TrafficHum : public vq::Component {
    VQ_COMPONENT(TrafficHum)
public:
    static constexpr float kHumDistance = 40.0f;  // [Units: m]
    static constexpr float kStopDistance = 46.0f;  // a little further, so that it does not flutter at the edge

protected:
    void OnStart() override;
    void OnLateFrame() override;

private:
    float ownPitch_ = 1.0f;
    vq::Vec3 last_{0.0f};
    bool hasLast_ = false;
    float speed_ = 0.0f;
};
