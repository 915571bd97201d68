#pragma once
// CarTraceRecorder: the runner's `--trace-cars PERIOD`. Every PERIOD seconds of game time it writes
// the car trace event (traffic/TrafficCarTrace.h). Every physics step it also watches the player's
// car: within 2 s after a contact with a traffic car, a speed above 60 m/s is written as
// {"ev":"player_flung","speed":V,"since_contact":S,"car":I} (once per contact), the figure that says
// whether a traffic car threw the player across the map.

#include "engine/core/Component.h"

class CarTraceRecorder : public vq::Component {
    VQ_COMPONENT(CarTraceRecorder)
public:
    double Period = 1.0;  // [Units: s of game time] [Limit: > 0]

protected:
    void OnPhysicsStep() override;
    void OnFrame() override;

private:
    double next_ = 0.0;
    double flungReportedFor_ = -1.0;  // contact time already reported
};
