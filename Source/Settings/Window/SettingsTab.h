#pragma once

#include "Foundation/Color.h"
#include "Shell/ShellSettings.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace harbex {

class UserDefaults;

// The pages of the settings window. The page to show is stored by its raw
// value under "settingsTab"; `ai` is the AI-usage settings, which live on the
// Widgets page.
enum class SettingsTab {
    general,
    dock,
    tilegrove,
    items,
    profiles,
    widgets,
    functions,
    menuBar,
    permissions,
    ai,
    about
};

namespace SettingsTabs {
inline constexpr std::array<SettingsTab, 11> allCases{
    SettingsTab::general,     SettingsTab::dock,    SettingsTab::tilegrove, SettingsTab::items,
    SettingsTab::profiles,    SettingsTab::widgets, SettingsTab::functions, SettingsTab::menuBar,
    SettingsTab::permissions, SettingsTab::ai,      SettingsTab::about};
// The sidebar's rows: every page but `ai`.
inline constexpr std::array<SettingsTab, 10> sidebarOrder{
    SettingsTab::general,     SettingsTab::dock,    SettingsTab::tilegrove, SettingsTab::items,
    SettingsTab::profiles,    SettingsTab::widgets, SettingsTab::functions, SettingsTab::menuBar,
    SettingsTab::permissions, SettingsTab::about};

// The page the window shows for what is stored: absent or unknown reads as
// General, `ai` as Widgets. The stored text is never rewritten here.
SettingsTab shownTab(const UserDefaults& defaults);
} // namespace SettingsTabs

// The sidebar's symbol of a page: its name, point size and tint.
struct SettingsTabIcon {
    std::string_view name;
    double size = 13;
    Color tint;
};

std::string_view rawValue(SettingsTab tab);
// Exactly the raw value, case and all; anything else is no page.
std::optional<SettingsTab> settingsTabNamed(std::string_view raw);
// The title ("Menu Bar"); `ai` is titled as Widgets.
std::string_view title(SettingsTab tab);
std::string_view symbol(SettingsTab tab);
SettingsTabIcon icon(SettingsTab tab);

} // namespace harbex
