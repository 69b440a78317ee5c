#pragma once

#include "UI/View.h"

#include <functional>

namespace harbex {

class AIUsageAttention;

// A one-line banner under the AI-usage switches: what is wrong with the set-up
// and the one action that fixes it; nothing when all is well or not yet known.
// "Set Up…" calls `openSetup` (the setup window unless set).
ui::View AIUsageAttentionRow(AIUsageAttention& attention, std::function<void()> openSetup = {});

} // namespace harbex
