#pragma once

#include "Foundation/Date.h"
#include "Usage/ProviderModel/ProviderWindow.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace harbex {

// The plan limits the Codex CLI writes into its session logs: each token-count
// event carries the account's rate limits as the service last told them,
//   {"timestamp":…,"type":"event_msg","payload":{"type":"token_count",…,
//    "rate_limits":{"primary":{"used_percent":12.0,"window_minutes":300,
//                              "resets_in_seconds":3600 | "resets_at":1767225600},
//                   "secondary":{…}}}}
// so the limits are known offline, from the newest session, without asking
// the service.
namespace CodexSessionLimits {

struct Found {
    Date observedAt; // the event's time
    std::optional<ProviderWindow> primary;
    std::optional<ProviderWindow> secondary;
    bool operator==(const Found&) const = default;
};

// The limits of one session-log line; none for any other line.
std::optional<Found> fromLine(std::string_view line);

// The last limits in the newest session logs under `folder` (the sessions
// folder, any depth), read from each file's last `tailBytes`; the few newest
// files are looked at, newest first. None when no file holds any.
std::optional<Found> newest(const std::string& folder, std::size_t tailBytes = 512 * 1024);

} // namespace CodexSessionLimits

} // namespace harbex
