#pragma once

#include "Foundation/Color.h"
#include "Look/DockGlassStyle.h"

#include <optional>

namespace harbex {

// The decisions the glass modifiers take from a style, kept here so that the
// bar, the labels, the popups and the profile preview decide alike.
namespace DockGlassSurface {

enum class Kind {
    // The colour itself, with a light sheen and rim.
    solid,
    // A blurred backdrop washed with the tint.
    frosted,
    // The system's glass.
    liquid,
};
// The glass variant of liquid surfaces where the system draws glass itself.
enum class GlassVariant { clear, regular };
// The visual-effect material behind frosted and older liquid surfaces.
enum class EffectMaterial { hudWindow, popover };

// Solid only with a colour; a solid style without one falls through.
Kind kind(const DockGlassStyle& style);

// The liquid glass's tint: the colour at 0.18 + 0.22 × tint, else the window
// background at 0.5 × tint once the tint is above 0.05, else none.
std::optional<Color> liquidTint(const DockGlassStyle& style);

// Clear glass below a tint of 0.5, regular from there.
GlassVariant glassVariant(const DockGlassStyle& style);

// Dark content sits on the heads-up material, light on the popover one.
EffectMaterial effectMaterial(DockColorScheme scheme);

// The opacity of the specular rim for an intensity: 1.5 × intensity, at most 1.
double specularOpacity(double intensity);

} // namespace DockGlassSurface

} // namespace harbex
