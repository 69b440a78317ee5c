#include "Dock/Layout/DockGlassSettings.h"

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
    if (text(defaults, "glassMode").value_or("") == "custom") {
        style.followsSystemTint = false;
        style.tint = defaults.doubleValue("glassTint");
    } else {
        style.followsSystemTint = true;
        style.tint = system.tint;
    }
    style.tint = std::clamp(style.tint, 0.0, 1.0);

    const char* specularOn = "liquidSpecular";
    const char* specularAmount = "liquidSpecularAmount";
    switch (material) {
    case DockMaterial::liquid: break;
    case DockMaterial::frosted:
        specularOn = "frostSpecular";
        specularAmount = "frostSpecularAmount";
        style.frosted = true;
        style.color = tintColor(defaults, "frostTint", "frostCustomColor", profile);
        style.opacity = std::clamp(defaults.doubleValue("frostOpacity"), 0.2, 1.0);
        break;
    case DockMaterial::solid:
        specularOn = "solidSpecular";
        specularAmount = "solidSpecularAmount";
        style.solid = true;
        style.color = tintColor(defaults, "solidColor", "solidCustomColor", profile).value_or(system.windowBackground);
        style.opacity = std::clamp(defaults.doubleValue("solidOpacity"), 0.2, 1.0);
        break;
    }
    style.specular = defaults.boolValue(specularOn) ? std::clamp(defaults.doubleValue(specularAmount), 0.05, 1.0) : 0;
    return style;
}

} // namespace harbex
