/*
 * Passes names to the given bus, or to the shared one when it is null; sender and observer meet
 * only on the same bus.
 */
#include "Usage/Engine/AIUsageSignal.h"

#include "Platform/DarwinNotifications.h"

namespace harbex::AIUsageSignal {

void post(const std::string& name, DarwinNotifications* bus) {
    (bus ? *bus : DarwinNotifications::shared()).post(name);
}

Subscription observe(const std::string& name, std::function<void()> handler, DarwinNotifications* bus) {
    return (bus ? *bus : DarwinNotifications::shared()).observe(name, std::move(handler));
}

} // namespace harbex::AIUsageSignal
