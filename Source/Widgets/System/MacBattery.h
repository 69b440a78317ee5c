#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace harbex {

// A loosely typed dictionary of power-source keys, as the power-source list
// and the smart-battery entry hand them over. Readers of any source (sysfs,
// the simulated world) fill one of these; the rules below read it.
using PowerValue = std::variant<bool, std::int64_t, double, std::string, std::map<std::string, std::int64_t>>;
using PowerDictionary = std::map<std::string, PowerValue>;

struct BatteryHealth {
    std::optional<int> cycles;
    std::optional<int> capacity; // percent of the design capacity
    std::optional<std::string> condition;
    bool operator==(const BatteryHealth&) const = default;
};

// The computer's own battery, rebuilt on every sample.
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
    std::optional<double> batteryWatts; // negative while discharging
    std::optional<double> systemWatts;

    bool operator==(const MacBattery&) const = default;

    std::string statusText() const;
    // Minutes to "45m" or "1h 05m".
    static std::string duration(int minutes);
};

namespace BatteryRules {

// The record from the internal battery's power-source description, or none
// when there is no internal battery.
std::optional<MacBattery> macBattery(const std::optional<PowerDictionary>& description, const BatteryHealth& health);
// Fills the flags and the power fields from the smart-battery entry.
void readPower(MacBattery& battery, const std::optional<PowerDictionary>& registry);
// "4.2 W", "18 W", "-13 W"; "—" for a value that is not finite.
std::string watts(double value);
// "87%" → 87; none for text without digits or too large a number.
std::optional<int> percent(const std::string& text);
// The health record from the profiler's JSON output; empty when it is not the expected shape.
BatteryHealth healthFromProfilerOutput(const std::optional<std::string>& output);

} // namespace BatteryRules

// The two dictionaries the rules read, as one reader hands them over.
struct PowerSources {
    std::optional<PowerDictionary> internalBattery;
    std::optional<PowerDictionary> smartBattery;
    BatteryHealth health; // Linux reports the health with the levels; nothing to run
};

// Source of the power dictionaries; tests and the simulated world give their own.
class PowerSourceReader {
public:
    virtual ~PowerSourceReader() = default;
    virtual PowerSources read() = 0;
};

// Reads <root>/sys/class/power_supply: the first battery whose scope is not
// "Device" (device batteries belong to peripherals) and the mains adapters.
class SysfsPowerSourceReader : public PowerSourceReader {
public:
    explicit SysfsPowerSourceReader(std::filesystem::path root = "/");
    PowerSources read() override;

private:
    std::filesystem::path root;
};

// Runs a profiler tool ("-json -detailLevel <detail> <dataType>") and returns
// its standard output when it exits with status 0 within `timeoutSeconds`; a
// child that runs longer is ended and gives none.
std::optional<std::string> runSystemProfiler(const std::string& tool, const std::string& dataType,
                                             const std::string& detail, double timeoutSeconds = 30);

} // namespace harbex
