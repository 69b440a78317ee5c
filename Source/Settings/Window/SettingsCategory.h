#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace harbex {

// The parts of the user's setup that a settings file carries, in the order
// they are offered and written.
enum class SettingsCategory {
    profiles,
    pinnedApps,
    widgets,
    widgetContent,
    appearance,
    positionBehavior,
    appsFolder,
    other,
    aiUsageHistory
};

namespace SettingsCategories {
inline constexpr std::array<SettingsCategory, 9> allCases{
    SettingsCategory::profiles,      SettingsCategory::pinnedApps, SettingsCategory::widgets,
    SettingsCategory::widgetContent, SettingsCategory::appearance, SettingsCategory::positionBehavior,
    SettingsCategory::appsFolder,    SettingsCategory::other,      SettingsCategory::aiUsageHistory};
}

std::string_view rawValue(SettingsCategory category);
std::optional<SettingsCategory> settingsCategoryNamed(std::string_view raw);
std::string_view title(SettingsCategory category);
std::string_view subtitle(SettingsCategory category);
std::string_view symbol(SettingsCategory category);
// The settings keys the category copies, in order. "dockProfiles" and
// "activeProfileID" are never among them: profiles travel as their own entries.
const std::vector<std::string_view>& keys(SettingsCategory category);

} // namespace harbex
