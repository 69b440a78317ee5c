#pragma once

namespace harbex {

// The dock's registered defaults (its placement, size, effects, behaviour and
// material keys) and the migrations of the dock settings written by earlier
// versions. The application calls registerDefaults() once at start, with the
// other subsystems' own, before anything reads a setting.
namespace DockDefaults {

// The number of keys registerDefaults() registers before the migrations.
inline constexpr int registeredKeyCount = 37;

// Registers the dock's defaults, then runs its migrations in order.
void registerDefaults();

// The migrations one by one (registerDefaults() runs them all, in this order).
void migrateMaterial();
void migrateTintsFollowAppearance();
void migrateBesideMacDock();
void migrateWindowPreviews();

} // namespace DockDefaults

} // namespace harbex
