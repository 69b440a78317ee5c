/*
 * Parses battery levels out of five kinds of input: profiler JSON, the cached property list,
 * registry properties, menu properties and a GATT value. Each parser checks the shape first and
 * returns nothing, or an empty result, when it does not fit. Bluetooth addresses pass through the
 * same normalization, so keys from different sources can be compared. A level without a label is
 * the device's single level, while L, R and Case mark its parts. The functions share no mutable
 * state, and only the cache reader touches the disk.
 */
#include "Widgets/Batteries/AccessoryBatterySources.h"

#include "Foundation/FileSystem.h"
#include "Foundation/Json.h"
#include "Platform/SystemPaths.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>

namespace harbex::AccessoryBatterySources {

namespace {

using Label = std::optional<std::string>;

// A property-list number in 1...100, by its integer value; anything else is no level.
std::optional<int> countingPercent(const PlistValue* value, int lowest) {
    if (!value)
        return std::nullopt;
    // Reals are cut to whole numbers before the range check: 100.9 becomes 100 and passes, while
    // 0.7 becomes 0 and fails when the lowest allowed value is 1.
    std::optional<long long> whole;
    if (auto integer = value->asInteger())
        whole = *integer;
    else if (auto real = value->asReal())
        whole = static_cast<long long>(*real);
    if (!whole || *whole < lowest || *whole > 100)
        return std::nullopt;
    return static_cast<int>(*whole);
}

std::string trimmed(const std::string& text) {
    // The unsigned parameter matters: isspace is undefined for negative values, which plain char
    // can give for non-ASCII bytes.
    auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
    // The backward search stops at the start found above, so text made only of spaces gives an
    // empty string instead of a reversed range.
    auto end = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), isSpace).base();
    return std::string(begin, end);
}

} // namespace

std::optional<int> percent(std::string_view text) {
    std::string digits;
    for (unsigned char c : text) {
        if (std::isdigit(c))
            digits.push_back(char(c));
    }
    // Nine digits at most reach stoi. The largest, 999999999, fits a 32-bit int, so the conversion
    // cannot throw for being out of range.
    if (digits.empty() || digits.size() > 9)
        return std::nullopt;
    return std::stoi(digits);
}

// The two empty outcomes differ: nullopt means the output could not be used, while an empty list
// means it was readable but gave no connected devices.
std::optional<std::vector<DeviceBattery>> profilerDevices(std::string_view output) {
    auto document = parseJson(output);
    if (!document || !document->is_object())
        return std::nullopt;
    auto section = document->find("SPBluetoothDataType");
    if (section == document->end() || !section->is_array() || section->empty())
        return std::nullopt;
    // One element of the wrong type rejects the whole output, not just that element.
    if (!std::all_of(section->begin(), section->end(), [](const Json& element) { return element.is_object(); }))
        return std::nullopt;

    std::vector<DeviceBattery> devices;
    const Json& first = section->front();
    auto connected = first.find("device_connected");
    // From here on the output counts as usable, so a missing or malformed connected list returns
    // the empty list rather than nullopt.
    if (connected == first.end() || !connected->is_array() ||
        !std::all_of(connected->begin(), connected->end(), [](const Json& element) { return element.is_object(); }))
        return devices;

    // The order of this table is the order of the levels in each device.
    static const std::array<std::pair<const char*, Label>, 5> levelKeys{{
        {"device_batteryLevelMain", std::nullopt},
        {"device_batteryLevel", std::nullopt},
        {"device_batteryLevelLeft", "L"},
        {"device_batteryLevelRight", "R"},
        {"device_batteryLevelCase", "Case"},
    }};
    for (const Json& element : *connected) {
        // Each list element is an object whose keys are device names and whose values hold the
        // properties.
        for (const auto& [name, properties] : element.items()) {
            if (!properties.is_object())
                continue;
            // A device is listed even when none of the level keys yields a number; its levels then
            // stay empty.
            DeviceBattery device;
            for (const auto& [key, label] : levelKeys) {
                auto value = properties.find(key);
                if (value == properties.end() || !value->is_string())
                    continue;
                if (auto number = percent(value->get<std::string>()))
                    device.levels.push_back({label, *number});
            }
            auto address = properties.find("device_address");
            // The name stands in as the id when the profiler gives no address.
            device.id = address != properties.end() && address->is_string()
                            ? normalizedAddress(address->get<std::string>())
                            : name;
            device.name = name;
            std::optional<std::string> kind;
            if (auto minor = properties.find("device_minorType"); minor != properties.end() && minor->is_string())
                kind = minor->get<std::string>();
            device.symbol = deviceSymbol(kind, name);
            devices.push_back(std::move(device));
        }
    }
    return devices;
}

BatteryTable cacheReadings(const std::vector<std::uint8_t>& bytes) {
    BatteryTable table;
    auto root = readPropertyList(bytes);
    if (!root || !root->isDictionary())
        return table;
    const PlistValue* cache = root->find("DeviceCache");
    const auto* entries = cache ? cache->getIf<PlistValue::Dictionary>() : nullptr;
    if (!entries)
        return table;
    // A single entry that is not a dictionary empties the whole table, so no half-understood cache
    // is used.
    if (!std::all_of(entries->begin(), entries->end(), [](const auto& pair) { return pair.second.isDictionary(); }))
        return table;

    static const std::array<std::pair<const char*, const char*>, 3> labelled{
        {{"BatteryPercentLeft", "L"}, {"BatteryPercentRight", "R"}, {"BatteryPercentCase", "Case"}}};
    for (const auto& [address, entry] : *entries) {
        BatteryReading reading;
        for (const auto& [key, label] : labelled) {
            // The lowest accepted value is 1, so a stored 0 is treated as no level rather than as
            // an empty battery.
            if (auto value = countingPercent(entry.find(key), 1))
                reading.levels.push_back({std::string(label), *value});
        }
        // The general percentage is only a fallback. An entry with a left level of 80 and a
        // general one of 75 yields just L 80.
        if (reading.levels.empty()) {
            if (auto value = countingPercent(entry.find("BatteryPercent"), 1))
                reading.levels.push_back({std::nullopt, *value});
        }
        if (reading.levels.empty())
            continue;
        if (const PlistValue* name = entry.find("Name"); name && name->isString())
            reading.name = *name->asString();
        // If two addresses normalize to the same key, the entry visited later replaces the earlier
        // one.
        table[normalizedAddress(address)] = std::move(reading);
    }
    return table;
}

BatteryTable readCache() {
    std::ifstream file(SystemPaths::resolve(cacheFile), std::ios::binary);
    if (!file)
        return {};
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return cacheReadings(bytes);
}

std::optional<std::pair<std::string, BatteryReading>> registryLevel(const PlistValue::Dictionary& properties) {
    auto find = [&](const char* key) -> const PlistValue* {
        auto it = properties.find(key);
        return it == properties.end() ? nullptr : &it->second;
    };
    const PlistValue* batteryPercent = find("BatteryPercent");
    // Only integers are accepted here; a percentage stored as a real gives no reading.
    if (!batteryPercent || !batteryPercent->isInteger())
        return std::nullopt;
    auto level = *batteryPercent->asInteger();
    // Zero is a valid level for this source, unlike in the cache and menu readings, which start at
    // 1.
    if (level < 0 || level > 100)
        return std::nullopt;

    std::string product;
    if (const PlistValue* value = find("Product"); value && value->isString())
        product = trimmed(*value->asString());

    std::string key;
    // The first of these keys that holds a string decides the address, and the later ones are not
    // consulted.
    for (const char* addressKey : {"DeviceAddress", "BluetoothAddress", "BD_ADDR"}) {
        if (const PlistValue* value = find(addressKey); value && value->isString()) {
            key = normalizedAddress(*value->asString());
            break;
        }
    }
    // Without an address there is no key to file the reading under, so it is dropped even though
    // its level is valid.
    if (key.empty())
        return std::nullopt;

    std::int64_t flags = 0;
    if (const PlistValue* value = find("BatteryStatusFlags"); value && value->isInteger())
        flags = *value->asInteger();

    BatteryReading reading;
    reading.name = product.empty() ? "Bluetooth Device" : product;
    reading.levels.push_back({std::nullopt, static_cast<int>(level)});
    // Only the bit with value 2 is tested: flags of 3 count as charging, flags of 1 do not.
    // Missing flags are 0, hence not charging.
    reading.isCharging = (flags & 2) != 0;
    return std::make_pair(std::move(key), std::move(reading));
}

std::optional<std::pair<std::string, BatteryReading>> menuLevel(const MenuDevice& device) {
    if (!device.isConnected)
        return std::nullopt;
    auto property = [&](const char* selector) -> const PlistValue* {
        auto it = device.properties.find(selector);
        return it == device.properties.end() ? nullptr : &it->second;
    };
    BatteryReading reading;
    static const std::array<std::pair<const char*, const char*>, 3> labelled{
        {{"batteryPercentLeft", "L"}, {"batteryPercentRight", "R"}, {"batteryPercentCase", "Case"}}};
    for (const auto& [selector, label] : labelled) {
        if (auto value = countingPercent(property(selector), 1))
            reading.levels.push_back({std::string(label), *value});
    }
    if (reading.levels.empty()) {
        // The first selector with a level in range wins, so at most one unlabelled level is added.
        for (const char* selector : {"batteryPercentSingle", "batteryPercentCombined", "batteryPercent"}) {
            if (auto value = countingPercent(property(selector), 1)) {
                reading.levels.push_back({std::nullopt, *value});
                break;
            }
        }
    }
    if (reading.levels.empty())
        return std::nullopt;
    // The name serves as key, just as it is written, only when the device has no address.
    std::string key = device.address ? normalizedAddress(*device.address) : device.name.value_or("");
    if (key.empty())
        return std::nullopt;
    reading.name = device.name.value_or("Bluetooth Device");
    return std::make_pair(std::move(key), std::move(reading));
}

// Returns the reading without a key, so the caller has to know which peripheral it belongs to.
// Zero is accepted, and charging is reported as false because the value says nothing about it.
std::optional<BatteryReading> gattReading(const std::string& name, int value) {
    if (name.empty() || value < 0 || value > 100)
        return std::nullopt;
    return BatteryReading{name, {{std::nullopt, value}}, false};
}

} // namespace harbex::AccessoryBatterySources
