/*
 * Vets device settings before they are stored: a bad argument is logged through the world, then
 * replaced by a fallback or dropped.
 */
#include "engine/platform/Device.h"

#include <cmath>
#include <string>

#include "engine/core/World.h"

namespace vq {

void Device::SetGraphicsTier(int tier) {
    if (tier < 0) {
        world_.log().Error("Device::SetGraphicsTier: tier " + std::to_string(tier) + " is below 0; using 0");
        tier = 0;
    }
    graphicsTier_ = tier;
}

void Device::SetDpi(float dpi) {
    // The negated comparison also rejects NaN, which fails every ordering test; positive infinity
    // passes it, hence isfinite.
    if (!(dpi > 0.0f) || !std::isfinite(dpi)) {
        world_.log().Error("Device::SetDpi: " + std::to_string(dpi) + " is not a positive number; keeping " +
                           std::to_string(dpi_));
        return;
    }
    dpi_ = dpi;
}

void Device::SetSleepTimeout(int seconds) {
    // The sentinels -1 and -2 pass, as does 0; -3 is logged and stored as -2.
    if (seconds < 0 && seconds != kNeverSleep && seconds != kSystemSleepSetting) {
        world_.log().Error("Device::SetSleepTimeout: " + std::to_string(seconds) +
                           " is neither seconds nor kNeverSleep; using the system setting");
        seconds = kSystemSleepSetting;
    }
    sleepTimeout_ = seconds;
}

void Device::Quit() { world_.RequestQuit(); }

}  // namespace vq
