#pragma once

#include "Foundation/PropertyList.h"
#include "Platform/BusValue.h"
#include "Widgets/Batteries/DeviceBattery.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// The readers of a Linux desktop's battery sources, turned into the store's
// shapes. Pure functions: they touch no store state and may run on any thread.
//  - BlueZ's objects (the system bus's "org.bluez"): the connected Bluetooth
//    devices with their kind and, through "org.bluez.Battery1", their level;
//    they define the list as a Mac's connected-device list does.
//  - UPower's devices: every battery it follows that is not the computer's own
//    (mice, keyboards, headsets, game controllers…), Bluetooth or not.
//  - "/sys/class/power_supply" entries with the scope "Device": the kernel's
//    own reading of a device's battery, laid over the list like a registry.
namespace DesktopBatterySources {

inline constexpr const char* bluezName = "org.bluez";
inline constexpr const char* upowerName = "org.freedesktop.UPower";
inline constexpr const char* upowerPath = "/org/freedesktop/UPower";
inline constexpr const char* upowerDeviceInterface = "org.freedesktop.UPower.Device";

// The Bluetooth address inside a text ("/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF",
// "hid-aa:bb:cc:dd:ee:ff-battery"), normalised; none when it holds none.
std::optional<std::string> addressIn(std::string_view text);

// The connected devices of BlueZ's managed objects ("a{oa{sa{sv}}}").
std::vector<DeviceBattery> bluezDevices(const BusValue& managedObjects);
// One UPower device from its properties; none for the computer's own power
// supplies and for devices without a battery.
std::optional<DeviceBattery> upowerDevice(const BusValue& properties);
// BlueZ's devices with UPower's laid over them: a UPower device of the same
// address gives its level and charging to the BlueZ entry, the others join.
std::vector<DeviceBattery> connectedDevices(const std::vector<DeviceBattery>& bluez,
                                            const std::vector<DeviceBattery>& upower);

// The device batteries of a power-supply folder, as registry properties
// ("BatteryPercent", "Product", "DeviceAddress", "BatteryStatusFlags").
std::vector<PlistValue::Dictionary> powerSupplyDevices(const std::string& folder);

} // namespace DesktopBatterySources
} // namespace harbex
