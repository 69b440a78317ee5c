/*
 * Computes the gap between launcher cells, stored or derived from the sizes, and the pair of sizes
 * that results when one slider moves.
 */
#include "Dock/Launchpad/LauncherSpacing.h"

#include "Dock/Launchpad/LauncherSettings.h"

#include <algorithm>
#include <cmath>

namespace harbex {

double LauncherSpacing::dynamicValue(double icon, double hover) {
    // Icon 80 and hover 130 give 4.8 + 4 = 8.8, so 9 points.
    return std::max(std::round(icon * 0.06 + (std::max(hover, icon) - icon) * 0.08), 2.0);
}

double LauncherSpacing::value(double stored, bool dynamic, double icon, double hover) {
    return dynamic ? dynamicValue(icon, hover) : stored;
}

double LauncherSpacing::value(double stored, bool dynamic, const UserDefaults& defaults) {
    if (!dynamic)
        return stored;
    return dynamicValue(LauncherSettings::launcherIconSize.get(defaults),
                        LauncherSettings::launcherHoverSize.get(defaults));
}

LauncherSizeSliders::Sizes LauncherSizeSliders::settingIcon(double value, Sizes old) {
    const double v = std::round(value);
    // Moving the icon from 80 to 130 with hover 120 would put the hover at 170, so it stops at
    // 152.
    return {v, std::min(v + std::max(old.hover - old.icon, 0.0), top)};
}

LauncherSizeSliders::Sizes LauncherSizeSliders::settingHover(double value, Sizes old) {
    const double v = std::round(value);
    return {v < old.icon ? v : old.icon, v};
}

} // namespace harbex
