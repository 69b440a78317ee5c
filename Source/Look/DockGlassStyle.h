#pragma once

#include "Foundation/Color.h"

#include <optional>

namespace harbex {

// Light or dark content over the glass. (The UI layer's colour scheme has the
// same two cases; this library stays below it.)
enum class DockColorScheme { light, dark };

// The resolved look that the dock's drawing code and the popups receive. The
// panel controller makes it from the material settings.
struct DockGlassStyle {
    // The liquid glass's tint amount, 0…1.
    double tint = 0;
    // The frosted wash or the solid colour; none for liquid glass and untinted frost.
    std::optional<Color> color;
    // The frosted or solid material's opacity (0.2…1); 1 for liquid glass.
    double opacity = 1;
    bool solid = false;
    bool frosted = false;
    // The liquid glass follows the system's glass tint rather than "glassTint".
    bool followsSystemTint = true;
    // The specular highlight's strength (0.05…1), 0 when off.
    double specular = 0;
    // The appearance was dark when the style was made.
    bool dark = true;

    bool operator==(const DockGlassStyle&) const = default;

    // How content drawn over this glass should look: by the colour's luminance
    // where it is clearly light or dark, else by the appearance.
    DockColorScheme contentScheme() const;
};

} // namespace harbex
