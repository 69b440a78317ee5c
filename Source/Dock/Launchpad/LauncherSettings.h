#pragma once

#include "Foundation/Setting.h"

#include <string>

namespace harbex {

// The launcher's settings keys, each with its kind, default and range.
// LauncherDefaults registers them; the two sizes follow the dock's icon size
// until the user picks their own (LauncherSizes).
namespace LauncherSettings {

inline constexpr Setting<int> launcherColumns{"launcherColumns", 10, {3, 12}};
inline constexpr Setting<int> launcherRows{"launcherRows", 4, {2, 8}};
inline constexpr Setting<double> launcherIconSize{"launcherIconSize", 76.0, {40, 152}};
inline constexpr Setting<double> launcherSpacing{"launcherSpacing", 6.0};
inline constexpr Setting<std::string> launcherPaging{"launcherPaging", "vertical"};
inline constexpr Setting<double> launcherHoverSize{"launcherHoverSize", 110.0, {40, 152}};
inline constexpr Setting<bool> launcherProfileDot{"launcherProfileDot", true};
inline constexpr Setting<bool> launcherProfileName{"launcherProfileName", true};
inline constexpr Setting<bool> launcherTileProfileMenu{"launcherTileProfileMenu", true};
inline constexpr Setting<bool> launcherDynamicSpacing{"launcherDynamicSpacing", true};
inline constexpr Setting<bool> launcherPopupProfileMenu{"launcherPopupProfileMenu", true};
inline constexpr Setting<std::string> launcherSuggestions{"launcherSuggestions", "recent"};
inline constexpr Setting<bool> launcherRowSnap{"launcherRowSnap", false};
inline constexpr Setting<bool> launcherStaysOpen{"launcherStaysOpen", false};
inline constexpr Setting<bool> launcherSidebarHidden{"launcherSidebarHidden", false};
inline constexpr Setting<std::string> launchpadMode{"launchpadMode", ""};
inline constexpr Setting<std::string> launchpadSort{"launchpadSort", ""};
inline constexpr Setting<std::vector<std::string>> appsFolderPinned{"appsFolderPinned"};
// The app library's bookkeeping: marks, what it has seen, its folders (JSON) and their set-aside copy.
inline constexpr SettingKey appsFolderMarks{"appsFolderMarks"};
inline constexpr SettingKey appsFolderSeen{"appsFolderSeen"};
inline constexpr SettingKey appsFolderSeenBundles{"appsFolderSeenBundles"};
inline constexpr SettingKey appsFolderFolders{"appsFolderFolders"};
inline constexpr SettingKey appsFolderFoldersSetAside{"appsFolderFoldersSetAside"};
inline constexpr SettingKey launcherAppUsage{"launcherAppUsage"};

// Set once the sizes stored by earlier versions were dropped to follow the dock.
inline constexpr Setting<bool> launcherSizesFollowDock{"launcherSizesFollowDock", false};

} // namespace LauncherSettings

} // namespace harbex
