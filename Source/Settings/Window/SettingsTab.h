#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace harbex {

// The pages of the settings window, in sidebar order. The page to show is
// stored by its raw value under "settingsTab".
enum class SettingsTab { general, dock, tilegrove, items, profiles, widgets, functions, menuBar, permissions, ai, about };

namespace SettingsTabs {
inline constexpr std::array<SettingsTab, 11> allCases{
    SettingsTab::general, SettingsTab::dock,       SettingsTab::tilegrove, SettingsTab::items,
    SettingsTab::profiles, SettingsTab::widgets,   SettingsTab::functions, SettingsTab::menuBar,
    SettingsTab::permissions, SettingsTab::ai,     SettingsTab::about};
inline constexpr const char* settingsKey = "settingsTab";
} // namespace SettingsTabs

std::string_view rawValue(SettingsTab tab);
std::optional<SettingsTab> settingsTabNamed(std::string_view raw);
// The sidebar title ("Menu Bar") and symbol of a page.
std::string_view title(SettingsTab tab);
std::string_view symbol(SettingsTab tab);

} // namespace harbex
