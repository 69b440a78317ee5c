/*
 * Writes the launcher's icon, hover and spacing settings, rounded to whole points, and resets the
 * two sizes to defaults derived from the dock. The setters keep the hover size from falling below
 * the icon size by adjusting the other value where needed.
 */
#include "Dock/Launchpad/LauncherSizeSettings.h"

#include "Dock/Core/DockSettings.h"
#include "Dock/Launchpad/LauncherSettings.h"
#include "Dock/Launchpad/LauncherSizes.h"
#include "Foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace harbex {

namespace {

// Both defaults are registered together from the dock's current icon size, even when only one size
// is being reset.
void registerSizes(UserDefaults& d) {
    const double x = DockSettings::iconSize.get(d);
    d.registerDefaults({LauncherSettings::launcherIconSize.registration(LauncherSizes::iconSize(x)),
                        LauncherSettings::launcherHoverSize.registration(LauncherSizes::hoverSize(x))});
}

} // namespace

bool LauncherSizeSettings::isCustom(const UserDefaults& defaults, const std::string& key) {
    return defaults.contains(key);
}

void LauncherSizeSettings::setIconSize(UserDefaults& d, double value) {
    const double v = std::round(value);
    // Both old sizes are read before either is written, since the gap between them is carried
    // over: 76 and 110 with a new icon of 100 give a hover of 134, capped at the top size.
    const double oldIcon = LauncherSettings::launcherIconSize.getOrDeclared(d),
                 oldHover = LauncherSettings::launcherHoverSize.getOrDeclared(d);
    LauncherSettings::launcherIconSize.set(d, v);
    LauncherSettings::launcherHoverSize.set(d, std::min(v + std::max(oldHover - oldIcon, 0.0), top));
}

void LauncherSizeSettings::setHoverSize(UserDefaults& d, double value) {
    const double v = std::round(value);
    LauncherSettings::launcherHoverSize.set(d, v);
    // Setting hover to 60 with an icon of 76 brings both to 60.
    if (v < LauncherSettings::launcherIconSize.getOrDeclared(d))
        LauncherSettings::launcherIconSize.set(d, v);
}

void LauncherSizeSettings::setSpacing(UserDefaults& d, double value) {
    LauncherSettings::launcherSpacing.set(d, std::round(value));
}

// The dock-derived default is registered before the user's size goes, so that
// whoever hears the removal reads the default it falls back to.
void LauncherSizeSettings::resetIconSize(UserDefaults& d) {
    registerSizes(d);
    LauncherSettings::launcherIconSize.remove(d);
}

void LauncherSizeSettings::resetHoverSize(UserDefaults& d) {
    registerSizes(d);
    LauncherSettings::launcherHoverSize.remove(d);
}

std::string LauncherSizeSettings::marksCaption(std::size_t marked) {
    if (marked == 0)
        return "No apps are marked.";
    return std::to_string(marked) + " marked as new or updated.";
}

} // namespace harbex
