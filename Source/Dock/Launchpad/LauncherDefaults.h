#pragma once

namespace harbex {

// The launcher's registered defaults and the migrations of its settings
// written by earlier versions. The application calls registerDefaults() once
// at start, after the dock's: the launcher's tile sizes follow "iconSize".
namespace LauncherDefaults {

// The number of keys registerDefaults() registers before the migrations.
inline constexpr int registeredKeyCount = 12;

// Registers the launcher's defaults, runs its migrations in order, then
// registers the tile sizes that follow the dock (LauncherSizes::registerDefaults()).
void registerDefaults();

// The migrations one by one (registerDefaults() runs them all, in this order).
void migrateLauncherSizesFollowDock();
void limitLauncherSizes();

} // namespace LauncherDefaults

} // namespace harbex
