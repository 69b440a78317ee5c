#pragma once

#include "Foundation/MainQueue.h"
#include "Foundation/Signal.h"

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// Source of the processor die temperatures in °C; may block.
class TemperatureReader {
public:
    virtual ~TemperatureReader() = default;
    virtual std::vector<double> dieTemperatures() = 0;
};

// Reads the processor sensors under <root>/sys/class: the hwmon chips of the
// processor (coretemp, k10temp, zenpower, cpu_thermal and similar), falling
// back to the thermal zones whose type names the processor. Values outside
// the open range 5 to 130 °C are dropped.
class SysfsTemperatureReader : public TemperatureReader {
public:
    explicit SysfsTemperatureReader(std::filesystem::path root = "/");
    std::vector<double> dieTemperatures() override;

private:
    std::filesystem::path root;
};

// Publishes the mean and the hottest die temperature while something watches:
// the first watcher reads at once and starts a 5 s timer, the last one stops it.
class TemperatureMonitor {
public:
    static constexpr double interval = 5.0;
    static constexpr std::size_t historyLength = 60;

    explicit TemperatureMonitor(std::shared_ptr<TemperatureReader> reader);
    static TemperatureMonitor& shared();

    void startWatching();
    void stopWatching();
    // Reads on a background thread and applies the result on the main queue.
    void read();
    // Applies one read's values (main thread).
    void apply(const std::vector<double>& readings);

    std::optional<double> cpu() const { return cpu_; }
    std::optional<double> hottest() const { return hottest_; }
    int sensorCount() const { return sensorCount_; }
    const std::deque<double>& history() const { return history_; }
    bool hasRead() const { return hasRead_; }
    int watchers() const { return watchers_; }
    bool isTimerRunning() const { return timer.has_value(); }

    Signal<> changed;

    // "48 °C"; "—" for a value that is absent or not finite.
    static std::string text(std::optional<double> celsius);

private:
    std::shared_ptr<TemperatureReader> reader;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::optional<Timer> timer;
    int watchers_ = 0;
    std::optional<double> cpu_, hottest_;
    int sensorCount_ = 0;
    std::deque<double> history_;
    bool hasRead_ = false;

public:
    ~TemperatureMonitor() { *alive = false; }
};

} // namespace harbex
