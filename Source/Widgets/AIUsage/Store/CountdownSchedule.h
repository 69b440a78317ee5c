#pragma once

#include "Foundation/Date.h"
#include "Widgets/AIUsage/Store/AIUsageValues.h"

#include <vector>

namespace harbex {

// When the AI-usage views redraw on their own: at every minute boundary, so
// "Resets in …" counts down, and at every reset moment, so a gauge drops to 0
// the moment its window resets.
struct CountdownSchedule {
    std::vector<Date> resets; // sorted

    explicit CountdownSchedule(std::vector<Date> resets);

    // The popup's reset dates: Codex's two readings, then Claude's two, each
    // only when its reset is known exactly or estimated.
    static CountdownSchedule forPopup(const AIUsageValues& values);

    // The entry after `current`: the sooner of the next minute boundary and the first reset after it.
    Date next(Date current) const;
    // `count` entries from `start` (the start itself first).
    std::vector<Date> entries(Date start, int count) const;
};

} // namespace harbex
