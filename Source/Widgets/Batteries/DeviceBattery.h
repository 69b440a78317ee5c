#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// One accessory (or the Mac) as the battery views show it.
struct DeviceBattery {
    // One battery of a device: "L", "R", "Case", or no label for a single battery.
    struct Level {
        std::optional<std::string> label;
        int percent = 0;
        bool operator==(const Level&) const = default;
    };

    std::string id; // normalised Bluetooth address, else the name; "mac" for the Mac
    std::string name;
    std::string symbol; // a system symbol name
    std::vector<Level> levels;
    bool isCharging = false;

    // The lowest level; absent without levels.
    std::optional<int> percent() const;

    bool operator==(const DeviceBattery&) const = default;
};

// The symbol for a device from its kind (the profiler's minor type) and name.
std::string deviceSymbol(const std::optional<std::string>& kind, std::string_view name);
// Upper-case hexadecimal digits only, so that every source's address meets itself.
std::string normalizedAddress(std::string_view address);

// What one source knows of one device.
struct BatteryReading {
    std::string name; // may be empty
    std::vector<DeviceBattery::Level> levels;
    bool isCharging = false;
    bool operator==(const BatteryReading&) const = default;
};

// A source's readings, keyed by a normalised address (or a name for GATT).
using BatteryTable = std::map<std::string, BatteryReading>;

} // namespace harbex
