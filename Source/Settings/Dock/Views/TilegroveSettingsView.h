#pragma once

#include "UI/View.h"

#include <functional>

namespace harbex {

class AppUsage;
class LauncherGridRows;

// What the Tilegrove page shows beside its own switches.
struct TilegrovePageServices {
    AppUsage* usage = nullptr;                 // Clear History forgets it
    LauncherGridRows* grid = nullptr;          // the launcher's grid rows, embedded as one group
    std::function<ui::View()> fileIndexStatus; // the file index's status row, under Search This Computer
};

// The settings window's Tilegrove page.
ui::View TilegroveSettingsView(const TilegrovePageServices& services);

} // namespace harbex
