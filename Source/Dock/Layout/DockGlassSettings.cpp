#include "Dock/Layout/DockGlassSettings.h"

#include "Dock/Core/DockSettings.h"
#include "Dock/Layout/DockTint.h"
#include "Foundation/UserDefaults.h"

#include <algorithm>

namespace harbex {

namespace {

std::optional<std::string> text(const UserDefaults& defaults, const std::string& key) { return defaults.string(key); }

std::optional<Color> tintColor(const UserDefaults& defaults, const char* nameKey, const char* customKey,
                               const DockProfile& profile) {
    return DockTint::color(text(defaults, nameKey).value_or(""), text(defaults, customKey), profile);
}

} // namespace

DockGlassStyle DockGlassSettings::style(const UserDefaults& defaults, DockMaterial material, const System& system,
                                        const DockProfile& profile) {
    DockGlassStyle style;
    style.color = std::nullopt;
    style.opacity = 1;
    style.dark = system.dark;
    if (text(defaults, DockSettings::glassMode.name).value_or("") == "custom") {
        style.followsSystemTint = false;
        style.tint = DockSettings::glassTint.get(defaults);
    } else {
        style.followsSystemTint = true;
        style.tint = system.tint;
    }
    style.tint = std::clamp(style.tint, 0.0, 1.0);

    const char* specularOn = DockSettings::liquidSpecular.name;
    const char* specularAmount = DockSettings::liquidSpecularAmount.name;
    switch (material) {
    case DockMaterial::liquid: break;
    case DockMaterial::frosted:
        specularOn = DockSettings::frostSpecular.name;
        specularAmount = DockSettings::frostSpecularAmount.name;
        style.frosted = true;
        style.color = tintColor(defaults, DockSettings::frostTint.name, DockSettings::frostCustomColor.name, profile);
        style.opacity = std::clamp(DockSettings::frostOpacity.get(defaults), 0.2, 1.0);
        break;
    case DockMaterial::solid:
        specularOn = DockSettings::solidSpecular.name;
        specularAmount = DockSettings::solidSpecularAmount.name;
        style.solid = true;
        style.color = tintColor(defaults, DockSettings::solidColor.name, DockSettings::solidCustomColor.name, profile)
                          .value_or(system.windowBackground);
        style.opacity = std::clamp(DockSettings::solidOpacity.get(defaults), 0.2, 1.0);
        break;
    }
    style.specular = defaults.boolValue(specularOn) ? std::clamp(defaults.doubleValue(specularAmount), 0.05, 1.0) : 0;
    return style;
}

} // namespace harbex
