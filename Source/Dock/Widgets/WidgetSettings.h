/*
 * Gives the widgets' stored settings typed constants, so that readers and writers share one
 * spelling of each key. A Setting names its value type and can carry a default, while a SettingKey
 * holds the key alone and leaves type and fallback to the code that uses it. WidgetDefaults picks
 * eleven of the Setting constants and registers them; having a default here does not register it.
 * Changing a key's text cuts the setting off from values already stored under the old one.
 */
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
// The usage switches for the three providers and the two for details all start on, and
// WidgetDefaults registers all five.
inline constexpr Setting<bool> showClaudeUsage{"showClaudeUsage", true};
inline constexpr Setting<bool> showAntigravityUsage{"showAntigravityUsage", true};
inline constexpr Setting<bool> showClaudeCodeDetails{"showClaudeCodeDetails", true};
inline constexpr Setting<bool> showCodexDetails{"showCodexDetails", true};
// Both budgets are whole numbers of 64 bits, so readers should not narrow them to int.
inline constexpr Setting<std::int64_t> claudeBlockBudget{"claudeBlockBudget", 0};
inline constexpr Setting<std::int64_t> claudeWeeklyBudget{"claudeWeeklyBudget", 0};
inline constexpr Setting<bool> aiUsageShowsRemaining{"aiUsageShowsRemaining", false};
// "overview" shows every provider at once.
inline constexpr Setting<std::string> aiUsageWidgetView{"aiUsageWidgetView", ""};

// The system widget's network speed.
inline constexpr Setting<std::string> networkSpeedUnit{"networkSpeedUnit", "mbps"};
// WidgetDefaults registers networkSpeedUnit but not this key or the next, so their false comes
// from the constants here.
inline constexpr Setting<bool> networkKeepSpeedResultVisible{"networkKeepSpeedResultVisible", false};
inline constexpr Setting<bool> networkSpeedResultShown{"networkSpeedResultShown", false};

// Weather and markets.
inline constexpr Setting<bool> useMetricUnits{"useMetricUnits", true};
// Not among the keys WidgetDefaults registers, unlike useMetricUnits above.
inline constexpr Setting<std::string> weatherLocation{"weatherLocation", ""};
// The last forecast, as JSON data.
inline constexpr SettingKey weatherCache{"weatherCache"};
// Comma-separated symbols.
inline constexpr Setting<std::string> marketSymbols{"marketSymbols", ""};
// The last quotes, as JSON data.
inline constexpr SettingKey marketQuotes{"marketQuotes"};

// The widgets' own keys, read by each widget's store or view.
inline constexpr SettingKey dockWidgets{"dockWidgets"};
// No type or default is declared, so code that reads this key has to settle what an absent value
// means.
inline constexpr SettingKey worldClockZones{"worldClockZones"};
// The pair after the default gives its bounds, and a changed default should stay within them: 25
// lies in 1 to 120.
inline constexpr Setting<std::int64_t> pomodoroFocusMinutes{"pomodoroFocusMinutes", 25, {1, 120}};
// The upper bound differs from setting to setting, 60 here against 120 for focus and 90 for the
// long break, so a control that edits them should take it from the constant.
inline constexpr Setting<std::int64_t> pomodoroShortBreakMinutes{"pomodoroShortBreakMinutes", 5, {1, 60}};
inline constexpr Setting<std::int64_t> pomodoroLongBreakMinutes{"pomodoroLongBreakMinutes", 15, {1, 90}};
// A count, where the three settings above are in minutes.
inline constexpr Setting<std::int64_t> pomodoroSessions{"pomodoroSessions", 4, {1, 12}};
inline constexpr SettingKey pomodoroAutoStart{"pomodoroAutoStart"};
inline constexpr SettingKey clockEvents{"clockEvents"};
inline constexpr SettingKey clockEventsUndecodable{"clockEventsUndecodable"};
inline constexpr SettingKey remindersScope{"remindersScope"};
inline constexpr SettingKey baseCurrency{"baseCurrency"};
inline constexpr Setting<bool> aiCostsExpanded{"aiCostsExpanded", false};
inline constexpr Setting<bool> aiPopupDetailed{"aiPopupDetailed", false};
// Any text fits this type, so a reader has to decide what to do with a style it does not know.
inline constexpr Setting<std::string> aiUsageWidgetStyle{"aiUsageWidgetStyle", "gauges"};
// Has its own key and default, so the popup's style can differ from the widget's.
inline constexpr Setting<std::string> aiUsagePopupStyle{"aiUsagePopupStyle", "bars"};
inline constexpr SettingKey aiUsageSmallLimit{"aiUsageSmallLimit"};
inline constexpr SettingKey aiUsageWidgetPage{"aiUsageWidgetPage"};
// Of the three battery details only this one starts on; the next two start off.
inline constexpr Setting<bool> batteryShowCondition{"batteryShowCondition", true};
inline constexpr Setting<bool> batteryShowMaximumCapacity{"batteryShowMaximumCapacity", false};
inline constexpr Setting<bool> batteryShowCycleCount{"batteryShowCycleCount", false};
inline constexpr SettingKey batteryWidgetPage{"batteryWidgetPage"};
inline constexpr SettingKey menuBarItems{"menuBarItems"};
inline constexpr SettingKey menuBarEnabled{"menuBarEnabled"};
inline constexpr SettingKey menuBarItemOptions{"menuBarItemOptions"};
// Apps, folders and files are switched separately and start on, while searchWeb starts off.
inline constexpr Setting<bool> searchApps{"searchApps", true};
inline constexpr Setting<bool> searchFolders{"searchFolders", true};
inline constexpr Setting<bool> searchFiles{"searchFiles", true};
inline constexpr Setting<bool> searchWeb{"searchWeb", false};
inline constexpr SettingKey searchEngine{"searchEngine"};
// Sizes are switched per result type as well: on for files, off for folders and apps.
inline constexpr Setting<bool> searchFileSizes{"searchFileSizes", true};
inline constexpr Setting<bool> searchFolderSizes{"searchFolderSizes", false};
inline constexpr Setting<bool> searchAppSizes{"searchAppSizes", false};
inline constexpr SettingKey searchResultLimit{"searchResultLimit"};
inline constexpr SettingKey searchOrder{"searchOrder"};
inline constexpr SettingKey quickNote{"quickNote"};
inline constexpr SettingKey quickNoteEdited{"quickNoteEdited"};
inline constexpr SettingKey quickTogglesShown{"quickTogglesShown"};
inline constexpr SettingKey screenshotsFolder{"screenshotsFolder"};
inline constexpr SettingKey screenshotsOnly{"screenshotsOnly"};
inline constexpr SettingKey shelfItems{"shelfItems"};
// Here and in the next line the key's text differs from the constant's name, so anything that
// needs the key should take it from the constant and not rebuild it from the name.
inline constexpr Setting<std::vector<std::string>> shareOptionsSpeedTest{"shareOptions.speedTest"};
inline constexpr Setting<std::vector<std::string>> shareOptionsAIUsage{"shareOptions.aiUsage"};
// Stored as text and typed with a default, while the tint, sheen, grain and edge keys after it
// leave both to their readers.
inline constexpr Setting<std::string> widgetCardStyle{"widgetCardStyle", "glass"};
inline constexpr SettingKey widgetCardTint{"widgetCardTint"};
inline constexpr SettingKey widgetCardSheen{"widgetCardSheen"};
inline constexpr SettingKey widgetCardGrain{"widgetCardGrain"};
inline constexpr SettingKey widgetCardEdge{"widgetCardEdge"};
inline constexpr SettingKey weatherForecastSiteAddress{"weatherForecastSiteAddress"};
inline constexpr SettingKey weatherRadarSiteAddress{"weatherRadarSiteAddress"};
inline constexpr SettingKey weatherRadarAddress{"weatherRadarAddress"};

} // namespace WidgetSettings

} // namespace harbex
