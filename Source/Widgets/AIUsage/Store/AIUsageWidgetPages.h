#pragma once

#include "Foundation/Date.h"
#include "Usage/ProviderModel/AIProviderID.h"
#include "Widgets/AIUsage/Store/AIUsageValues.h"
#include "Widgets/AIUsage/Store/LimitGauges.h"

#include <string>
#include <vector>

namespace harbex {

// What the AI-usage widget in the dock pages through: one page per provider
// that is shown and has something to show, its two main limits first.
namespace AIUsageWidgetPages {

struct Settings {
    bool showClaude = true;      // "showClaudeUsage"
    bool showCodex = true;       // "showCodexUsage"
    bool showAntigravity = true; // "showAntigravityUsage"
};

struct Page {
    AIProviderID provider = AIProviderID::claude;
    std::string title; // "Claude", "Codex · Plus"
    std::string symbol;
    std::vector<LimitGaugeData> gauges; // the session limit first; may be empty (waiting)
    std::optional<std::string> waiting; // what the page says while no limit is known
    // While no limit is known: what the history on this computer counted today
    // ("46.6M tokens today"), so the page shows the usage it already has.
    std::optional<std::string> history;

    bool operator==(const Page&) const = default;
};

std::vector<Page> pages(const AIUsageValues& values, const Settings& settings, Date now);

} // namespace AIUsageWidgetPages

} // namespace harbex
