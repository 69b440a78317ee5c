#pragma once

namespace harbex {

// The settings window's registered defaults (its level and the update
// channel it offers) and the migrations of its keys written by earlier
// versions. The application calls registerDefaults() once at start.
namespace SettingsDefaults {

// The number of keys registerDefaults() registers before the migrations.
inline constexpr int registeredKeyCount = 2;

// Registers the settings defaults, then runs their migrations in order.
void registerDefaults();

// The migrations one by one (registerDefaults() runs them all, in this order).
void migrateSettingsTab();
void migrateTallerSettingsWindow();
void migrateNarrowerSettingsWindow();

} // namespace SettingsDefaults

} // namespace harbex
