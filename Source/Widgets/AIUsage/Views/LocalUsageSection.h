#pragma once

#include "UI/View.h"
#include "Usage/Engine/LocalUsage.h"

#include <functional>
#include <set>
#include <string>

namespace harbex {

// What the history on this Mac counts for one provider: today, yesterday and
// the last 30 days, each opening on a click to its models, and for Claude the
// estimated costs. The open rows are the caller's state; the cost block's
// state is the setting "aiCostsExpanded".
struct LocalUsageSection {
    std::string key; // "claude", "codex"
    LocalUsage usage;
    bool estimatesCost = false;
    std::set<std::string> expanded; // "claude.today", …
    bool costsExpanded = false;
    std::function<void(const std::string& key)> toggleRow;
    std::function<void()> toggleCosts;

    bool hasCosts() const;
    ui::View body() const;
};

} // namespace harbex
