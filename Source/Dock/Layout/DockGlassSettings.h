#pragma once

#include "Dock/Core/DockProfile.h"
#include "Dock/Core/DockSettings.h"
#include "Dock/Layout/DockMaterial.h"
#include "Foundation/Color.h"
#include "Look/DockGlassStyle.h"

namespace harbex {

class UserDefaults;

// The dock's glass as the material settings describe it: the liquid glass's
// tint (its own "glassTint" when "glassMode" is "custom", else the system's),
// the frosted wash or solid colour with its opacity, and the specular
// highlight of the chosen material.
namespace DockGlassSettings {

struct System {
    double tint = 0;        // the system's glass tint amount
    bool dark = false;      // the appearance is dark
    Color windowBackground; // the solid glass's colour when its tint names none
};

DockGlassStyle style(const UserDefaults& defaults, DockMaterial material, const System& system,
                     const DockProfile& profile);

} // namespace DockGlassSettings

} // namespace harbex
