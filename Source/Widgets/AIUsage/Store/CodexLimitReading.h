#pragma once

#include "Foundation/Date.h"
#include "Usage/ProviderModel/ProviderWindow.h"
#include "Usage/Providers/UsageResetState.h"

#include <optional>
#include <string>

namespace harbex {

// One plan-limit window of Codex, or of a per-model or Antigravity window read
// the same way: how much is used, when it was seen, how long the window is and
// what is known of its reset.
struct CodexLimitReading {
    double percentage = 0;
    Date observedAt;
    double length = 0; // seconds
    UsageResetState resetState;
    bool windowEnded = false;

    // The reset (exact or estimated) is at or before `at`; a window that has
    // not started counts as reset; with the reset unknown, only an ended window has.
    bool hasReset(Date at) const;
    double percentageAt(Date at) const { return hasReset(at) ? 0 : percentage; }

    // "Weekly Limit" for 6 to 8 days, "Monthly Limit" for 27 to 32, else "<days>-Day Limit".
    static std::string longLimitName(double length);

    // A live window as a reading observed when its snapshot was fetched; a
    // window without a length is a five-hour one.
    static CodexLimitReading from(const ProviderWindow& window, Date fetchedAt);

    bool operator==(const CodexLimitReading&) const = default;
};

// Codex's two plan limits: the short session window and the longer one.
struct CodexLimits {
    std::optional<CodexLimitReading> primary;
    std::optional<CodexLimitReading> secondary;

    bool operator==(const CodexLimits&) const = default;
};

} // namespace harbex
