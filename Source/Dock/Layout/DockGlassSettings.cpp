/*
 * Builds one glass style from the stored settings, the system's look and the profile. The tint is
 * settled first and applies to every material; the material then picks the colour, the opacity and
 * which pair of specular settings is read at the end. Stored amounts are clamped on the way, so
 * out-of-range settings don't reach the style.
 */
#include "Dock/Layout/DockGlassSettings.h"

#include "Dock/Core/DockSettings.h"
#include "Dock/Layout/DockTint.h"
#include "Foundation/UserDefaults.h"

#include <algorithm>

namespace harbex {

namespace {

std::optional<Color> tintColor(const UserDefaults& defaults, const SettingKey& name, const SettingKey& custom,
                               const DockProfile& profile) {
    return DockTint::color(name.string(defaults).value_or(""), custom.string(defaults), profile);
}

} // namespace

DockGlassStyle DockGlassSettings::style(const UserDefaults& defaults, DockMaterial material, const System& system,
                                        const DockProfile& profile) {
    DockGlassStyle style;
    style.color = std::nullopt;
    style.opacity = 1;
    style.dark = system.dark;
    // Any other mode, or none stored, follows the system's tint.
    if (DockSettings::glassMode.string(defaults).value_or("") == "custom") {
        style.followsSystemTint = false;
        style.tint = DockSettings::glassTint.get(defaults);
    } else {
        style.followsSystemTint = true;
        style.tint = system.tint;
    }
    style.tint = std::clamp(style.tint, 0.0, 1.0);

    // The liquid pair is the starting choice, which is why its case below does nothing; the other
    // materials redirect both pointers together so that switch and amount match.
    const Setting<bool>* specularOn = &DockSettings::liquidSpecular;
    const Setting<double>* specularAmount = &DockSettings::liquidSpecularAmount;
    switch (material) {
    case DockMaterial::liquid: break;
    case DockMaterial::frosted:
        specularOn = &DockSettings::frostSpecular;
        specularAmount = &DockSettings::frostSpecularAmount;
        style.frosted = true;
        style.color = tintColor(defaults, DockSettings::frostTint, DockSettings::frostCustomColor, profile);
        style.opacity = std::clamp(DockSettings::frostOpacity.get(defaults), 0.2, 1.0);
        break;
    case DockMaterial::solid:
        specularOn = &DockSettings::solidSpecular;
        specularAmount = &DockSettings::solidSpecularAmount;
        style.solid = true;
        // Solid glass needs a colour, so it falls back to the window background, while frosted
        // glass may stay without one.
        style.color = tintColor(defaults, DockSettings::solidColor, DockSettings::solidCustomColor, profile)
                          .value_or(system.windowBackground);
        style.opacity = std::clamp(DockSettings::solidOpacity.get(defaults), 0.2, 1.0);
        break;
    }
    // A highlight that is on keeps at least 0.05, so a stored 0.01 becomes 0.05; only switching it
    // off gives 0.
    style.specular = specularOn->get(defaults) ? std::clamp(specularAmount->get(defaults), 0.05, 1.0) : 0;
    return style;
}

} // namespace harbex
