#pragma once

#include "Widgets/AIUsage/Claude/ClaudePrice.h"

#include <vector>

namespace harbex {

struct ClaudePricing {
    // The built-in price list the usage database is seeded with; built once.
    static const std::vector<ClaudePrice>& defaults();
};

} // namespace harbex
