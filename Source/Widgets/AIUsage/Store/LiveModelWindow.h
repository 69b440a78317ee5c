#pragma once

#include "Widgets/AIUsage/Store/CodexLimitReading.h"

#include <string>

namespace harbex {

// A per-model limit window of a provider's live answer.
struct LiveModelWindow {
    std::string name;
    CodexLimitReading reading;

    bool operator==(const LiveModelWindow&) const = default;
};

} // namespace harbex
