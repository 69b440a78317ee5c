/*
 * Converts BlueZ objects, UPower properties and power-supply folders into battery records that can
 * be matched with each other. bluezDevices and upowerDevice make DeviceBattery values whose id is
 * the address or, failing that, the name, and connectedDevices joins the two lists on that id.
 * powerSupplyDevices works apart from them and yields property dictionaries, finding addresses
 * with the same addressIn. Absent properties end as an empty text, a missing level or a skipped
 * entry rather than as an error.
 */
#include "Widgets/Batteries/DesktopBatterySources.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace harbex::DesktopBatterySources {

namespace {

// The product's kind words for BlueZ's device icons, so that the symbol rules apply.
std::optional<std::string> kindOfIcon(const std::string& icon) {
    // An icon not listed here gives no kind, which leaves deviceSymbol with only the device's name
    // to go by.
    if (icon == "input-mouse")
        return "mouse";
    if (icon == "input-keyboard")
        return "keyboard";
    if (icon == "input-gaming")
        return "gamepad";
    if (icon == "audio-headset")
        return "headset";
    if (icon == "audio-headphones")
        return "headphone";
    if (icon == "audio-card")
        return "speaker";
    if (icon == "input-tablet")
        return "trackpad";
    return std::nullopt;
}

// UPower's device types: 5 mouse, 6 keyboard, 12 gaming input, 14 touchpad,
// 17 headset, 18 speakers, 19 headphones.
std::optional<std::string> kindOfType(std::int64_t type) {
    switch (type) {
    case 5: return "mouse";
    case 6: return "keyboard";
    case 12: return "gamepad";
    case 14: return "trackpad";
    case 17: return "headset";
    case 18: return "speaker";
    case 19: return "headphone";
    default: return std::nullopt;
    }
}

// Gives nothing for a file that cannot be opened or is empty, but an empty string for a blank
// first line, so callers that need content test for both.
std::optional<std::string> firstLine(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::string line;
    if (!stream || !std::getline(stream, line))
        return std::nullopt;
    // The cast matters because isspace is undefined for negative values, which a plain char may
    // hold.
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return line;
}

// A missing value and one that is not text both become "", so callers need only one emptiness test
// before they fall back.
std::string busText(const BusValue* value) { return value ? value->asText().value_or("") : ""; }

} // namespace

// The length 17 is six pairs plus five separators. Adding it to start, rather than subtracting it
// from the size, keeps a shorter text from wrapping the unsigned arithmetic.
std::optional<std::string> addressIn(std::string_view text) {
    // Six pairs of hexadecimal digits joined by ":" or "_".
    for (std::size_t start = 0; start + 17 <= text.size(); ++start) {
        bool matches = true;
        for (std::size_t i = 0; i < 17 && matches; ++i) {
            const char c = text[start + i];
            // Every third character, at 2, 5, 8, 11 and 14, has to be a separator and the others
            // hexadecimal digits. In "hid-aa:bb:cc:dd:ee:ff-battery" the match begins at 4.
            matches = i % 3 == 2 ? (c == ':' || c == '_') : std::isxdigit(static_cast<unsigned char>(c)) != 0;
        }
        if (matches)
            return normalizedAddress(text.substr(start, 17));
    }
    return std::nullopt;
}

std::vector<DeviceBattery> bluezDevices(const BusValue& managedObjects) {
    std::vector<DeviceBattery> devices;
    const BusValue& objects = managedObjects.unwrapped();
    if (objects.kind != BusValue::Kind::dictionary)
        return devices;
    for (const auto& [path, interfaces] : objects.entries) {
        // Objects without this interface, such as adapters, are passed over, and so is a device
        // whose "Connected" is missing or not true.
        const BusValue* device = interfaces.find("org.bluez.Device1");
        if (!device || !device->find("Connected") || device->find("Connected")->asBool() != true)
            continue;
        DeviceBattery battery;
        // The alias can be set by the user, so it goes ahead of the device's own name.
        std::string name = busText(device->find("Alias"));
        if (name.empty())
            name = busText(device->find("Name"));
        battery.name = name.empty() ? "Bluetooth Device" : name;
        const std::string address = normalizedAddress(busText(device->find("Address")));
        battery.id = address.empty() ? battery.name : address;
        battery.symbol = deviceSymbol(kindOfIcon(busText(device->find("Icon"))), battery.name);
        // The level is optional: a connected device without a readable percentage is still listed,
        // with no levels.
        if (const BusValue* level = interfaces.find("org.bluez.Battery1"))
            if (const BusValue* percentage = level->find("Percentage"); percentage && percentage->integer())
                battery.levels.push_back({std::nullopt, static_cast<int>(*percentage->integer())});
        devices.push_back(std::move(battery));
    }
    return devices;
}

std::optional<DeviceBattery> upowerDevice(const BusValue& properties) {
    // A missing property reads as false here. That is why "IsPresent" is also looked up by itself
    // below: only a device that has the property without it being true is dropped.
    auto flag = [&](const char* key) {
        const BusValue* value = properties.find(key);
        return value && value->asBool() == true;
    };
    const BusValue* typeValue = properties.find("Type");
    const std::int64_t type = typeValue ? typeValue->integer().value_or(0) : 0;
    // The computer's own batteries and its mains; a device whose battery is gone.
    if (flag("PowerSupply") || type == 1 || (properties.find("IsPresent") && !flag("IsPresent")))
        return std::nullopt;
    const std::string nativePath = busText(properties.find("NativePath"));
    DeviceBattery battery;
    std::string name = busText(properties.find("Model"));
    if (name.empty())
        name = busText(properties.find("Vendor"));
    battery.name = name.empty() ? "Device" : name;
    auto address = addressIn(nativePath);
    if (!address)
        address = addressIn(busText(properties.find("Serial")));
    // Without an address the name is the key, as for every other source: the hex digits
    // of a kernel path ("hidpp_battery_0") name nothing the other sources know.
    battery.id = address ? *address : battery.name;
    battery.symbol = deviceSymbol(kindOfType(type), battery.name);
    // A device that tells only a coarse level ("low", "high") has no percentage of its own.
    const BusValue* coarse = properties.find("BatteryLevel");
    // UPower reports 1 for a battery that does not use coarse levels, so only values above 1
    // discard the percentage and leave levels empty.
    const bool coarseOnly = coarse && coarse->integer().value_or(0) > 1;
    if (const BusValue* percentage = properties.find("Percentage"); percentage && percentage->number() && !coarseOnly)
        battery.levels.push_back({std::nullopt, static_cast<int>(std::lround(*percentage->number()))});
    const BusValue* state = properties.find("State");
    battery.isCharging = state && state->integer() == 1;
    return battery;
}

// The BlueZ entry keeps its name and symbol. If it says 55 % and UPower says 60 % for the same id,
// 60 % is kept.
std::vector<DeviceBattery> connectedDevices(const std::vector<DeviceBattery>& bluez,
                                            const std::vector<DeviceBattery>& upower) {
    std::vector<DeviceBattery> devices = bluez;
    for (const auto& device : upower) {
        auto same =
            std::find_if(devices.begin(), devices.end(), [&](const DeviceBattery& d) { return d.id == device.id; });
        // push_back may move the vector's storage and invalidate same, so the loop continues
        // without touching it again.
        if (same == devices.end()) {
            devices.push_back(device);
            continue;
        }
        // An empty UPower reading must not wipe out a level that BlueZ supplied.
        if (!device.levels.empty())
            same->levels = device.levels;
        same->isCharging = same->isCharging || device.isCharging;
    }
    return devices;
}

std::vector<PlistValue::Dictionary> powerSupplyDevices(const std::string& folder) {
    std::vector<PlistValue::Dictionary> services;
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    // With the error_code overload, a folder that cannot be opened gives an empty list instead of
    // an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        entries.push_back(entry.path());
    // Directory order is unspecified, so sorting keeps the result's order the same from one read
    // to the next.
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        // A missing file compares unequal to the text, so an entry lacking its scope or type is
        // skipped as well.
        if (firstLine(entry / "scope") != "Device" || firstLine(entry / "type") != "Battery")
            continue;
        auto capacity = firstLine(entry / "capacity");
        // stoll throws on text without a number, so an empty capacity or one with other characters
        // is turned away first.
        if (!capacity || capacity->empty() || !std::all_of(capacity->begin(), capacity->end(), ::isdigit))
            continue;
        PlistValue::Dictionary properties;
        properties["BatteryPercent"] = PlistValue(static_cast<std::int64_t>(std::stoll(*capacity)));
        const std::string name = entry.filename().string();
        // An entry with no address in its name is keyed by the whole name: "hidpp_battery_0" stays
        // as it is.
        properties["DeviceAddress"] = PlistValue(addressIn(name).value_or(name));
        if (auto model = firstLine(entry / "model_name"); model && !model->empty())
            properties["Product"] = PlistValue(*model);
        // Only "Charging" sets the flag value 2; another status, or no status file, gives 0.
        properties["BatteryStatusFlags"] =
            PlistValue(static_cast<std::int64_t>(firstLine(entry / "status") == "Charging" ? 2 : 0));
        services.push_back(std::move(properties));
    }
    return services;
}

} // namespace harbex::DesktopBatterySources
