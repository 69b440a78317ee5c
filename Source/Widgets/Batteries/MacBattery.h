#pragma once

#include "Widgets/System/MacBattery.h"

#include <functional>
#include <optional>
#include <string>

namespace harbex {

// The computer's own battery is the system monitors' record; the battery
// widgets take it through MacBatterySource.

// Where the battery views get the computer's battery from: a function that
// reads it now (nullopt without an internal battery).
using MacBatterySource = std::function<std::optional<MacBattery>()>;

// Reads the first battery under `folder` (Linux's power-supply class folder,
// "/sys/class/power_supply"); nullopt when there is none.
std::optional<MacBattery> readPowerSupplyBattery(const std::string& folder = "/sys/class/power_supply");

} // namespace harbex
