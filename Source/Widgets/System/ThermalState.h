#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace harbex {

// How hard the machine has to work to stay cool, in four steps; unknown when
// the kernel tells nothing about it (no thermal zone with trip points, no
// throttle counters): a state is never guessed.
enum class ThermalState { unknown, nominal, fair, serious, critical };

// Reads the thermal state under <root> ("/" for the running machine):
// - each thermal zone (sys/class/thermal/thermal_zone*) that is not disabled
//   and has a temperature and at least one trip point says nominal, or, once
//   its temperature reaches a trip, fair for an active trip (fans), serious for
//   a passive one (the processor is slowed) and critical for a hot or critical
//   one;
// - the processors' throttle counters (sys/devices/system/cpu/cpu*/thermal_throttle)
//   say serious when they rose since the previous read, nominal otherwise.
// The hottest answer wins. One reader serves one sampler: it keeps the last
// counter sum between reads. The zones, their trips and the counters are
// found on the first read and kept: a sampler reads every second, and the
// kernel adds none of them while the machine runs.
class ThermalStateReader {
public:
    explicit ThermalStateReader(std::filesystem::path root = "/");
    ThermalState read();

private:
    struct Trip {
        ThermalState state;
        std::filesystem::path temperature;
    };
    struct Zone {
        std::filesystem::path folder;
        std::vector<Trip> trips;
    };
    void findFiles();
    std::optional<ThermalState> fromTripPoints() const;
    std::optional<ThermalState> fromThrottleCounters();

    std::filesystem::path root;
    bool filesFound = false;
    std::vector<Zone> zones;
    std::vector<std::filesystem::path> throttleCounters;
    std::optional<std::uint64_t> previousThrottleSum;
};

} // namespace harbex
