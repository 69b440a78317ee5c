#pragma once

#include "Widgets/Framework/KindOptions.h"

#include <vector>

namespace harbex {

class AIUsageAdvancedModel;
class AIUsageAttention;
class AIUsageStore;

// The AI-usage widget's options: the three provider switches with the
// attention row under them, how limits are shown, and the advanced settings.
// They edit "showClaudeUsage", "showCodexUsage", "showAntigravityUsage",
// "aiUsageShowsRemaining", "showClaudeCodeDetails" and "showCodexDetails",
// which the popup and the widget read.
namespace AIUsageOptions {

std::vector<FormSection> specific(UserDefaults& defaults, AIUsageAttention& attention);
std::vector<FormSection> appearance(UserDefaults& defaults);
std::vector<FormSection> advanced(AIUsageAdvancedModel& model);

// Registers the three parts with the widget frame, over `store`.
void registerAll(AIUsageStore& store);

} // namespace AIUsageOptions

} // namespace harbex
