#pragma once
// What the game may ask about the machine it runs on, and the one thing it may ask of it: to quit.
//
// Headless runs take their answers from the platform config; a window build sets them from the
// system at start. The sleep timeout is the game's wish for the screen saver; the window layer applies
// it (headless there is no screen to keep awake).
// Lifetime: the world must outlive the device. Thread safety: game thread only.

namespace vq {

class World;

enum class DeviceType { Desktop, Handheld };

class Device {
public:
    // Sleep timeouts that are not a number of seconds.
    static constexpr int kNeverSleep = -1;          // keep the screen on while the game runs
    static constexpr int kSystemSleepSetting = -2;  // whatever the system is set to

    explicit Device(World& world) : world_(world) {}

    DeviceType Type() const { return type_; }
    void SetType(DeviceType type) { type_ = type; }

    // 0 is the lowest tier; content picks lighter effects on lower tiers. [Limit: >= 0]
    int GraphicsTier() const { return graphicsTier_; }
    // Negative tiers are logged and set to 0.
    void SetGraphicsTier(int tier);

    // [Units: dots per inch] [Limit: > 0]
    float Dpi() const { return dpi_; }
    // Values that are not positive and finite are logged and ignored.
    void SetDpi(float dpi);

    // [Units: s] or kNeverSleep or kSystemSleepSetting
    int SleepTimeout() const { return sleepTimeout_; }
    // Other negative values are logged and taken as kSystemSleepSetting.
    void SetSleepTimeout(int seconds);

    // A motion sensor for tilt steering. None of the platforms built here has a sensor backend, so
    // it is false unless a backend (or a test) says otherwise.
    bool HasTiltSensor() const { return tiltSensor_; }
    void SetTiltSensor(bool present) { tiltSensor_ = present; }

    // Asks the world to quit: every component and system gets its quit notice (preferences commit).
    void Quit();

private:
    World& world_;
    DeviceType type_ = DeviceType::Desktop;
    int graphicsTier_ = 1;
    float dpi_ = 96.0f;
    int sleepTimeout_ = kSystemSleepSetting;
    bool tiltSensor_ = false;
};

}  // namespace vq
