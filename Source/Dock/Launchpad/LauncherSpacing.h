#pragma once

#include "Foundation/UserDefaults.h"

namespace harbex {

// The gap between launcher cells: the stored one, or one that follows the sizes.
namespace LauncherSpacing {

// icon × 0.06 + (max(hover, icon) − icon) × 0.08, whole points, at least 2.
double dynamicValue(double icon, double hover);
double value(double stored, bool dynamic, double icon, double hover);
// Reads "launcherIconSize" and "launcherHoverSize" for the dynamic rule.
double value(double stored, bool dynamic, const UserDefaults& defaults);

} // namespace LauncherSpacing

// The two size sliders of the launcher's settings rows keep each other in step.
namespace LauncherSizeSliders {

inline constexpr double top = 152; // points, both sliders' upper bound

struct Sizes {
    double icon = 0;
    double hover = 0;
    bool operator==(const Sizes&) const = default;
};

// The hovered size keeps its lead over the icon, up to `top`.
Sizes settingIcon(double value, Sizes old);
// A hovered size below the icon pulls the icon down with it.
Sizes settingHover(double value, Sizes old);

} // namespace LauncherSizeSliders

} // namespace harbex
