#pragma once

#include "Dock/Launchpad/LauncherSettings.h"
#include "Foundation/LiveSetting.h"
#include "Foundation/UserDefaults.h"
#include "Search/FileIndexSettings.h"

#include <memory>
#include <string>

namespace harbex {

// The launcher's settings as live values, one per declaration its views read:
// a view that reads one is drawn again when that key changes, and a write of
// any other key reaches none of them. Made once for the launcher and its
// settings rows and handed to both. Main thread only.
class LauncherSettingsStore {
public:
    explicit LauncherSettingsStore(std::shared_ptr<UserDefaults> defaults);
    LauncherSettingsStore(const LauncherSettingsStore&) = delete;
    LauncherSettingsStore& operator=(const LauncherSettingsStore&) = delete;

    // Where the writes go (through the declarations, or the size rules).
    UserDefaults& defaults() const { return *defaults_; }

    // The grid.
    LiveSetting<int> columns;
    LiveSetting<int> rows;
    LiveSetting<double> iconSize;
    LiveSetting<double> hoverSize;
    LiveSetting<double> spacing;
    LiveSetting<bool> dynamicSpacing;
    LiveSetting<std::string> paging;
    // The card: the top row's suggestions, the sidebar, the title bar's profile.
    LiveSetting<std::string> suggestions;
    LiveSetting<bool> sidebarHidden;
    LiveSetting<bool> profileName;
    LiveSetting<bool> popupProfileMenu;
    // How the apps are shown and sorted, and whether the search covers the computer's files.
    LiveSetting<std::string> mode;
    LiveSetting<std::string> sort;
    LiveSetting<bool> searchesComputer;
    LiveSetting<bool> rowSnap;

    bool horizontal() const { return paging.get() == "horizontal"; }

private:
    std::shared_ptr<UserDefaults> defaults_;
};

} // namespace harbex
