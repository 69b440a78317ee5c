/*
 * Holds the process-wide monitor and decides whether a running app counts as regular.
 */
#include "Dock/System/BackgroundAppMonitor.h"

#include <memory>

namespace harbex {

namespace {
std::unique_ptr<BackgroundAppMonitor>& sharedMonitor() {
    static std::unique_ptr<BackgroundAppMonitor> monitor;
    return monitor;
}
} // namespace

BackgroundAppMonitor& BackgroundAppMonitor::shared() {
    auto& monitor = sharedMonitor();
    if (!monitor)
        monitor = std::make_unique<BackgroundAppMonitor>();
    return *monitor;
}

void BackgroundAppMonitor::resetShared() { sharedMonitor().reset(); }

bool BackgroundAppMonitor::isRegular(const RunningApplication& app) const {
    // A known set decides alone, even when empty: an app missing from it isn't regular, whatever
    // its activation policy says.
    if (const auto& known = regular.get())
        return known->contains(app.processIdentifier());
    return app.activationPolicy() == ActivationPolicy::regular;
}

} // namespace harbex
