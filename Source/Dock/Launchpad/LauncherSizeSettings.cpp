#include "Dock/Launchpad/LauncherSizeSettings.h"

#include "Dock/Launchpad/LauncherSizes.h"
#include "Foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace harbex {

namespace {

double number(const UserDefaults& d, const char* key, double fallback) {
    return d.object(key) ? d.doubleValue(key) : fallback;
}

void registerSizes(UserDefaults& d) {
    const double x = d.doubleValue("iconSize");
    d.registerDefaults({{"launcherIconSize", LauncherSizes::iconSize(x)}, {"launcherHoverSize", LauncherSizes::hoverSize(x)}});
}

} // namespace

bool LauncherSizeSettings::isCustom(const UserDefaults& defaults, const std::string& key) { return defaults.contains(key); }

void LauncherSizeSettings::setIconSize(UserDefaults& d, double value) {
    const double v = std::round(value);
    const double oldIcon = number(d, "launcherIconSize", 80), oldHover = number(d, "launcherHoverSize", 92);
    d.set("launcherIconSize", v);
    d.set("launcherHoverSize", std::min(v + std::max(oldHover - oldIcon, 0.0), top));
}

void LauncherSizeSettings::setHoverSize(UserDefaults& d, double value) {
    const double v = std::round(value);
    d.set("launcherHoverSize", v);
    if (v < number(d, "launcherIconSize", 80))
        d.set("launcherIconSize", v);
}

void LauncherSizeSettings::setSpacing(UserDefaults& d, double value) { d.set("launcherSpacing", std::round(value)); }

void LauncherSizeSettings::resetIconSize(UserDefaults& d) {
    d.remove("launcherIconSize");
    registerSizes(d);
}

void LauncherSizeSettings::resetHoverSize(UserDefaults& d) {
    d.remove("launcherHoverSize");
    registerSizes(d);
}

std::string LauncherSizeSettings::marksCaption(std::size_t marked) {
    if (marked == 0)
        return "No apps are marked.";
    return std::to_string(marked) + " marked as new or updated.";
}

} // namespace harbex
