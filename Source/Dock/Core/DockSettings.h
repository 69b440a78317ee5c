#pragma once

#include "Foundation/Setting.h"

#include <string>

namespace harbex {

// The dock's settings keys, each with its kind, default and range. DockDefaults
// registers them; every reader and writer goes through these declarations.
namespace DockSettings {

// Where and how the dock stands.
inline constexpr Setting<std::string> dockPlacement{"dockPlacement", "bottom"};
inline constexpr Setting<std::string> dockMode{"dockMode", "replace"};
inline constexpr Setting<bool> freePosition{"freePosition", false};
inline constexpr Setting<std::string> freePlacement{"freePlacement", ""};
inline constexpr Setting<double> freeAnchorX{"freeAnchorX", 0.0};
inline constexpr Setting<double> freeAnchorY{"freeAnchorY", 0.0};
inline constexpr Setting<std::string> positionOffsets{"positionOffsets", ""};
inline constexpr Setting<bool> moveBesideMacDock{"moveBesideMacDock", false};
inline constexpr Setting<bool> mirrorMacDock{"mirrorMacDock", false};
// The macOS Dock's own list, kept while the dock mirrors it (an array of dictionaries).
inline constexpr SettingKey macDockPersistentAppsBackup{"macDockPersistentAppsBackup"};
inline constexpr Setting<bool> autoHide{"autoHide", false};
inline constexpr Setting<bool> keepOnTop{"keepOnTop", true};
inline constexpr Setting<bool> keepWindowsClear{"keepWindowsClear", true};
inline constexpr Setting<bool> layoutLocked{"layoutLocked", false};

// Size and effects.
inline constexpr Setting<double> iconSize{"iconSize", 76.0, {24, 128}};
inline constexpr Setting<double> separatorThickness{"separatorThickness", 1.5, {0.5, 4}};
// "magnify" when the macOS Dock magnifies, decided at registration.
inline constexpr Setting<std::string> hoverEffect{"hoverEffect", "highlight"};
inline constexpr Setting<double> highlightScalePercent{"highlightScalePercent", 2.0, {0, 50}};
inline constexpr Setting<double> magnifiedSize{"magnifiedSize", 128.0, {32, 160}};
inline constexpr Setting<std::string> magnificationSource{"magnificationSource", "system"};
// Follows the macOS Dock's own indicators, decided at registration.
inline constexpr Setting<bool> showRunningDots{"showRunningDots", true};
inline constexpr Setting<std::vector<std::string>> hiddenRunningIndicators{"hiddenRunningIndicators"};
inline constexpr Setting<bool> dimHiddenApps{"dimHiddenApps", false};
inline constexpr Setting<bool> showBadges{"showBadges", true};
inline constexpr Setting<bool> animateLaunch{"animateLaunch", true};
inline constexpr Setting<std::string> launchAnimation{"launchAnimation", "pulse"};
inline constexpr Setting<bool> trashShredding{"trashShredding", true};

// Behaviour.
inline constexpr Setting<bool> showProfileSwitcher{"showProfileSwitcher", true};
inline constexpr Setting<bool> windowPreviews{"windowPreviews", false};
inline constexpr Setting<bool> appCommands{"appCommands", true};
inline constexpr Setting<bool> showLauncher{"showLauncher", true};
inline constexpr Setting<bool> profileHotKeys{"profileHotKeys", true};
inline constexpr Setting<bool> hideBackgroundApps{"hideBackgroundApps", true};
inline constexpr Setting<bool> keepItemsOnUngroup{"keepItemsOnUngroup", true};
inline constexpr SettingKey followFinderAddToDock{"followFinderAddToDock"};
inline constexpr SettingKey keepWindowsClearPermissionExplained{"keepWindowsClearPermissionExplained"};
inline constexpr SettingKey debugTrace{"debugTrace"};
// The system's own Liquid Glass tint, seen through the global domain.
inline constexpr SettingKey systemGlassTint{"NSGlassTintAmount"};

// What the dock keeps of the macOS Dock and Finder while it stands in for them.
inline constexpr SettingKey macDockBouncingBackup{"macDockBouncingBackup"};
inline constexpr SettingKey systemDockBackup{"systemDockBackup"};
inline constexpr SettingKey finderAddToDockSeen{"finderAddToDockSeen"};
// The desktop knows our URL scheme and the file managers' "Add to Harbex":
// their files are edited only once the user turns this on.
inline constexpr Setting<bool> desktopIntegration{"desktopIntegration", false};

// Icon customizations (JSON) and the copy of an unreadable one.
inline constexpr SettingKey appIconCustomizations{"appIconCustomizations"};
inline constexpr SettingKey appIconCustomizationsUnreadable{"appIconCustomizationsUnreadable"};

// Profiles and folders, stored as JSON.
inline constexpr SettingKey dockProfiles{"dockProfiles"};
inline constexpr SettingKey activeProfileID{"activeProfileID"};
inline constexpr SettingKey profileRules{"profileRules"};
inline constexpr SettingKey profileRulesUnreadable{"profileRulesUnreadable"};
inline constexpr SettingKey dockFolders{"dockFolders"};

// The material behind the icons.
inline constexpr Setting<std::string> dockMaterial{"dockMaterial", "frosted"};
inline constexpr Setting<std::string> glassMode{"glassMode", "system"};
inline constexpr Setting<double> glassTint{"glassTint", 0.0};
inline constexpr Setting<std::string> frostTint{"frostTint", "auto"};
inline constexpr Setting<std::string> frostCustomColor{"frostCustomColor", "#5E5CE6"};
inline constexpr Setting<double> frostOpacity{"frostOpacity", 0.4};
inline constexpr Setting<std::string> solidColor{"solidColor", "auto"};
inline constexpr Setting<std::string> solidCustomColor{"solidCustomColor", "#1C1C1E"};
inline constexpr Setting<double> solidOpacity{"solidOpacity", 0.5};
inline constexpr Setting<bool> liquidSpecular{"liquidSpecular", false};
inline constexpr Setting<bool> frostSpecular{"frostSpecular", true};
inline constexpr Setting<bool> solidSpecular{"solidSpecular", false};
inline constexpr Setting<double> liquidSpecularAmount{"liquidSpecularAmount", 0.6};
inline constexpr Setting<double> frostSpecularAmount{"frostSpecularAmount", 0.25};
inline constexpr Setting<double> solidSpecularAmount{"solidSpecularAmount", 0.6};

// Keys of earlier versions, read only by the migrations that bring them over.
namespace Legacy {
inline constexpr SettingKey pinnedApps{"pinnedApps"};
inline constexpr SettingKey widgetsOnly{"widgetsOnly"};
inline constexpr SettingKey replaceSystemDock{"replaceSystemDock"};
inline constexpr SettingKey dockAppearance{"dockAppearance"};
inline constexpr SettingKey glassColor{"glassColor"};
inline constexpr SettingKey glassCustomColor{"glassCustomColor"};
inline constexpr SettingKey tintUsesGlass{"tintUsesGlass"};
inline constexpr SettingKey dockBackgroundOpacity{"dockBackgroundOpacity"};
// Set once the "black" tints were moved to "auto".
inline constexpr Setting<bool> tintFollowsAppearance{"tintFollowsAppearance", false};
} // namespace Legacy

} // namespace DockSettings

} // namespace harbex
