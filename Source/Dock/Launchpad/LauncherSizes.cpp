/*
 * Derives the launcher's default tile sizes from the dock's icon size and registers both together,
 * so they apply only where the user has stored no size.
 */
#include "Dock/Launchpad/LauncherSizes.h"

#include "Dock/Core/DockSettings.h"
#include "Dock/Launchpad/LauncherSettings.h"
#include "Foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace harbex {

double LauncherSizes::iconSize(double x) {
    if (x <= 40)
        return 40;
    if (x > 152)
        return 152;
    return std::round(x);
}

double LauncherSizes::hoverSize(double x) {
    if (x <= 40)
        return 110;
    // A dock size of 60 gives an icon of 60 but a hovered size of 110, the floor.
    return std::clamp(std::round(x), 110.0, 152.0);
}

void LauncherSizes::registerDefaults() {
    auto defaults = UserDefaults::standard();
    const double x = DockSettings::iconSize.get(*defaults);
    defaults->registerDefaults({LauncherSettings::launcherIconSize.registration(iconSize(x)),
                                LauncherSettings::launcherHoverSize.registration(hoverSize(x))});
}

} // namespace harbex
