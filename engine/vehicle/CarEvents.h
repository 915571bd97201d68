#pragma once
// What a player's car reports to the game, without the runtime knowing the game: the game flow
// registers itself as the receiver when it is created, and the car writes to whatever receiver is
// registered (none: the call is skipped).

namespace vq {

class World;

class CarEventReceiver {
public:
    virtual ~CarEventReceiver() = default;
    // The drift feed, every physics step: whether the car drifts and the amount it has built up.
    virtual void SetDrift(bool drifting, float amount) = 0;
    // The amount as the game holds it now (the game resets it when it credits a drift).
    virtual float DriftAmount() const = 0;
    // The car has entered water (a trigger tagged "Respawn").
    virtual void DroppedIntoWater() = 0;
};

// The registration point, a world service. Lifetime: the receiver unregisters itself (Set(nullptr))
// before it goes away.
class CarEvents {
public:
    static CarEvents& Of(World& world);  // adds the service on first use
    void SetReceiver(CarEventReceiver* receiver) { receiver_ = receiver; }
    CarEventReceiver* Receiver() const { return receiver_; }

private:
    CarEventReceiver* receiver_ = nullptr;
};

}  // namespace vq
