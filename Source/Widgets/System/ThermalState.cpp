/*
 * Boils the kernel's sysfs files down to one ThermalState by asking two sources, the trip points
 * of the thermal zones and the processors' throttle counters, and keeping the hotter answer. The
 * first read() walks the directories and stores the paths, and later reads open only the stored
 * files. A source with nothing to say returns an empty optional, which stays distinct from nominal
 * and becomes unknown only at the end of read(). The counter answer compares against the sum of
 * the previous call, so a reader carries state from read to read.
 */
#include "Widgets/System/ThermalState.h"

#include "Widgets/System/SysfsFiles.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace harbex {

namespace {

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool allDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Other trip types give no state, and findFiles() then leaves the trip out; a zone with only such
// trips is not kept at all.
std::optional<ThermalState> tripState(const std::string& type) {
    if (type == "active")
        return ThermalState::fair;
    if (type == "passive")
        return ThermalState::serious;
    if (type == "hot" || type == "critical")
        return ThermalState::critical;
    return std::nullopt;
}

// An empty side means no answer, not the lowest one. The comparison relies on the enumerators
// standing in rising order: fair and serious give serious.
std::optional<ThermalState> hotter(std::optional<ThermalState> a, std::optional<ThermalState> b) {
    if (!a)
        return b;
    if (!b)
        return a;
    return std::max(*a, *b);
}

} // namespace

ThermalStateReader::ThermalStateReader(std::filesystem::path root) : root(std::move(root)) {}

ThermalState ThermalStateReader::read() {
    if (!filesFound) {
        findFiles();
        // Set even when nothing was found, so a machine without these files is not walked again on
        // every read.
        filesFound = true;
    }
    // Both sources run on every read, so the counter sum moves on even when a trip point already
    // says critical.
    return hotter(fromTripPoints(), fromThrottleCounters()).value_or(ThermalState::unknown);
}

void ThermalStateReader::findFiles() {
    // With an error code a missing directory gives an empty loop instead of an exception.
    std::error_code error;
    for (const auto& zone : std::filesystem::directory_iterator(root / "sys/class/thermal", error)) {
        if (!startsWith(zone.path().filename().string(), "thermal_zone"))
            continue;
        Zone found{zone.path(), {}};
        std::error_code listError;
        for (const auto& entry : std::filesystem::directory_iterator(zone.path(), listError)) {
            const std::string name = entry.path().filename().string();
            if (!startsWith(name, "trip_point_") || !endsWith(name, "_type"))
                continue;
            const auto state = tripState(sysfsLine(entry.path()).value_or(""));
            if (!state)
                continue;
            // "trip_point_0_type" leads to "trip_point_0_temp" in the same folder.
            const std::string stem = name.substr(0, name.size() - std::string("_type").size());
            found.trips.push_back({*state, zone.path() / (stem + "_temp")});
        }
        if (!found.trips.empty())
            zones.push_back(std::move(found));
    }
    for (const auto& cpu : std::filesystem::directory_iterator(root / "sys/devices/system/cpu", error)) {
        const std::string name = cpu.path().filename().string();
        // Accepts "cpu0" but not "cpufreq"; a bare "cpu" leaves an empty rest, which allDigits()
        // rejects.
        if (!startsWith(name, "cpu") || !allDigits(name.substr(3)))
            continue;
        std::error_code listError;
        for (const auto& entry : std::filesystem::directory_iterator(cpu.path() / "thermal_throttle", listError)) {
            const std::string counter = entry.path().filename().string();
            if (endsWith(counter, "_throttle_count") || endsWith(counter, "_throttle_total_time_ms"))
                throttleCounters.push_back(entry.path());
        }
    }
}

std::optional<ThermalState> ThermalStateReader::fromTripPoints() const {
    std::optional<ThermalState> result;
    for (const Zone& zone : zones) {
        // A zone without a readable mode compares unequal and is kept.
        if (sysfsLine(zone.folder / "mode") == "disabled")
            continue;
        const auto temperature = sysfsNumber(zone.folder / "temp"); // millidegrees Celsius
        if (!temperature)
            continue;
        std::optional<ThermalState> zoneState;
        for (const Trip& trip : zone.trips) {
            const auto at = sysfsNumber(trip.temperature);
            // Zones list unused trips at 0 or below (often −273.2 °C); they never apply.
            if (!at || *at <= 0)
                continue;
            // One usable trip is enough for nominal. At 85000 with a passive trip at 80000 and a
            // critical one at 100000, the zone says serious.
            zoneState = hotter(zoneState, *temperature >= *at ? trip.state : ThermalState::nominal);
        }
        result = hotter(result, zoneState);
    }
    return result;
}

std::optional<ThermalState> ThermalStateReader::fromThrottleCounters() {
    // Each throttle event counts once when it starts and adds its length when it
    // ends, so either figure rising means the processors were slowed since the last read.
    std::optional<std::uint64_t> sum;
    for (const auto& counter : throttleCounters) {
        // Negative figures are left out, since the unsigned cast would turn them into huge ones.
        if (const auto value = sysfsNumber(counter); value && *value >= 0)
            sum = sum.value_or(0) + static_cast<std::uint64_t>(*value);
    }
    if (!sum)
        return std::nullopt;
    // The first read has nothing to compare with and says nominal: sums of 10, 10 and 14 give
    // nominal, nominal, serious.
    const bool rose = previousThrottleSum && *sum > *previousThrottleSum;
    previousThrottleSum = sum;
    return rose ? ThermalState::serious : ThermalState::nominal;
}

} // namespace harbex
