/*
 * Samples the processor's temperature while someone watches and keeps the mean, the hottest sensor
 * and a short history. Each reading runs on its own thread, because the files may be slow to
 * answer, and its result is posted to the main queue, where apply stores it and emits the change.
 * The monitor's state is thus changed on the queue's side and not by the thread, which uses only
 * its own reference to the reader.
 */
#include "Widgets/System/TemperatureMonitor.h"

#include "Widgets/System/SysfsFiles.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <set>
#include <thread>

namespace harbex {

namespace {

std::optional<double> milliCelsius(const std::filesystem::path& path) {
    const auto value = sysfsNumber(path);
    if (!value)
        return std::nullopt;
    // The kernel reports thousandths of a degree: 45500 becomes 45.5.
    return static_cast<double>(*value) / 1000.0;
}

// Drops readings of sensors that are absent or stuck, such as 0 or -273; the limits themselves are
// excluded too.
bool plausible(double celsius) { return celsius > 5 && celsius < 130; }

std::vector<std::filesystem::path> sortedEntries(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> entries;
    // A folder that can't be opened gives an empty list instead of an exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        entries.push_back(entry.path());
    // Directory order is unspecified; sorting keeps the readings in the same order each time. It
    // goes by text, so "temp10_input" comes before "temp2_input".
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace

SysfsTemperatureReader::SysfsTemperatureReader(std::filesystem::path root) : root(std::move(root)) {}

std::vector<double> SysfsTemperatureReader::dieTemperatures() {
    static const std::set<std::string> processorChips{"coretemp",    "k10temp", "zenpower",   "cpu_thermal",
                                                      "soc_thermal", "k8temp",  "via_cputemp"};
    std::vector<double> readings;
    for (const auto& chip : sortedEntries(root / "sys/class/hwmon")) {
        const auto name = sysfsLine(chip / "name");
        if (!name || !processorChips.count(*name))
            continue;
        for (const auto& file : sortedEntries(chip)) {
            const std::string fileName = file.filename().string();
            // The shortest name that fits is "temp1_input" with 11 characters. The length test
            // comes first, so the suffix comparison can't start before the beginning of the name.
            if (fileName.rfind("temp", 0) != 0 || fileName.size() < 11 ||
                fileName.compare(fileName.size() - 6, 6, "_input") != 0)
                continue;
            if (auto value = milliCelsius(file); value && plausible(*value))
                readings.push_back(*value);
        }
    }
    // The thermal zones are only a fallback. Reading both could count the same sensor twice and
    // shift the mean.
    if (!readings.empty())
        return readings;
    for (const auto& zone : sortedEntries(root / "sys/class/thermal")) {
        if (zone.filename().string().rfind("thermal_zone", 0) != 0)
            continue;
        auto type = sysfsLine(zone / "type");
        if (!type)
            continue;
        std::string lower = *type;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        // Zone types vary in case and wording between machines, hence the search for parts of a
        // lowercase name.
        if (lower.find("cpu") == std::string::npos && lower.find("x86_pkg") == std::string::npos &&
            lower.find("soc") == std::string::npos)
            continue;
        if (auto value = milliCelsius(zone / "temp"); value && plausible(*value))
            readings.push_back(*value);
    }
    return readings;
}

TemperatureMonitor::TemperatureMonitor(std::shared_ptr<TemperatureReader> reader) : reader(std::move(reader)) {}

TemperatureMonitor& TemperatureMonitor::shared() {
    static TemperatureMonitor* monitor = new TemperatureMonitor(std::make_shared<SysfsTemperatureReader>());
    return *monitor;
}

// Each call must be paired with one stopWatching. Further watchers share the running timer and
// cause no extra reading.
void TemperatureMonitor::startWatching() {
    ++watchers_;
    if (timer)
        return;
    // The timer fires only after an interval, so the first watcher gets a reading started at once.
    read();
    std::weak_ptr<bool> weakAlive = alive;
    timer = MainQueue::shared().scheduleRepeating(interval, 1.0, [this, weakAlive] {
        if (auto living = weakAlive.lock(); living && *living)
            read();
    });
}

void TemperatureMonitor::stopWatching() {
    watchers_ = std::max(0, watchers_ - 1);
    // This ends the repetition only; a reading already under way still arrives through apply.
    if (watchers_ <= 0)
        timer.reset();
}

void TemperatureMonitor::read() {
    std::weak_ptr<bool> weakAlive = alive;
    // The thread holds its own reference to the reader, so the reader outlives the reading even if
    // the monitor is gone.
    auto source = reader;
    std::thread([this, weakAlive, source] {
        auto readings = source->dieTemperatures();
        MainQueue::shared().post([this, weakAlive, readings = std::move(readings)] {
            // The mark is tested before any member is touched, as the monitor may have been
            // destroyed while the thread was reading.
            if (auto living = weakAlive.lock(); living && *living)
                apply(readings);
        });
    }).detach();
}

// Readings of 50, 60 and 70 give a mean of 60 and a hottest of 70. An empty list clears both
// figures but adds nothing to the history, which keeps its earlier points.
void TemperatureMonitor::apply(const std::vector<double>& readings) {
    hasRead_ = true;
    sensorCount_ = static_cast<int>(readings.size());
    if (!readings.empty()) {
        const double mean =
            std::accumulate(readings.begin(), readings.end(), 0.0) / static_cast<double>(readings.size());
        cpu_ = mean;
        hottest_ = *std::max_element(readings.begin(), readings.end());
        history_.push_back(mean);
        while (history_.size() > historyLength)
            history_.pop_front();
    } else {
        cpu_.reset();
        hottest_.reset();
    }
    changed.emit();
}

std::string TemperatureMonitor::text(std::optional<double> celsius) {
    // Never convert NaN or infinity to an integer: that is undefined behaviour.
    if (!celsius || !std::isfinite(*celsius) || std::fabs(*celsius) > 1e6)
        return "\u2014";
    // Rounds to the nearest degree, halves away from zero: 45.5 is shown as 46.
    long long whole = static_cast<long long>(std::round(*celsius));
    if (whole == 0)
        whole = 0; // -0.4 rounds to -0; show it as 0
    return std::to_string(whole) + " \u00B0C";
}

} // namespace harbex
