#include "Settings/Window/SettingsCategory.h"

#include "Dock/Core/DockSettings.h"
#include "Dock/Launchpad/LauncherSettings.h"
#include "Dock/Widgets/WidgetSettings.h"
#include "Search/FileIndexSettings.h"
#include "Shell/ShellSettings.h"

namespace harbex {

namespace {
struct CategoryInfo {
    std::string_view raw, title, symbol, subtitle;
    std::vector<std::string_view> keys;
};

const std::array<CategoryInfo, 9>& infos() {
    static const std::array<CategoryInfo, 9> table{{
        {"profiles",
         "Profiles",
         "person.crop.square",
         "Names, symbols, colors and order; the active profile; profile shortcuts",
         {DockSettings::profileHotKeys.name, DockSettings::profileRules.name}},
        {"pinnedApps", // a value, not a settings key
         "Pinned Apps",
         "pin",
         "Each profile's apps, separators and the order of everything in the Dock",
         {DockSettings::dockFolders.name}},
        {"widgets",
         "Widgets",
         "square.grid.2x2",
         "Which widgets, their styles, sizes and options (world clock cities, Pomodoro, weather…)",
         {WidgetSettings::dockWidgets.name,
          WidgetSettings::worldClockZones.name,
          WidgetSettings::pomodoroFocusMinutes.name,
          WidgetSettings::pomodoroShortBreakMinutes.name,
          WidgetSettings::pomodoroLongBreakMinutes.name,
          WidgetSettings::pomodoroSessions.name,
          WidgetSettings::pomodoroAutoStart.name,
          WidgetSettings::weatherLocation.name,
          WidgetSettings::useMetricUnits.name,
          WidgetSettings::baseCurrency.name,
          WidgetSettings::showCodexUsage.name,
          WidgetSettings::showClaudeUsage.name,
          WidgetSettings::showAntigravityUsage.name,
          WidgetSettings::claudeBlockBudget.name,
          WidgetSettings::claudeWeeklyBudget.name,
          WidgetSettings::aiUsageShowsRemaining.name,
          WidgetSettings::showClaudeCodeDetails.name,
          WidgetSettings::showCodexDetails.name,
          WidgetSettings::aiCostsExpanded.name,
          WidgetSettings::networkSpeedUnit.name,
          WidgetSettings::aiUsageWidgetView.name,
          WidgetSettings::aiUsageWidgetStyle.name,
          WidgetSettings::aiUsageSmallLimit.name,
          WidgetSettings::aiUsagePopupStyle.name,
          WidgetSettings::aiUsageWidgetPage.name,
          WidgetSettings::networkKeepSpeedResultVisible.name,
          WidgetSettings::batteryShowCondition.name,
          WidgetSettings::batteryShowMaximumCapacity.name,
          WidgetSettings::batteryShowCycleCount.name,
          WidgetSettings::menuBarItems.name,
          WidgetSettings::menuBarEnabled.name,
          WidgetSettings::menuBarItemOptions.name,
          WidgetSettings::marketSymbols.name,
          WidgetSettings::searchApps.name,
          WidgetSettings::searchFolders.name,
          WidgetSettings::searchFiles.name,
          WidgetSettings::searchWeb.name,
          WidgetSettings::searchEngine.name,
          WidgetSettings::searchFileSizes.name,
          WidgetSettings::searchFolderSizes.name,
          WidgetSettings::searchAppSizes.name,
          WidgetSettings::searchResultLimit.name,
          WidgetSettings::searchOrder.name}},
        {"widgetContent",
         "Notes & Events",
         "note.text",
         "The Notes widget's text and the Clock widget's events",
         {WidgetSettings::quickNote.name, WidgetSettings::clockEvents.name}},
        {"appearance",
         "Appearance",
         "paintbrush",
         "Glass, tint and opacity; icon size, magnification and hover effect; indicators",
         {DockSettings::dockMaterial.name,
          DockSettings::glassMode.name,
          DockSettings::glassTint.name,
          DockSettings::frostTint.name,
          DockSettings::frostCustomColor.name,
          DockSettings::frostOpacity.name,
          DockSettings::solidColor.name,
          DockSettings::solidCustomColor.name,
          DockSettings::solidOpacity.name,
          DockSettings::liquidSpecular.name,
          DockSettings::frostSpecular.name,
          DockSettings::solidSpecular.name,
          DockSettings::liquidSpecularAmount.name,
          DockSettings::frostSpecularAmount.name,
          DockSettings::solidSpecularAmount.name,
          DockSettings::separatorThickness.name,
          DockSettings::iconSize.name,
          DockSettings::hoverEffect.name,
          DockSettings::highlightScalePercent.name,
          DockSettings::magnifiedSize.name,
          DockSettings::magnificationSource.name,
          DockSettings::showRunningDots.name,
          DockSettings::hiddenRunningIndicators.name,
          DockSettings::dimHiddenApps.name,
          DockSettings::showBadges.name,
          DockSettings::animateLaunch.name,
          DockSettings::launchAnimation.name,
          DockSettings::trashShredding.name}},
        {"positionBehavior",
         "Position & Behavior",
         "dock.rectangle",
         "Dock mode, edge or place on screen, fine-tuning, Auto-Hide, keep on top, Lock Layout",
         {DockSettings::dockMode.name, DockSettings::dockPlacement.name, DockSettings::positionOffsets.name,
          DockSettings::freePosition.name, DockSettings::freeAnchorX.name, DockSettings::freeAnchorY.name,
          DockSettings::freePlacement.name, DockSettings::moveBesideMacDock.name, DockSettings::mirrorMacDock.name,
          DockSettings::autoHide.name, DockSettings::keepOnTop.name, DockSettings::keepWindowsClear.name,
          DockSettings::appCommands.name, DockSettings::layoutLocked.name, DockSettings::hideBackgroundApps.name,
          DockSettings::keepItemsOnUngroup.name, DockSettings::followFinderAddToDock.name}},
        {"appsFolder",
         "Tilegrove",
         "square.grid.3x3",
         "The Applications grid: columns, rows, icon sizes, spacing, scrolling and sorting",
         {DockSettings::showLauncher.name,
          LauncherSettings::launcherColumns.name,
          LauncherSettings::launcherRows.name,
          LauncherSettings::launcherIconSize.name,
          LauncherSettings::launcherSpacing.name,
          LauncherSettings::launcherPaging.name,
          LauncherSettings::launcherHoverSize.name,
          FileIndexSettings::launcherSpotlight.name,
          LauncherSettings::launcherProfileDot.name,
          LauncherSettings::launcherProfileName.name,
          LauncherSettings::launcherTileProfileMenu.name,
          LauncherSettings::launcherDynamicSpacing.name,
          LauncherSettings::launcherPopupProfileMenu.name,
          LauncherSettings::launcherSuggestions.name,
          LauncherSettings::launcherRowSnap.name,
          LauncherSettings::launcherStaysOpen.name,
          LauncherSettings::appsFolderFolders.name,
          LauncherSettings::launchpadMode.name,
          LauncherSettings::launchpadSort.name,
          LauncherSettings::appsFolderPinned.name}},
        {"other",
         "Other Settings",
         "gearshape",
         "Window previews, the Settings window, widget customization, beta updates",
         {DockSettings::windowPreviews.name, ShellSettings::settingsOnTop.name, ShellSettings::betaUpdates.name}},
        {"aiUsageHistory",
         "AI Usage History",
         "chart.bar.xaxis",
         "Every Claude response, limit sample and window Harbex has recorded (can be large)",
         {}},
    }};
    return table;
}
const CategoryInfo& info(SettingsCategory category) { return infos()[static_cast<std::size_t>(category)]; }
} // namespace

std::string_view rawValue(SettingsCategory category) { return info(category).raw; }
std::string_view title(SettingsCategory category) { return info(category).title; }
std::string_view subtitle(SettingsCategory category) { return info(category).subtitle; }
std::string_view symbol(SettingsCategory category) { return info(category).symbol; }
const std::vector<std::string_view>& keys(SettingsCategory category) { return info(category).keys; }

std::optional<SettingsCategory> settingsCategoryNamed(std::string_view raw) {
    for (const SettingsCategory category : SettingsCategories::allCases)
        if (rawValue(category) == raw)
            return category;
    return std::nullopt;
}

} // namespace harbex
