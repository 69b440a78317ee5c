#pragma once

#include "Dock/Core/DockProfile.h"
#include "Foundation/Color.h"

#include <optional>
#include <string>
#include <string_view>

namespace harbex {

// Tint names of the frosted wash and the solid colour ("frostTint",
// "solidColor") and the colours they stand for.
namespace DockTint {

// "" no tint; "custom" the hex text; "auto" black in dark mode and white in
// light; "accent" the accent colour; "black"; "white"; "profile" the profile's
// colour; any other text a profile colour by name, else no tint.
std::optional<Color> color(std::string_view name, const std::optional<std::string>& customHex,
                           const DockProfile& profile);

// In dark mode the colour's brightness × 0.42 and saturation × 0.95, opaque, so
// that white content stays readable on it; unchanged in light mode.
Color adapted(const Color& color);

// The application's appearance is dark.
bool isDark();

// The system colour a profile colour is drawn in.
Color profileColor(ProfileColor color);

} // namespace DockTint

} // namespace harbex
