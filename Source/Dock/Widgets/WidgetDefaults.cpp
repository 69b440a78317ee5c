#include "Dock/Widgets/WidgetDefaults.h"

#include "Foundation/UserDefaults.h"

namespace harbex {

void WidgetDefaults::registerDefaults() {
    UserDefaults::standard()->registerDefaults({
        {"widgetAddMode", "gallery"},
        {"showCodexUsage", true},
        {"showClaudeUsage", true},
        {"showAntigravityUsage", true},
        {"showClaudeCodeDetails", true},
        {"showCodexDetails", true},
        {"claudeBlockBudget", 0},
        {"claudeWeeklyBudget", 0},
        {"aiUsageShowsRemaining", false},
        {"networkSpeedUnit", "mbps"},
        {"useMetricUnits", true},
    });
}

} // namespace harbex
