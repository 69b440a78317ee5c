#include "Widgets/System/SystemMonitor.h"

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

void SystemMonitor::sample() {
    const Date now = MainQueue::shared().now();

    if (auto ticks = reader->cpuTicks()) {
        if (previousTicks) {
            // Tick counts only grow; a counter that went back (a processor taken
            // offline) contributes nothing rather than a wrapped difference.
            auto delta = [](std::uint64_t now, std::uint64_t before) {
                return static_cast<double>(now >= before ? now - before : 0);
            };
            const double user = delta(ticks->user, previousTicks->user) + delta(ticks->nice, previousTicks->nice);
            const double system = delta(ticks->system, previousTicks->system);
            const double total = user + system + delta(ticks->idle, previousTicks->idle);
            if (total > 0) {
                cpu_ = (user + system) / total;
                cpuUser_ = user / total;
                cpuSystem_ = system / total;
            } else {
                cpu_ = cpuUser_ = cpuSystem_ = 0;
            }
            append(cpuHistory_, cpu_);
        }
        previousTicks = ticks;
    }

    const auto memory = reader->memory();
    MemoryParts parts;
    if (memory) {
        parts.app = appMemory(memory->internal, memory->purgeable);
        parts.wired = memory->wired;
        parts.compressed = memory->compressed;
        parts.cached = memory->purgeable + memory->external;
    }
    memoryParts_ = parts;
    memoryUsed_ = parts.app + parts.wired + parts.compressed;
    append(memoryHistory_,
           memoryTotal_ == 0 ? 0 : static_cast<double>(memoryUsed_) / static_cast<double>(memoryTotal_));
    swapUsed_ = memory && memory->swapKnown ? memory->swapUsed : 0;

    if (auto bytes = reader->networkBytes()) {
        if (previousNetwork) {
            double seconds = now.secondsSince(previousNetwork->at);
            if (seconds <= 0.1)
                seconds = 0.1;
            const std::uint64_t received = bytes->received - previousNetwork->bytes.received;
            const std::uint64_t sent = bytes->sent - previousNetwork->bytes.sent;
            // A sum that went backwards wraps to a huge difference: that sample
            // shows no traffic instead of an absurd rate, and adds nothing.
            downloadRate_ = received < backwardsDifference ? static_cast<double>(received) / seconds : 0;
            uploadRate_ = sent < backwardsDifference ? static_cast<double>(sent) / seconds : 0;
            if (received < backwardsDifference)
                downloadTotal_ += received;
            if (sent < backwardsDifference)
                uploadTotal_ += sent;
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

    if (power) {
        const PowerSources sources = power->read();
        battery_ = BatteryRules::macBattery(sources.internalBattery, sources.health);
        if (battery_)
            BatteryRules::readPower(*battery_, sources.smartBattery);
    } else {
        battery_.reset();
    }
    if (battery_) {
        if (battery_->systemWatts)
            append(powerHistory_, *battery_->systemWatts);
        else if (battery_->powerInWatts)
            append(powerHistory_, *battery_->powerInWatts);
    }

    thermalState_ = reader->thermalState();

    sampled.emit();
}

} // namespace harbex
