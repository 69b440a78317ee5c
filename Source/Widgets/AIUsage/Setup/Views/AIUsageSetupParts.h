#pragma once

#include "UI/View.h"
#include "Widgets/AIUsage/Setup/AIUsageSetupRules.h"

#include <functional>
#include <string>
#include <vector>

namespace harbex::AIUsageSetupParts {

ui::Paint paint(AIUsageSetupRules::Tint tint);

// A card of the setup view: a title row, the content and a row of actions.
ui::View ProviderCard(const std::string& title, const std::string& symbol, ui::Paint tint, ui::View content,
                      std::vector<ui::View> actions);
ui::View FactRow(const std::string& label, const std::string& value);
ui::View StatusLine(AIUsageSetupRules::SourceState state, const std::string& text);
// A push button, bordered-prominent when `prominent`.
ui::View actionButton(const std::string& title, bool prominent, std::function<void()> action, bool disabled = false);
ui::View caption(const std::string& text);

} // namespace harbex::AIUsageSetupParts
