#pragma once

namespace harbex {

// The launcher's tile sizes follow the dock's icon size until the user picks their own.
namespace LauncherSizes {

// Registers "launcherIconSize" and "launcherHoverSize" from the dock's "iconSize".
void registerDefaults();

// The sizes that registerDefaults() derives from an icon size x (points).
double iconSize(double dockIconSize);
double hoverSize(double dockIconSize);

} // namespace LauncherSizes

} // namespace harbex
