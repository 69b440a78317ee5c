#include "Settings/Window/SettingsCategory.h"

namespace harbex {

namespace {
struct CategoryInfo {
    std::string_view raw, title, symbol, subtitle;
    std::vector<std::string_view> keys;
};

const std::array<CategoryInfo, 9>& infos() {
    static const std::array<CategoryInfo, 9> table{{
        {"profiles", "Profiles", "person.crop.square", "Names, symbols, colors and order; the active profile; profile shortcuts",
         {"profileHotKeys", "profileRules"}},
        {"pinnedApps", "Pinned Apps", "pin", "Each profile's apps, separators and the order of everything in the Dock",
         {"dockFolders"}},
        {"widgets", "Widgets", "square.grid.2x2", "Which widgets, their styles, sizes and options (world clock cities, Pomodoro, weather…)",
         {"dockWidgets", "worldClockZones", "pomodoroFocusMinutes", "pomodoroShortBreakMinutes", "pomodoroLongBreakMinutes", "pomodoroSessions", "pomodoroAutoStart", "weatherLocation", "useMetricUnits", "baseCurrency", "showCodexUsage", "showClaudeUsage", "showAntigravityUsage", "claudeBlockBudget", "claudeWeeklyBudget", "aiUsageShowsRemaining", "showClaudeCodeDetails", "showCodexDetails", "aiCostsExpanded", "networkSpeedUnit", "aiUsageWidgetView", "aiUsageWidgetStyle", "aiUsageSmallLimit", "aiUsagePopupStyle", "aiUsageWidgetPage", "networkKeepSpeedResultVisible", "batteryShowCondition", "batteryShowMaximumCapacity", "batteryShowCycleCount", "menuBarItems", "menuBarEnabled", "menuBarItemOptions", "marketSymbols", "searchApps", "searchFolders", "searchFiles", "searchWeb", "searchEngine", "searchFileSizes", "searchFolderSizes", "searchAppSizes", "searchResultLimit", "searchOrder"}},
        {"widgetContent", "Notes & Events", "note.text", "The Notes widget's text and the Clock widget's events",
         {"quickNote", "clockEvents"}},
        {"appearance", "Appearance", "paintbrush", "Glass, tint and opacity; icon size, magnification and hover effect; indicators",
         {"dockMaterial", "glassMode", "glassTint", "frostTint", "frostCustomColor", "frostOpacity", "solidColor", "solidCustomColor", "solidOpacity", "liquidSpecular", "frostSpecular", "solidSpecular", "liquidSpecularAmount", "frostSpecularAmount", "solidSpecularAmount", "separatorThickness", "iconSize", "hoverEffect", "highlightScalePercent", "magnifiedSize", "magnificationSource", "showRunningDots", "hiddenRunningIndicators", "dimHiddenApps", "showBadges", "animateLaunch", "launchAnimation", "trashShredding"}},
        {"positionBehavior", "Position & Behavior", "dock.rectangle", "Dock mode, edge or place on screen, fine-tuning, Auto-Hide, keep on top, Lock Layout",
         {"dockMode", "dockPlacement", "positionOffsets", "freePosition", "freeAnchorX", "freeAnchorY", "freePlacement", "moveBesideMacDock", "mirrorMacDock", "autoHide", "keepOnTop", "keepWindowsClear", "appCommands", "layoutLocked", "hideBackgroundApps", "keepItemsOnUngroup", "followFinderAddToDock"}},
        {"appsFolder", "Tilegrove", "square.grid.3x3", "The Applications grid: columns, rows, icon sizes, spacing, scrolling and sorting",
         {"showLauncher", "launcherColumns", "launcherRows", "launcherIconSize", "launcherSpacing", "launcherPaging", "launcherHoverSize", "launcherSpotlight", "launcherProfileDot", "launcherProfileName", "launcherTileProfileMenu", "launcherDynamicSpacing", "launcherPopupProfileMenu", "launcherSuggestions", "launcherRowSnap", "launcherStaysOpen", "appsFolderFolders", "launchpadMode", "launchpadSort", "appsFolderPinned"}},
        {"other", "Other Settings", "gearshape", "Window previews, the Settings window, widget customization, beta updates",
         {"windowPreviews", "settingsOnTop", "betaUpdates"}},
        {"aiUsageHistory", "AI Usage History", "chart.bar.xaxis", "Every Claude response, limit sample and window Harbex has recorded (can be large)",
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
