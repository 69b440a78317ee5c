#pragma once

#include "Foundation/Date.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Signal.h"
#include "Widgets/System/MacBattery.h"
#include "Widgets/System/SystemReaders.h"

#include <deque>
#include <memory>

namespace harbex {

// The one shared sampler of the machine's load. It samples every 2 s while
// something that shows its figures watches it (a card, a popup, a menu bar
// item), and not at all else; views only read it.
class SystemMonitor {
public:
    struct MemoryParts {
        std::uint64_t app = 0, wired = 0, compressed = 0, cached = 0;
        bool operator==(const MemoryParts&) const = default;
    };

    static constexpr std::size_t historyLength = 60;
    static constexpr double interval = 2.0;
    static constexpr double connectionCheckInterval = 30.0;
    // A byte difference this large means a sum went backwards (an interface left).
    static constexpr std::uint64_t backwardsDifference = std::uint64_t{1} << 40;

    SystemMonitor(std::shared_ptr<SystemReader> reader, std::shared_ptr<PowerSourceReader> power);

    // The machine's own monitor, created on first use with the real readers.
    static SystemMonitor& shared();

    // Takes the first sample and starts the 2 s timer on the main queue; once started, does nothing.
    void start();
    // Samples while at least one watcher is left: the first starts the timer (with
    // a sample at once), the last to stop ends it.
    void startWatching();
    void stopWatching();
    int watchers() const { return watchers_; }
    bool isSampling() const { return timer.isValid(); }
    // One sample at the main queue's current time.
    void sample();

    double cpu() const { return cpu_; }
    double cpuUser() const { return cpuUser_; }
    double cpuSystem() const { return cpuSystem_; }
    std::uint64_t memoryUsed() const { return memoryUsed_; }
    const MemoryParts& memoryParts() const { return memoryParts_; }
    std::uint64_t memoryTotal() const { return memoryTotal_; }
    int coreCount() const { return coreCount_; }
    std::uint64_t swapUsed() const { return swapUsed_; }
    double downloadRate() const { return downloadRate_; } // bytes per second
    double uploadRate() const { return uploadRate_; }
    std::uint64_t downloadTotal() const { return downloadTotal_; }
    std::uint64_t uploadTotal() const { return uploadTotal_; }
    const std::deque<double>& cpuHistory() const { return cpuHistory_; }
    const std::deque<double>& memoryHistory() const { return memoryHistory_; }
    const std::deque<double>& downloadHistory() const { return downloadHistory_; }
    const std::deque<double>& uploadHistory() const { return uploadHistory_; }
    const std::deque<double>& powerHistory() const { return powerHistory_; }
    const std::optional<MacBattery>& battery() const { return battery_; }
    const std::optional<NetworkConnection>& connection() const { return connection_; }
    // Read with every sample; unknown where the kernel reports nothing.
    ThermalState thermalState() const { return thermalState_; }
    std::vector<double> loadAverage() const { return reader->loadAverage(); }
    // Read on every access, like the load average.
    MemoryPressure memoryPressure() const { return reader->memoryPressure(); }

    // Emitted after every sample; `connectionChanged` only when the primary connection changed.
    Signal<> sampled;
    Signal<> connectionChanged;

    // The app share of memory; purgeable memory is part of the internal pages,
    // but a kernel that reports more purgeable than internal gives 0, not a wrap.
    static std::uint64_t appMemory(std::uint64_t internal, std::uint64_t purgeable);
    static void append(std::deque<double>& history, double value);

private:
    std::shared_ptr<SystemReader> reader;
    std::shared_ptr<PowerSourceReader> power;
    Timer timer;
    int watchers_ = 0;

    double cpu_ = 0, cpuUser_ = 0, cpuSystem_ = 0;
    std::uint64_t memoryUsed_ = 0;
    MemoryParts memoryParts_;
    std::uint64_t memoryTotal_ = 0;
    int coreCount_ = 1;
    std::uint64_t swapUsed_ = 0;
    double downloadRate_ = 0, uploadRate_ = 0;
    std::uint64_t downloadTotal_ = 0, uploadTotal_ = 0;
    std::deque<double> cpuHistory_, memoryHistory_, downloadHistory_, uploadHistory_, powerHistory_;
    std::optional<MacBattery> battery_;
    std::optional<NetworkConnection> connection_;
    ThermalState thermalState_ = ThermalState::unknown;

    std::optional<CpuTicks> previousTicks;
    struct NetworkMark {
        NetworkBytes bytes;
        Date at;
    };
    std::optional<NetworkMark> previousNetwork;
    std::optional<Date> connectionCheckedAt;
};

} // namespace harbex
