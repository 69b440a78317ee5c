/*
 * Reads the macOS Dock's magnification preferences, or the user's own size, and turns them into a
 * scale factor. system() keeps its reading in the static behind cached(), which
 * forgetCachedReading empties; systemIconSize reads afresh on each call.
 */
#include "Dock/Model/Magnification.h"

#include "Dock/Core/DockSettings.h"
#include "Dock/System/SystemDockController.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Platform/PreferencesDomains.h"

#include <algorithm>
#include <optional>

namespace harbex {

namespace {

constexpr double cacheLifetime = 1; // seconds

struct CachedReading {
    Magnification::SystemReading reading;
    Date time;
};

std::optional<CachedReading>& cached() {
    static std::optional<CachedReading> value;
    return value;
}

// A number of the preferences; Booleans and other kinds count as absent.
std::optional<double> number(const std::optional<PlistValue>& value) {
    if (!value)
        return std::nullopt;
    if (auto integer = value->asInteger())
        return static_cast<double>(*integer);
    return value->asReal();
}

} // namespace

bool Magnification::followsSystem() {
    // An unset key differs from "custom" too, so following the system is the default.
    return DockSettings::magnificationSource.string(*UserDefaults::standard()) != "custom";
}

Magnification::SystemReading Magnification::system() {
    const Date now = MainQueue::shared().now();
    // The second time test drops a reading from the future, which would otherwise stay in use for
    // too long after the clock was set back.
    if (auto& reading = cached(); reading && now - reading->time < cacheLifetime && now >= reading->time)
        return reading->reading;

    auto& domains = PreferencesDomains::shared();
    domains.synchronize(SystemDockController::domain);
    SystemReading reading;
    auto magnification = domains.copyValue(SystemDockController::domain, "magnification");
    if (auto on = number(magnification))
        reading.isOn = *on != 0;
    else if (magnification && magnification->isBool())
        reading.isOn = *magnification->asBool(); // the preferences API hands a Boolean over as a number
    reading.size = number(domains.copyValue(SystemDockController::domain, "largesize")).value_or(128);
    cached() = CachedReading{reading, now};
    return reading;
}

double Magnification::systemIconSize() { return number(SystemDockController::userValue("tilesize")).value_or(64); }

// The system's ratio ignores `iconSize`: 128 over a tile size of 64 gives 2. A custom size is
// divided by `iconSize` instead, so 96 over 48 gives 2 and 32 over 48 is raised to 1. `isOn` plays
// no part here.
double Magnification::scale(double iconSize) {
    double factor = 0;
    if (followsSystem()) {
        const double size = system().size;
        const double systemSize = systemIconSize();
        // A tile size of 1 or less is not divided by, which also keeps out zero and negative
        // sizes.
        factor = systemSize <= 1 ? size : size / systemSize;
    } else {
        const double size = DockSettings::magnifiedSize.get(*UserDefaults::standard());
        factor = iconSize <= 1 ? size : size / iconSize;
    }
    return std::max(factor, 1.0);
}

void Magnification::forgetCachedReading() { cached().reset(); }

} // namespace harbex
