#pragma once

#include "Foundation/Setting.h"

#include <string>

namespace harbex {

// The widgets' settings keys, each with its kind and default. WidgetDefaults
// registers the ones with a registered default.
namespace WidgetSettings {

// How a new widget is added: "gallery" or straight into the dock.
inline constexpr Setting<std::string> widgetAddMode{"widgetAddMode", "gallery"};

// The AI-usage widget.
inline constexpr Setting<bool> showCodexUsage{"showCodexUsage", true};
inline constexpr Setting<bool> showClaudeUsage{"showClaudeUsage", true};
inline constexpr Setting<bool> showAntigravityUsage{"showAntigravityUsage", true};
inline constexpr Setting<bool> showClaudeCodeDetails{"showClaudeCodeDetails", true};
inline constexpr Setting<bool> showCodexDetails{"showCodexDetails", true};
inline constexpr Setting<std::int64_t> claudeBlockBudget{"claudeBlockBudget", 0};
inline constexpr Setting<std::int64_t> claudeWeeklyBudget{"claudeWeeklyBudget", 0};
inline constexpr Setting<bool> aiUsageShowsRemaining{"aiUsageShowsRemaining", false};
// "overview" shows every provider at once.
inline constexpr Setting<std::string> aiUsageWidgetView{"aiUsageWidgetView", ""};

// The system widget's network speed.
inline constexpr Setting<std::string> networkSpeedUnit{"networkSpeedUnit", "mbps"};
inline constexpr Setting<bool> networkKeepSpeedResultVisible{"networkKeepSpeedResultVisible", false};
inline constexpr Setting<bool> networkSpeedResultShown{"networkSpeedResultShown", false};

// Weather and markets.
inline constexpr Setting<bool> useMetricUnits{"useMetricUnits", true};
inline constexpr Setting<std::string> weatherLocation{"weatherLocation", ""};
// The last forecast, as JSON data.
inline constexpr SettingKey weatherCache{"weatherCache"};
// Comma-separated symbols.
inline constexpr Setting<std::string> marketSymbols{"marketSymbols", ""};
// The last quotes, as JSON data.
inline constexpr SettingKey marketQuotes{"marketQuotes"};

} // namespace WidgetSettings

} // namespace harbex
