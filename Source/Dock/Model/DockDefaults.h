#pragma once

namespace harbex {

// The application's registered defaults and the migrations of settings written
// by earlier versions. Called once by the application entry, before anything
// reads a setting.
namespace DockDefaults {

// The number of keys registered before the migrations.
inline constexpr int registeredKeyCount = 62;

// Registers the defaults, then runs the migrations in order.
void registerDefaults();

// The migrations one by one (registerDefaults() runs them all, in this order).
void migrateMaterial();
void migrateSettingsTab();
void migrateTintsFollowAppearance();
void migrateLauncherSizesFollowDock();
void migrateTallerSettingsWindow();
void migrateNarrowerSettingsWindow();
void limitLauncherSizes();
void migrateBesideMacDock();
void migrateWindowPreviews();

} // namespace DockDefaults

} // namespace harbex
