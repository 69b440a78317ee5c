/*
 * Holds one fixed table that describes the nine parts of the user's setup: raw name, title,
 * symbol, subtitle and the settings keys that go with each. infos() builds it on first use and
 * turns the listed setting declarations into their key names. The accessors reach a row through
 * info(), which takes the category's enum value as the index, so the rows must stand in the enum's
 * order. settingsCategoryNamed() goes the other way, from a raw name back to the category. Nothing
 * changes the table once it is built.
 */
#include "Settings/Window/SettingsCategory.h"

#include "Dock/Core/DockSettings.h"
#include "Dock/Launchpad/LauncherSettings.h"
#include "Dock/Widgets/WidgetSettings.h"
#include "Search/FileIndexSettings.h"
#include "Shell/ShellSettings.h"

namespace harbex {

namespace {
// One row of the table. Its text views point at string literals and settings holds addresses of
// declarations made elsewhere, so a row owns none of the text it shows.
struct CategoryInfo {
    // raw is the text settingsCategoryNamed() compares with, and the title may differ from it:
    // "appsFolder" has the title "Tilegrove". If a raw name changes, text that holds the old one
    // no longer resolves.
    std::string_view raw, title, symbol, subtitle;
    // The declarations of the keys it copies, and their names in the same order.
    std::vector<const SettingKey*> settings;
    // Left out of the rows below and filled by the loop at the end of infos(). It must stay the
    // last member, because the rows are initialised by position.
    std::vector<std::string_view> keys{};
};

// Row order matters: profiles is 0 in SettingsCategory, so it comes first, and aiUsageHistory is
// 8, so it comes last. A new category needs an enum value, an entry in allCases and a row here at
// the same position, with the array sizes raised to match.
const std::array<CategoryInfo, 9>& infos() {
    // The lambda runs once, on the first call, and lets the loop fill the keys before the table
    // becomes const.
    static const std::array<CategoryInfo, 9> table = [] {
        // Too few rows would still compile: the array would end in an entry with empty text and no
        // keys.
        std::array<CategoryInfo, 9> table{{
            {"profiles",
             "Profiles",
             "person.crop.square",
             "Names, symbols, colors and order; the active profile; profile shortcuts",
             {&DockSettings::profileHotKeys, &DockSettings::profileRules}},
            {"pinnedApps", // a value, not a settings key
             "Pinned Apps",
             "pin",
             "Each profile's apps, separators and the order of everything in the Dock",
             {&DockSettings::dockFolders}},
            {"widgets",
             "Widgets",
             "square.grid.2x2",
             "Which widgets, their styles, sizes and options (world clock cities, Pomodoro, weather…)",
             {&WidgetSettings::dockWidgets,
              &WidgetSettings::worldClockZones,
              &WidgetSettings::pomodoroFocusMinutes,
              &WidgetSettings::pomodoroShortBreakMinutes,
              &WidgetSettings::pomodoroLongBreakMinutes,
              &WidgetSettings::pomodoroSessions,
              &WidgetSettings::pomodoroAutoStart,
              &WidgetSettings::weatherLocation,
              &WidgetSettings::useMetricUnits,
              &WidgetSettings::baseCurrency,
              &WidgetSettings::showCodexUsage,
              &WidgetSettings::showClaudeUsage,
              &WidgetSettings::showAntigravityUsage,
              &WidgetSettings::claudeBlockBudget,
              &WidgetSettings::claudeWeeklyBudget,
              &WidgetSettings::aiUsageShowsRemaining,
              &WidgetSettings::showClaudeCodeDetails,
              &WidgetSettings::showCodexDetails,
              &WidgetSettings::aiCostsExpanded,
              &WidgetSettings::networkSpeedUnit,
              &WidgetSettings::aiUsageWidgetView,
              &WidgetSettings::aiUsageWidgetStyle,
              &WidgetSettings::aiUsageSmallLimit,
              &WidgetSettings::aiUsagePopupStyle,
              &WidgetSettings::aiUsageWidgetPage,
              &WidgetSettings::networkKeepSpeedResultVisible,
              &WidgetSettings::batteryShowCondition,
              &WidgetSettings::batteryShowMaximumCapacity,
              &WidgetSettings::batteryShowCycleCount,
              &WidgetSettings::menuBarItems,
              &WidgetSettings::menuBarEnabled,
              &WidgetSettings::menuBarItemOptions,
              &WidgetSettings::marketSymbols,
              &WidgetSettings::searchApps,
              &WidgetSettings::searchFolders,
              &WidgetSettings::searchFiles,
              &WidgetSettings::searchWeb,
              &WidgetSettings::searchEngine,
              &WidgetSettings::searchFileSizes,
              &WidgetSettings::searchFolderSizes,
              &WidgetSettings::searchAppSizes,
              &WidgetSettings::searchResultLimit,
              &WidgetSettings::searchOrder}},
            {"widgetContent",
             "Notes & Events",
             "note.text",
             "The Notes widget's text and the Clock widget's events",
             {&WidgetSettings::quickNote, &WidgetSettings::clockEvents}},
            {"appearance",
             "Appearance",
             "paintbrush",
             "Glass, tint and opacity; icon size, magnification and hover effect; indicators",
             {&DockSettings::dockMaterial,
              &DockSettings::glassMode,
              &DockSettings::glassTint,
              &DockSettings::frostTint,
              &DockSettings::frostCustomColor,
              &DockSettings::frostOpacity,
              &DockSettings::solidColor,
              &DockSettings::solidCustomColor,
              &DockSettings::solidOpacity,
              &DockSettings::liquidSpecular,
              &DockSettings::frostSpecular,
              &DockSettings::solidSpecular,
              &DockSettings::liquidSpecularAmount,
              &DockSettings::frostSpecularAmount,
              &DockSettings::solidSpecularAmount,
              &DockSettings::separatorThickness,
              &DockSettings::iconSize,
              &DockSettings::hoverEffect,
              &DockSettings::highlightScalePercent,
              &DockSettings::magnifiedSize,
              &DockSettings::magnificationSource,
              &DockSettings::showRunningDots,
              &DockSettings::hiddenRunningIndicators,
              &DockSettings::dimHiddenApps,
              &DockSettings::showBadges,
              &DockSettings::animateLaunch,
              &DockSettings::launchAnimation,
              &DockSettings::trashShredding}},
            {"positionBehavior",
             "Position & Behavior",
             "dock.rectangle",
             "Dock mode, edge or place on screen, fine-tuning, Auto-Hide, keep on top, Lock Layout",
             {&DockSettings::dockMode, &DockSettings::dockPlacement, &DockSettings::positionOffsets,
              &DockSettings::freePosition, &DockSettings::freeAnchorX, &DockSettings::freeAnchorY,
              &DockSettings::freePlacement, &DockSettings::moveBesideMacDock, &DockSettings::mirrorMacDock,
              &DockSettings::autoHide, &DockSettings::keepOnTop, &DockSettings::keepWindowsClear,
              &DockSettings::appCommands, &DockSettings::layoutLocked, &DockSettings::hideBackgroundApps,
              &DockSettings::keepItemsOnUngroup, &DockSettings::followFinderAddToDock}},
            {"appsFolder",
             "Tilegrove",
             "square.grid.3x3",
             "The Applications grid: columns, rows, icon sizes, spacing, scrolling and sorting",
             {&DockSettings::showLauncher,
              &LauncherSettings::launcherColumns,
              &LauncherSettings::launcherRows,
              &LauncherSettings::launcherIconSize,
              &LauncherSettings::launcherSpacing,
              &LauncherSettings::launcherPaging,
              &LauncherSettings::launcherHoverSize,
              &FileIndexSettings::launcherSpotlight,
              &LauncherSettings::launcherProfileDot,
              &LauncherSettings::launcherProfileName,
              &LauncherSettings::launcherTileProfileMenu,
              &LauncherSettings::launcherDynamicSpacing,
              &LauncherSettings::launcherPopupProfileMenu,
              &LauncherSettings::launcherSuggestions,
              &LauncherSettings::launcherRowSnap,
              &LauncherSettings::launcherStaysOpen,
              &LauncherSettings::appsFolderFolders,
              &LauncherSettings::launchpadMode,
              &LauncherSettings::launchpadSort,
              &LauncherSettings::appsFolderPinned}},
            {"other",
             "Other Settings",
             "gearshape",
             "Window previews, the Settings window, widget customization, beta updates",
             {&DockSettings::windowPreviews, &ShellSettings::settingsOnTop, &ShellSettings::betaUpdates}},
            {"aiUsageHistory",
             "AI Usage History",
             "chart.bar.xaxis",
             "Every Claude response, limit sample and window Harbex has recorded (can be large)",
             {}},
        }};
        // Taking the names from the declarations keeps the keys in step with them: widgetContent
        // lists quickNote and clockEvents, so it gets two keys in that order, and aiUsageHistory
        // lists nothing, so its keys stay empty. The views do not copy the names, so the
        // declarations must outlive the table.
        for (CategoryInfo& info : table)
            for (const SettingKey* setting : info.settings)
                info.keys.emplace_back(setting->name);
        return table;
    }();
    return table;
}
// The index is not checked. SettingsCategory::widgets is 2 and picks the third row; a number
// outside 0 to 8 cast to the enum would read beyond the array.
const CategoryInfo& info(SettingsCategory category) { return infos()[static_cast<std::size_t>(category)]; }
} // namespace

std::string_view rawValue(SettingsCategory category) { return info(category).raw; }
std::string_view title(SettingsCategory category) { return info(category).title; }
std::string_view subtitle(SettingsCategory category) { return info(category).subtitle; }
std::string_view symbol(SettingsCategory category) { return info(category).symbol; }
const std::vector<std::string_view>& keys(SettingsCategory category) { return info(category).keys; }

// Compares whole names, case included: "widgets" gives SettingsCategory::widgets, while "Widgets"
// finds nothing.
std::optional<SettingsCategory> settingsCategoryNamed(std::string_view raw) {
    // The walk goes over allCases and not over infos(), so a category left out of allCases could
    // not be found by name even if it had a row.
    for (const SettingsCategory category : SettingsCategories::allCases)
        if (rawValue(category) == raw)
            return category;
    // Unknown text ends here, and so does empty text, since no row has an empty raw name.
    return std::nullopt;
}

} // namespace harbex
