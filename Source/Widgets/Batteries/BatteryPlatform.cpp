#include "Widgets/Batteries/DeviceBatteryStore.h"

#include "Foundation/Json.h"
#include "Platform/SystemTools.h"

#include <thread>
#include <unistd.h>

namespace harbex {

namespace {

// The world's accessories: each may report through the HID registry ("registry":
// its properties), the Bluetooth menu ("menu": the selectors it answers) and
// the GATT Battery Service ("gatt": the level byte).
Json worldAccessories() {
    auto parsed = parseJson(SimulatedWorld::shared().accessories());
    if (!parsed || !parsed->is_array())
        return Json::array();
    return *parsed;
}

std::optional<std::string> text(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

PlistValue plistValue(const Json& value) {
    if (value.is_boolean())
        return PlistValue(value.get<bool>());
    if (value.is_number_integer())
        return PlistValue(value.get<std::int64_t>());
    if (value.is_number())
        return PlistValue(value.get<double>());
    if (value.is_string())
        return PlistValue(value.get<std::string>());
    return PlistValue(std::string());
}

PlistValue::Dictionary dictionary(const Json& object) {
    PlistValue::Dictionary result;
    if (!object.is_object())
        return result;
    for (const auto& [key, value] : object.items())
        result[key] = plistValue(value);
    return result;
}

} // namespace

BatteryPlatform BatteryPlatform::live() {
    BatteryPlatform platform;
    platform.readSlowSources = [](SlowSourcesDone done) {
        std::thread([done = std::move(done)] {
            ToolResult result = SystemTools::shared().run(
                "/usr/sbin/system_profiler", {{"SPBluetoothDataType", "-json", "-detailLevel", "full"}});
            std::optional<std::string> output;
            if (result.status == 0 && !result.output.empty())
                output = std::move(result.output);
            BatteryTable cache = AccessoryBatterySources::readCache();
            MainQueue::shared().post([done, output = std::move(output), cache = std::move(cache)] { done(output, cache); });
        }).detach();
    };
    platform.registryServices = [] {
        std::vector<PlistValue::Dictionary> services;
        for (const auto& accessory : worldAccessories()) {
            auto registry = accessory.find("registry");
            if (registry == accessory.end() || !registry->is_object())
                continue;
            PlistValue::Dictionary properties = dictionary(*registry);
            if (auto name = text(accessory, "name"); name && !properties.contains("Product"))
                properties["Product"] = *name;
            if (auto address = text(accessory, "address"); address && !properties.contains("DeviceAddress"))
                properties["DeviceAddress"] = *address;
            services.push_back(std::move(properties));
        }
        return services;
    };
    platform.pairedDevices = [] {
        std::vector<AccessoryBatterySources::MenuDevice> devices;
        for (const auto& accessory : worldAccessories()) {
            auto menu = accessory.find("menu");
            if (menu == accessory.end() || !menu->is_object())
                continue;
            devices.push_back({text(accessory, "name"), text(accessory, "address"), true, dictionary(*menu)});
        }
        return devices;
    };
    platform.batteryPeripherals = [] {
        std::vector<BatteryPeripheral> peripherals;
        for (const auto& accessory : worldAccessories()) {
            auto gatt = accessory.find("gatt");
            if (gatt == accessory.end() || !gatt->is_number_integer())
                continue;
            std::string name = text(accessory, "name").value_or("");
            peripherals.push_back({text(accessory, "address").value_or(name), name, gatt->get<int>()});
        }
        return peripherals;
    };
    platform.bluetoothAuthorization = [] { return SimulatedWorld::shared().permission(Permission::bluetooth); };
    platform.createBluetoothClient = [] {
        auto& world = SimulatedWorld::shared();
        if (world.permission(Permission::bluetooth) == PermissionStatus::notDetermined)
            world.setPermission(Permission::bluetooth, world.requestAnswer());
    };
    platform.macBattery = [] { return readPowerSupplyBattery(); };
    platform.hostName = []() -> std::optional<std::string> {
        char name[256] = {};
        if (gethostname(name, sizeof name - 1) != 0 || !name[0])
            return std::nullopt;
        return std::string(name);
    };
    return platform;
}

} // namespace harbex
