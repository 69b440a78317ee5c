#pragma once

#include "Settings/Window/SettingsTab.h"
#include "Settings/Window/SettingsTransferFlow.h"
#include "UI/View.h"

#include <functional>
#include <map>
#include <string>

namespace harbex {

// What the window's frame shows: the sidebar with its search field and page
// list (or the search results while searching), and the chosen page.
struct SettingsWindowInputs {
    std::string query;
    std::function<void(const std::string&)> onQuery;
    SettingsTab tab = SettingsTab::general;
    std::function<void(SettingsTab)> onTab;
    std::optional<std::string> chosenResult;
    // Whether the search field is being typed in; the field reports its focus through onSearchFocus.
    bool searchFocused = false;
    std::function<void(bool)> onSearchFocus;
    // Ends typing in the search field (the query stays) before a result is followed.
    std::function<void()> endSearchTyping;
    // A page's content by tab; a page without one shows an empty form.
    std::map<SettingsTab, std::function<ui::View()>> pages;
    SettingsTransferFlow* transfer = nullptr; // the General page's export and import section
    // The section's panels: runs the open panel and then flow.chooseFile, or the save panel and then flow.save.
    std::function<void()> onImport;
    std::function<void(std::set<SettingsCategory>)> onExportChosen;
};

inline constexpr double settingsSidebarWidth = 200;
inline constexpr double settingsColumnWidth = 720; // the page's content at most

ui::View SettingsWindowView(const SettingsWindowInputs& inputs);
ui::View SettingsSearchResults(const SettingsWindowInputs& inputs);
ui::View SettingsTransferSection(const SettingsWindowInputs& inputs);
ui::View SettingsTransferSheet(SettingsTransferFlow& flow,
                               std::function<void(std::set<SettingsCategory>)> onExportChosen);

} // namespace harbex
