#pragma once

// What the launcher's state (LaunchpadView.cpp) and its view's parts
// (LaunchpadViewParts.cpp) both read: the grid's sizes and the suggestions as the
// settings have them, and whether an entry is a folder.

#include "Dock/Launchpad/AppUsageRules.h"

#include <string>

namespace harbex {
class LauncherSettingsStore;
}

namespace harbex::LaunchpadViewSettings {

bool isFolderToken(const std::string& id);

struct Sizes {
    int columns;
    double icon, hover, spacing;
    bool horizontal;
};

Sizes sizes(const LauncherSettingsStore& settings);
LauncherSuggestions suggestionMode(const LauncherSettingsStore& settings);

} // namespace harbex::LaunchpadViewSettings
