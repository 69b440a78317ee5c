#pragma once

#include "Foundation/Subscription.h"

#include <functional>
#include <string>

namespace harbex {

class DarwinNotifications;

// The system-wide notifications shared with the background helper.
namespace AIUsageSignal {

// The application asks a running helper to scan its sources now.
inline constexpr const char* refresh = "QZ.Harbex.ai-usage.refresh";
// The helper has stored new data.
inline constexpr const char* changed = "QZ.Harbex.ai-usage.changed";

// Delivered at once, without data; never fails. Without a bus the user's shared one.
void post(const std::string& name, DarwinNotifications* bus = nullptr);
// Stops when the subscription ends. The handler runs on the main queue.
[[nodiscard]] Subscription observe(const std::string& name, std::function<void()> handler,
                                   DarwinNotifications* bus = nullptr);

} // namespace AIUsageSignal

} // namespace harbex
