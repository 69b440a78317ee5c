/*
 * Maps a resolved glass style to drawing choices, keeping no state; only the colourless liquid
 * tint also reads the current system appearance.
 */
#include "Look/DockGlassSurface.h"

#include "Look/SystemAppearance.h"

#include <algorithm>

namespace harbex {

DockGlassSurface::Kind DockGlassSurface::kind(const DockGlassStyle& style) {
    // Solid without a colour falls through to frosted or liquid.
    if (style.solid && style.color)
        return Kind::solid;
    if (style.frosted)
        return Kind::frosted;
    return Kind::liquid;
}

std::optional<Color> DockGlassSurface::liquidTint(const DockGlassStyle& style) {
    // From 0.18 at tint 0 to 0.40 at tint 1.
    if (style.color)
        return style.color->opacity(0.18 + 0.22 * style.tint);
    if (style.tint > 0.05)
        return SystemAppearance::current().windowBackground().opacity(0.5 * style.tint);
    return std::nullopt;
}

DockGlassSurface::GlassVariant DockGlassSurface::glassVariant(const DockGlassStyle& style) {
    return style.tint < 0.5 ? GlassVariant::clear : GlassVariant::regular;
}

DockGlassSurface::EffectMaterial DockGlassSurface::effectMaterial(DockColorScheme scheme) {
    return scheme == DockColorScheme::dark ? EffectMaterial::hudWindow : EffectMaterial::popover;
}

// Reaches full opacity from two thirds up: 0.4 gives 0.6, 0.8 gives 1.
double DockGlassSurface::specularOpacity(double intensity) { return std::min(1.5 * intensity, 1.0); }

} // namespace harbex
