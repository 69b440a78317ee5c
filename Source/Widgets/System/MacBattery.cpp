/*
 * Builds a battery's state from keyed power dictionaries and words it for display. On Linux,
 * SysfsPowerSourceReader translates the files of the first system battery into two such
 * dictionaries and a health record, so the same rules serve both kinds of source. macBattery makes
 * the battery from the description and health, and readPower then adds wattages from the registry;
 * it must come second because it relies on isPluggedIn. Health can also be parsed from the JSON
 * that the profiler tool prints. Values that are absent or of the wrong type are skipped or
 * replaced by defaults.
 */
#include "Widgets/System/MacBattery.h"

#include "Foundation/Json.h"
#include "Foundation/Process.h"
#include "Widgets/System/NetworkSpeedUnit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace harbex {

namespace {

// Strict about the stored type: a missing key and a value of another type, even a double, both
// give none.
std::optional<std::int64_t> wholeNumber(const PowerDictionary& dictionary, const std::string& key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end())
        return std::nullopt;
    if (const auto* value = std::get_if<std::int64_t>(&it->second))
        return *value;
    return std::nullopt;
}

std::optional<bool> flag(const PowerDictionary& dictionary, const std::string& key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end())
        return std::nullopt;
    if (const auto* value = std::get_if<bool>(&it->second))
        return *value;
    return std::nullopt;
}

std::optional<std::string> text(const PowerDictionary& dictionary, const std::string& key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end())
        return std::nullopt;
    if (const auto* value = std::get_if<std::string>(&it->second))
        return *value;
    return std::nullopt;
}

// Unlike wholeNumber, takes both integers and doubles.
std::optional<double> numberValue(const PowerDictionary& dictionary, const std::string& key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end())
        return std::nullopt;
    if (const auto* value = std::get_if<std::int64_t>(&it->second))
        return static_cast<double>(*value);
    if (const auto* value = std::get_if<double>(&it->second))
        return *value;
    return std::nullopt;
}

// Points into the dictionary, so the result is valid only while that entry exists; null when the
// key is missing or holds another type.
const std::map<std::string, std::int64_t>* subDictionary(const PowerDictionary& dictionary, const std::string& key) {
    auto it = dictionary.find(key);
    if (it == dictionary.end())
        return nullptr;
    return std::get_if<std::map<std::string, std::int64_t>>(&it->second);
}

std::optional<std::int64_t> entry(const std::map<std::string, std::int64_t>& map, const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? std::nullopt : std::optional(it->second);
}

} // namespace

// Minutes are padded to two digits once there are hours: 59 gives "59m", 65 gives "1h 05m".
std::string MacBattery::duration(int minutes) {
    if (minutes < 60)
        return std::to_string(minutes) + "m";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%dh %02dm", minutes / 60, minutes % 60);
    return buffer;
}

// The order of the tests decides: full wins over charging, and charging over merely plugged in.
// With 65 minutes left a charging battery reads "Charging · 1h 05m until full".
std::string MacBattery::statusText() const {
    static const std::string separator = " \u00B7 ";
    if (isFullyCharged)
        return "Fully Charged";
    if (isCharging)
        return minutesRemaining ? "Charging" + separator + duration(*minutesRemaining) + " until full" : "Charging";
    if (isPluggedIn)
        return "Plugged in, not charging";
    return minutesRemaining ? "On battery" + separator + duration(*minutesRemaining) + " left" : "On battery";
}

namespace BatteryRules {

std::optional<MacBattery> macBattery(const std::optional<PowerDictionary>& description, const BatteryHealth& health) {
    if (!description)
        return std::nullopt;
    const PowerDictionary& d = *description;
    const std::int64_t current = wholeNumber(d, "Current Capacity").value_or(0);
    // Without a maximum, the current value is taken as a percentage already.
    const std::int64_t maximum = wholeNumber(d, "Max Capacity").value_or(100);
    const bool charging = flag(d, "Is Charging").value_or(false);
    const bool onWallPower = text(d, "Power Source State") == std::optional<std::string>("AC Power");

    MacBattery battery;
    // Multiplied before dividing, to keep the integer precision: 4200 of 5000 gives 84. A maximum
    // of zero or less would make the division meaningless, so the current value is used as it is.
    battery.percent = static_cast<int>(maximum > 0 ? current * 100 / maximum : current);
    const bool fullByLevel = maximum > 0 && current >= maximum;
    const std::optional<bool> isCharged = flag(d, "Is Charged");
    // An explicit "Is Charged" of true is enough; false or missing still counts as full when on
    // wall power with the level at the maximum.
    const bool full = isCharged ? (*isCharged || (onWallPower && fullByLevel)) : (onWallPower && fullByLevel);
    // The two estimates live under different keys, and the battery's state decides which one
    // applies.
    const char* timeKey = charging && !full ? "Time to Full Charge" : "Time to Empty";
    std::optional<int> time;
    // Zero or negative minutes are no usable estimate and leave the time empty.
    if (auto minutes = wholeNumber(d, timeKey); minutes && *minutes > 0)
        time = static_cast<int>(*minutes);
    // Full overrides the charging flag, so a source that reports both at 100% isn't shown as
    // charging.
    if (full) {
        battery.isCharging = false;
        battery.isFullyCharged = onWallPower;
    } else {
        battery.isCharging = charging;
        battery.isFullyCharged = false;
        battery.minutesRemaining = time;
    }
    battery.isPluggedIn = onWallPower;
    battery.cycleCount = health.cycles;
    battery.maximumCapacity = health.capacity;
    battery.condition = health.condition;
    return battery;
}

// Refines a battery that macBattery has already filled in; with no registry it stays unchanged.
// The adapter, telemetry, voltage and current figures are in thousandths, except the adapter's
// watts, which are whole.
void readPower(MacBattery& battery, const std::optional<PowerDictionary>& registry) {
    if (!registry)
        return;
    const PowerDictionary& r = *registry;
    // Adapter figures and the registry's full flag are used only on wall power.
    if (battery.isPluggedIn) {
        if (flag(r, "FullyCharged") == std::optional(true)) {
            battery.isFullyCharged = true;
            battery.isCharging = false;
            battery.minutesRemaining.reset();
        }
        if (const auto* adapter = subDictionary(r, "AdapterDetails")) {
            auto watts = entry(*adapter, "Watts");
            // A rating below 1 W is treated as unknown.
            battery.adapterWatts = watts && *watts >= 1 ? std::optional<int>(static_cast<int>(*watts)) : std::nullopt;
            if (auto volts = entry(*adapter, "AdapterVoltage"))
                battery.adapterVolts = static_cast<double>(*volts) / 1000;
            if (auto amps = entry(*adapter, "Current"))
                battery.adapterAmps = static_cast<double>(*amps) / 1000;
        }
    }
    if (const auto* telemetry = subDictionary(r, "PowerTelemetryData")) {
        if (battery.isPluggedIn)
            if (auto in = entry(*telemetry, "SystemPowerIn"))
                battery.powerInWatts = static_cast<double>(*in) / 1000;
        // The system's load applies on battery as well, so it is read outside the plugged-in test.
        if (auto load = entry(*telemetry, "SystemLoad"))
            battery.systemWatts = static_cast<double>(*load) / 1000;
    }
    auto voltage = numberValue(r, "Voltage");
    auto amperage = numberValue(r, "Amperage");
    // Needs both values. Millivolts times milliamps gives microwatts: 12000 * -1500 / 1,000,000 =
    // -18 W, the sign telling that the battery is discharging.
    if (voltage && amperage)
        battery.batteryWatts = static_cast<double>(static_cast<std::int64_t>(*voltage)) *
                               static_cast<double>(static_cast<std::int64_t>(*amperage)) / 1'000'000;
}

std::string watts(double value) {
    if (!std::isfinite(value))
        return "\u2014";
    // Magnitudes below 10 pass 1 as the second argument and larger ones 0; the absolute value
    // makes -18 count as 18.
    return systemLocaleNumber(value, std::fabs(value) < 10 ? 1 : 0) + " W";
}

// Keeps the digits and drops everything else, so "87%" gives 87; none when there are no digits.
std::optional<int> percent(const std::string& textValue) {
    std::string digits;
    for (char c : textValue)
        if (c >= '0' && c <= '9')
            digits += c;
    if (digits.empty())
        return std::nullopt;
    int value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars reports a number too large for int as an error, which gives none rather than a
    // wrapped value.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// Each level of the JSON is checked for its type before use, so unexpected output gives an empty
// or partly filled record.
BatteryHealth healthFromProfilerOutput(const std::optional<std::string>& output) {
    BatteryHealth health;
    if (!output)
        return health;
    auto root = parseJsonObject(*output);
    if (!root)
        return health;
    auto items = root->find("SPPowerDataType");
    if (items == root->end() || !items->is_array())
        return health;
    // Items without a health dictionary are passed over; the first one that has it supplies the
    // whole result.
    for (const auto& item : *items) {
        if (!item.is_object())
            continue;
        auto info = item.find("sppower_battery_health_info");
        if (info == item.end() || !info->is_object())
            continue;
        if (auto it = info->find("sppower_battery_health_maximum_capacity"); it != info->end() && it->is_string())
            health.capacity = percent(it->get<std::string>());
        if (auto it = info->find("sppower_battery_health"); it != info->end() && it->is_string()) {
            const auto condition = it->get<std::string>();
            // sysfsHealth makes the same replacement, so both sources show the same word.
            health.condition = condition == "Good" ? "Normal" : condition;
        }
        if (auto it = info->find("sppower_battery_cycle_count"); it != info->end() && it->is_number_integer())
            health.cycles = it->get<int>();
        return health;
    }
    return health;
}

} // namespace BatteryRules

namespace {

std::optional<std::string> readLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    // A missing or empty file gives none, while a file with a blank first line gives an empty
    // string.
    if (!in || !std::getline(in, line))
        return std::nullopt;
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    return line;
}

std::optional<std::int64_t> readInteger(const std::filesystem::path& path) {
    auto line = readLine(path);
    if (!line)
        return std::nullopt;
    const std::string& text = *line;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole line must be a number: "85" is read, "85%" gives none. Negative numbers are
    // accepted.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// An empty `battery` means that the computer has none of its own, whatever devices report.
struct SupplyScan {
    bool onMains = false;
    std::optional<std::filesystem::path> battery; // the first system battery, not a device's
};

// The power supplies in name order: whether mains power is online, and the computer's battery.
SupplyScan scanSupplies(const std::filesystem::path& folder) {
    std::error_code error;
    std::vector<std::filesystem::path> supplies;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        supplies.push_back(entry.path());
    // Sorted so that "the first battery" is the same on each read: BAT0 comes before BAT1.
    std::sort(supplies.begin(), supplies.end());
    SupplyScan scan;
    for (const auto& supply : supplies) {
        const auto type = readLine(supply / "type");
        if (type == std::optional<std::string>("Mains") &&
            readInteger(supply / "online") == std::optional<std::int64_t>(1))
            scan.onMains = true;
        // Peripherals such as wireless mice mark their batteries with the scope "Device". A
        // battery without a scope file counts as the computer's own.
        if (type == std::optional<std::string>("Battery") && !scan.battery &&
            readLine(supply / "scope") != std::optional<std::string>("Device"))
            scan.battery = supply;
    }
    return scan;
}

// The battery's level, charging and times in the power source description's words.
PowerDictionary batteryDescription(const std::filesystem::path& b, const std::string& status, bool onMains) {
    PowerDictionary description;
    description["Type"] = std::string("InternalBattery");
    if (auto capacity = readInteger(b / "capacity"))
        description["Current Capacity"] = *capacity;
    // The kernel's capacity is a percentage already, so a maximum of 100 lets macBattery's
    // division return it unchanged.
    description["Max Capacity"] = std::int64_t{100};
    description["Is Charging"] = status == "Charging";
    // Set only for "Full"; otherwise the key stays absent and macBattery judges by level and wall
    // power.
    if (status == "Full")
        description["Is Charged"] = true;
    // Some batteries report "Not charging" while the adapter is in and no mains entry exists.
    const bool wallPower = onMains || status == "Charging" || status == "Full" || status == "Not charging";
    description["Power Source State"] = std::string(wallPower ? "AC Power" : "Battery Power");
    // Seconds become whole minutes: 5400 gives 90. Less than a minute gives 0, which macBattery
    // treats as no estimate.
    if (auto seconds = readInteger(b / "time_to_empty_now"))
        description["Time to Empty"] = *seconds / 60;
    if (auto seconds = readInteger(b / "time_to_full_now"))
        description["Time to Full Charge"] = *seconds / 60;
    return description;
}

// The battery's voltage, current and the system's load in the smart battery's words.
PowerDictionary smartBatteryRegistry(const std::filesystem::path& b, const std::string& status) {
    // The files hold millionths of a volt, ampere and watt; the registry wants thousandths, as
    // readPower expects.
    PowerDictionary registry;
    if (status == "Full")
        registry["FullyCharged"] = true;
    const auto microvolts = readInteger(b / "voltage_now");
    auto microamps = readInteger(b / "current_now");
    const auto microwatts = readInteger(b / "power_now");
    // Some batteries report power instead of current. 15,000,000 microwatts at 12,000,000
    // microvolts give 1,250,000 microamps; the voltage test keeps zero out of the division.
    if (!microamps && microwatts && microvolts && *microvolts > 0)
        microamps = *microwatts * 1'000'000 / *microvolts;
    if (microvolts && microamps) {
        // The kernel reports the size of the current; its direction follows the status.
        std::int64_t milliamps = std::llabs(*microamps) / 1000;
        // Discharging is negative and charging positive; any other status means no flow, whatever
        // current was read.
        if (status == "Discharging")
            milliamps = -milliamps;
        else if (status != "Charging")
            milliamps = 0;
        registry["Voltage"] = *microvolts / 1000;
        registry["Amperage"] = milliamps;
        // Only while discharging does the battery's output stand for the system's load. 12000 mV *
        // 1250 mA / 1000 = 15000 mW, which readPower turns into 15 W.
        if (status == "Discharging")
            registry["PowerTelemetryData"] =
                std::map<std::string, std::int64_t>{{"SystemLoad", *microvolts / 1000 * std::llabs(milliamps) / 1000}};
    }
    return registry;
}

// Cycles, the capacity left of the design's (by energy, else by charge) and the kernel's health word.
BatteryHealth sysfsHealth(const std::filesystem::path& b) {
    BatteryHealth health;
    // A count of zero is treated as not reported.
    if (auto cycles = readInteger(b / "cycle_count"); cycles && *cycles > 0)
        health.cycles = static_cast<int>(*cycles);
    auto full = readInteger(b / "energy_full");
    auto design = readInteger(b / "energy_full_design");
    // Both values are replaced together, so that energy is never divided by charge.
    if (!full || !design) {
        full = readInteger(b / "charge_full");
        design = readInteger(b / "charge_full_design");
    }
    // 45,000,000 left of a design of 50,000,000 gives 90. A design of zero leaves the capacity
    // empty.
    if (full && design && *design > 0)
        health.capacity = static_cast<int>(*full * 100 / *design);
    if (auto condition = readLine(b / "health"))
        health.condition = *condition == "Good" ? "Normal" : *condition;
    return health;
}

} // namespace

SysfsPowerSourceReader::SysfsPowerSourceReader(std::filesystem::path root) : root(std::move(root)) {}

// Each call reads the files afresh; nothing is kept between calls except the root folder.
PowerSources SysfsPowerSourceReader::read() {
    PowerSources sources;
    const SupplyScan scan = scanSupplies(root / "sys/class/power_supply");
    // A computer without a battery gets the sources as first constructed.
    if (!scan.battery)
        return sources;
    const auto& b = *scan.battery;
    // An unreadable status becomes an empty string, which counts as neither charging nor full, so
    // only an online mains supply can then mean wall power.
    const std::string status = readLine(b / "status").value_or("");
    sources.internalBattery = batteryDescription(b, status, scan.onMains);
    sources.smartBattery = smartBatteryRegistry(b, status);
    sources.health = sysfsHealth(b);
    return sources;
}

// Gives the tool's output only when the run succeeded; a failed start or run gives none, which
// healthFromProfilerOutput accepts and answers with an empty record.
std::optional<std::string> runSystemProfiler(const std::string& tool, const std::string& dataType,
                                             const std::string& detail, double timeoutSeconds) {
    ProcessOptions options;
    options.arguments = {"-json", "-detailLevel", detail, dataType};
    options.discardStandardError = true;
    options.timeoutSeconds = timeoutSeconds;
    auto result = Process::run(tool, options);
    if (!result || !result->succeeded())
        return std::nullopt;
    return result->standardOutput;
}

} // namespace harbex
