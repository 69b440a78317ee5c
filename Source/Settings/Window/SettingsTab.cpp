#include "Settings/Window/SettingsTab.h"

namespace harbex {

namespace {
struct TabInfo {
    std::string_view raw, title, symbol;
};
constexpr std::array<TabInfo, 11> infos{{
    {"general", "General", "gearshape"},
    {"dock", "Dock", "dock.rectangle"},
    {"tilegrove", "Tilegrove", "square.grid.3x3"},
    {"items", "Items", "square.stack"},
    {"profiles", "Profiles", "person.crop.square"},
    {"widgets", "Widgets", "square.grid.2x2"},
    {"functions", "Functions", "magnifyingglass"},
    {"menuBar", "Menu Bar", "menubar.rectangle"},
    {"permissions", "Permissions", "hand.raised"},
    {"ai", "AI", "sparkles"},
    {"about", "About", "info.circle"},
}};
const TabInfo& info(SettingsTab tab) { return infos[static_cast<std::size_t>(tab)]; }
} // namespace

std::string_view rawValue(SettingsTab tab) { return info(tab).raw; }
std::string_view title(SettingsTab tab) { return info(tab).title; }
std::string_view symbol(SettingsTab tab) { return info(tab).symbol; }

std::optional<SettingsTab> settingsTabNamed(std::string_view raw) {
    for (const SettingsTab tab : SettingsTabs::allCases)
        if (rawValue(tab) == raw)
            return tab;
    return std::nullopt;
}

} // namespace harbex
