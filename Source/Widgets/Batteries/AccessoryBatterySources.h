#pragma once

#include "Foundation/PropertyList.h"
#include "Widgets/Batteries/DeviceBattery.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace harbex {

// The readers that turn each system source's own format into battery readings.
// Pure functions: they touch no store state and may run on any thread.
namespace AccessoryBatterySources {

// The property-list file that caches the levels of paired devices.
inline constexpr const char* cacheFile = "/Library/Preferences/com.apple.Bluetooth.plist";
// The registry classes whose services carry battery properties, in the order they are read.
inline constexpr std::array<const char*, 2> registryClasses{"AppleDeviceManagementHIDEventService", "IOHIDDevice"};

// The whole number in a percentage text: its digits alone ("80 %" gives 80); none without digits.
std::optional<int> percent(std::string_view text);

// The connected devices of the system profiler's Bluetooth output, or nullopt when
// the output is not usable (not JSON, another shape, an empty list).
std::optional<std::vector<DeviceBattery>> profilerDevices(std::string_view output);

// The preferences cache's readings; empty when the bytes are not a property list
// of the expected shape.
BatteryTable cacheReadings(const std::vector<std::uint8_t>& bytes);
// Reads the cache file from the system root; empty when it cannot be read.
BatteryTable readCache();

// One battery-reporting registry service, from its properties.
std::optional<std::pair<std::string, BatteryReading>> registryLevel(const PlistValue::Dictionary& properties);

// A paired Bluetooth device as the system's Bluetooth menu knows it. `properties`
// holds exactly the battery selectors the device answers, with their values.
struct MenuDevice {
    std::optional<std::string> name;
    std::optional<std::string> address;
    bool isConnected = false;
    PlistValue::Dictionary properties;
};
// The menu-level reading of one device; nullopt when it is not connected, gives
// no level or has neither an address nor a name.
std::optional<std::pair<std::string, BatteryReading>> menuLevel(const MenuDevice& device);

// A GATT Battery Level value of a named peripheral; nullopt for no name or a value above 100.
std::optional<BatteryReading> gattReading(const std::string& name, int value);

} // namespace AccessoryBatterySources
} // namespace harbex
