/*
 * Maps the settings pages to their stored names, titles and icons, and picks the page to show from
 * the stored text. One table holds the data of a page, and the small accessors read from it
 * through `tabInfo`. `shownTab` goes the other way, from text to page, and falls back to General.
 */
#include "Settings/Window/SettingsTab.h"

#include "Foundation/UserDefaults.h"

namespace harbex {

namespace {
struct TabInfo {
    std::string_view raw, title;
    SettingsTabIcon icon;
};
// Indexed by the enumerator's number, so the rows must stand in the order of `SettingsTab`; a row
// out of place would give a page another's name and icon.
const std::array<TabInfo, 11>& tabInfos() {
    static const std::array<TabInfo, 11> table{{
        {"general", "General", {"gearshape.fill", 14, Color(0.56, 0.56, 0.56)}},
        {"dock", "Dock", {"dock.rectangle", 13, Color::blue}},
        {"tilegrove", "Tilegrove", {"square.grid.3x3.fill", 12, Color::purple}},
        {"items", "Items", {"list.bullet", 13, Color::indigo}},
        {"profiles", "Profiles", {"square.stack.3d.up.fill", 13, Color::orange}},
        {"widgets", "Widgets", {"square.grid.2x2.fill", 13, Color::teal}},
        {"functions", "Functions", {"magnifyingglass", 13, Color::purple}},
        {"menuBar", "Menu Bar", {"menubar.rectangle", 13, Color::pink}},
        {"permissions", "Permissions", {"hand.raised.fill", 13, Color::blue}},
        {"ai", "Widgets", {"square.grid.2x2.fill", 13, Color::teal}},
        {"about", "About", {"info.circle.fill", 15, Color(0.5, 0.5, 0.5)}},
    }};
    return table;
}
const TabInfo& tabInfo(SettingsTab tab) { return tabInfos()[static_cast<std::size_t>(tab)]; }
} // namespace

std::string_view rawValue(SettingsTab tab) { return tabInfo(tab).raw; }
std::string_view title(SettingsTab tab) { return tabInfo(tab).title; }
std::string_view symbol(SettingsTab tab) { return tabInfo(tab).icon.name; }
SettingsTabIcon icon(SettingsTab tab) { return tabInfo(tab).icon; }

std::optional<SettingsTab> settingsTabNamed(std::string_view raw) {
    for (const SettingsTab tab : SettingsTabs::allCases)
        if (rawValue(tab) == raw)
            return tab;
    return std::nullopt;
}

SettingsTab SettingsTabs::shownTab(const UserDefaults& defaults) {
    // Absent text becomes "general" before the lookup, while unknown text fails the lookup and is
    // caught below.
    const auto stored = ShellSettings::settingsTab.string(defaults);
    const auto tab = settingsTabNamed(stored.value_or("general"));
    if (!tab)
        return SettingsTab::general;
    return *tab == SettingsTab::ai ? SettingsTab::widgets : *tab;
}

} // namespace harbex
