#pragma once

#include <functional>
#include <optional>
#include <string>

namespace harbex {

// The computer's own battery and its power flow. The system monitors own the
// full reading; the battery widgets need only this record and take it through
// MacBatterySource.
struct MacBattery {
    int percent = 0;
    bool isCharging = false;
    bool isPluggedIn = false;
    bool isFullyCharged = false;
    std::optional<int> minutesRemaining;
    std::optional<int> cycleCount;
    std::optional<int> maximumCapacity;
    std::optional<std::string> condition;
    std::optional<int> adapterWatts;
    std::optional<double> adapterVolts;
    std::optional<double> adapterAmps;
    std::optional<double> powerInWatts;
    std::optional<double> batteryWatts; // negative while the battery discharges
    std::optional<double> systemWatts;

    bool operator==(const MacBattery&) const = default;

    // "Fully Charged", "Charging · 1h 05m until full", "Plugged in, not charging", "On battery · 45m left".
    std::string statusText() const;
    // 45m, 1h 05m.
    static std::string duration(int minutes);
    // One decimal below 10 W, none from 10 W: "4.2 W", "18 W".
    static std::string watts(double value);
};

// Where the battery views get the computer's battery from: a function that
// reads it now (nullopt without an internal battery).
using MacBatterySource = std::function<std::optional<MacBattery>()>;

// Reads the first battery under `folder` (Linux's power-supply class folder,
// "/sys/class/power_supply"); nullopt when there is none.
std::optional<MacBattery> readPowerSupplyBattery(const std::string& folder = "/sys/class/power_supply");

} // namespace harbex
