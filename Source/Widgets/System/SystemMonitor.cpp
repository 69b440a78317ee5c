#include "Widgets/System/SystemMonitor.h"

#include <algorithm>

namespace harbex {

SystemMonitor::SystemMonitor(std::shared_ptr<SystemReader> reader, std::shared_ptr<PowerSourceReader> power)
    : reader(std::move(reader)), power(std::move(power)) {
    memoryTotal_ = this->reader->memoryTotal();
    coreCount_ = this->reader->coreCount();
}

SystemMonitor& SystemMonitor::shared() {
    static SystemMonitor* monitor = [] {
        return new SystemMonitor(std::make_shared<ProcSystemReader>(), std::make_shared<SysfsPowerSourceReader>());
    }();
    return *monitor;
}

void SystemMonitor::start() {
    // A second start would take a sample at once, over an interval of no ticks: the
    // processor would read 0 % until the next one.
    if (timer.isValid())
        return;
    sample();
    // Rates divide by the time between samples, so a sample may slip to share a
    // wake-up with other work.
    timer = MainQueue::shared().scheduleRepeating(interval, 0.5, [this] { sample(); });
}

void SystemMonitor::startWatching() {
    if (++watchers_ == 1)
        start();
}

void SystemMonitor::stopWatching() {
    if (watchers_ == 0 || --watchers_ > 0)
        return;
    // The marks stay: the next start's first sample measures from the last one,
    // so the traffic's totals count the time nobody watched as well.
    timer.invalidate();
}

std::uint64_t SystemMonitor::appMemory(std::uint64_t internal, std::uint64_t purgeable) {
    return internal > purgeable ? internal - purgeable : 0;
}

void SystemMonitor::append(std::deque<double>& history, double value) {
    history.push_back(value);
    while (history.size() > historyLength)
        history.pop_front();
}

namespace {

struct CpuShares {
    double total = 0, user = 0, system = 0; // fractions of the interval's ticks
};

// The busy shares between two tick counts. Tick counts only grow; a counter
// that went back (a processor taken offline) contributes nothing rather than
// a wrapped difference.
CpuShares cpuShares(const CpuTicks& ticks, const CpuTicks& before) {
    auto delta = [](std::uint64_t now, std::uint64_t then) {
        return static_cast<double>(now >= then ? now - then : 0);
    };
    const double user = delta(ticks.user, before.user) + delta(ticks.nice, before.nice);
    const double system = delta(ticks.system, before.system);
    const double total = user + system + delta(ticks.idle, before.idle);
    if (total > 0)
        return {(user + system) / total, user / total, system / total};
    return {};
}

SystemMonitor::MemoryParts memoryPartsOf(const std::optional<MemoryCounters>& memory) {
    SystemMonitor::MemoryParts parts;
    if (memory) {
        parts.app = SystemMonitor::appMemory(memory->internal, memory->purgeable);
        parts.wired = memory->wired;
        parts.compressed = memory->compressed;
        parts.cached = memory->purgeable + memory->external;
    }
    return parts;
}

// One direction's traffic since the last mark. A sum that went backwards wraps
// to a huge difference: that sample shows no traffic instead of an absurd
// rate, and adds nothing.
struct Traffic {
    double rate = 0;           // bytes per second
    std::uint64_t counted = 0; // bytes added to the total
};

Traffic traffic(std::uint64_t now, std::uint64_t before, double seconds) {
    const std::uint64_t moved = now - before;
    if (moved >= SystemMonitor::backwardsDifference)
        return {};
    return {static_cast<double>(moved) / seconds, moved};
}

std::optional<MacBattery> readBattery(PowerSourceReader* power) {
    if (!power)
        return std::nullopt;
    const PowerSources sources = power->read();
    auto battery = BatteryRules::macBattery(sources.internalBattery, sources.health);
    if (battery)
        BatteryRules::readPower(*battery, sources.smartBattery);
    return battery;
}

// What the power chart plots: the system's draw, else the power into the battery.
std::optional<double> chartedWatts(const MacBattery& battery) {
    if (battery.systemWatts)
        return battery.systemWatts;
    return battery.powerInWatts;
}

} // namespace

void SystemMonitor::sample() {
    const Date now = MainQueue::shared().now();

    if (auto ticks = reader->cpuTicks()) {
        if (previousTicks) {
            const CpuShares shares = cpuShares(*ticks, *previousTicks);
            cpu_ = shares.total;
            cpuUser_ = shares.user;
            cpuSystem_ = shares.system;
            append(cpuHistory_, cpu_);
        }
        previousTicks = ticks;
    }

    const auto memory = reader->memory();
    const MemoryParts parts = memoryPartsOf(memory);
    memoryParts_ = parts;
    memoryUsed_ = parts.app + parts.wired + parts.compressed;
    append(memoryHistory_,
           memoryTotal_ == 0 ? 0 : static_cast<double>(memoryUsed_) / static_cast<double>(memoryTotal_));
    swapUsed_ = memory && memory->swapKnown ? memory->swapUsed : 0;

    if (auto bytes = reader->networkBytes()) {
        if (previousNetwork) {
            const double seconds = std::max(now.secondsSince(previousNetwork->at), 0.1);
            const Traffic down = traffic(bytes->received, previousNetwork->bytes.received, seconds);
            const Traffic up = traffic(bytes->sent, previousNetwork->bytes.sent, seconds);
            downloadRate_ = down.rate;
            uploadRate_ = up.rate;
            downloadTotal_ += down.counted;
            uploadTotal_ += up.counted;
            append(downloadHistory_, downloadRate_);
            append(uploadHistory_, uploadRate_);
        }
        previousNetwork = NetworkMark{*bytes, now};
    }

    if (!connectionCheckedAt || now.secondsSince(*connectionCheckedAt) > connectionCheckInterval) {
        connectionCheckedAt = now;
        auto connection = reader->primaryConnection();
        if (connection != connection_) {
            connection_ = std::move(connection);
            connectionChanged.emit();
        }
    }

    battery_ = readBattery(power.get());
    if (battery_)
        if (const auto watts = chartedWatts(*battery_))
            append(powerHistory_, *watts);

    thermalState_ = reader->thermalState();

    sampled.emit();
}

} // namespace harbex
