/*
 * Reads the computer's battery from the small text files of a power-supply folder. One scan finds
 * the battery and whether mains power is on, then the battery's files fill the record; a missing
 * optional file leaves its field unset.
 */
#include "Widgets/Batteries/MacBattery.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace harbex {

namespace {

std::optional<std::string> firstLineOf(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::string line;
    // An unopened or empty file gives no value, while a blank first line gives an empty string.
    if (!stream || !std::getline(stream, line))
        return std::nullopt;
    return line;
}

std::optional<double> number(const std::filesystem::path& file) {
    auto line = firstLineOf(file);
    if (!line)
        return std::nullopt;
    try {
        // stod throws on text without a leading number and on values out of range; both become "no
        // value".
        return std::stod(*line);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

std::optional<MacBattery> readPowerSupplyBattery(const std::string& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return std::nullopt;
    bool onMains = false;
    std::optional<std::filesystem::path> batteryFolder;
    for (const auto& entry : entries) {
        // A missing scope file is unequal to "Device", so such a battery counts as the computer's.
        auto type = firstLineOf(entry.path() / "type");
        // A mouse's or a headset's battery is a device's, not the computer's.
        if (type == "Battery" && !batteryFolder && firstLineOf(entry.path() / "scope") != "Device")
            batteryFolder = entry.path();
        if (type == "Mains" && number(entry.path() / "online").value_or(0) > 0)
            onMains = true;
    }
    if (!batteryFolder)
        return std::nullopt;
    auto capacity = number(*batteryFolder / "capacity");
    if (!capacity)
        return std::nullopt;

    MacBattery battery;
    battery.percent = static_cast<int>(*capacity);
    auto status = firstLineOf(*batteryFolder / "status").value_or("");
    battery.isFullyCharged = status == "Full";
    battery.isCharging = status == "Charging";
    battery.isPluggedIn = onMains || battery.isCharging || battery.isFullyCharged || status == "Not charging";
    // Power in microwatts, else voltage × current; positive into the battery.
    std::optional<double> power = number(*batteryFolder / "power_now");
    // Voltage 12000000 and current 1500000 give 12 × 1.5 = 18 W.
    if (power)
        *power /= 1e6;
    else if (auto volts = number(*batteryFolder / "voltage_now"), amps = number(*batteryFolder / "current_now");
             volts && amps)
        power = *volts / 1e6 * (*amps / 1e6);
    // The status alone sets the sign: 18 W is +18 while charging and -18 otherwise.
    if (power)
        battery.batteryWatts = battery.isCharging ? std::fabs(*power) : -std::fabs(*power);
    if (auto cycles = number(*batteryFolder / "cycle_count"); cycles && *cycles > 0)
        battery.cycleCount = static_cast<int>(*cycles);
    auto full = number(*batteryFolder / "energy_full"), design = number(*batteryFolder / "energy_full_design");
    // Both figures come from the same pair of files, so energy is not divided by charge.
    if (!full || !design) {
        full = number(*batteryFolder / "charge_full");
        design = number(*batteryFolder / "charge_full_design");
    }
    // A full value of 43500000 against a design of 50000000 gives 87.
    if (full && design && *design > 0)
        battery.maximumCapacity = static_cast<int>(std::lround(*full * 100 / *design));
    return battery;
}

} // namespace harbex
