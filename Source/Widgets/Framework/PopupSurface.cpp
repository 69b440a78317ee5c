/*
 * Builds the rounded card behind popup content. The glass settings choose a material, the material
 * chooses the layers, and the content is laid over them in the light or dark scheme that the glass
 * reports. Nothing is kept between calls, so a changed glass shows at the next build.
 */
#include "Widgets/Framework/PopupSurface.h"

namespace harbex::PopupSurface {

using namespace ui;

Material material(const DockGlassStyle& glass) {
    // Solid without a colour falls through to the later checks; apply relies on this when it
    // dereferences glass.color for solidColor.
    if (glass.solid && glass.color)
        return Material::solidColor;
    if (glass.frosted)
        return Material::frosted;
    return Material::popoverBlur;
}

ColorScheme scheme(const DockGlassStyle& glass) {
    return glass.contentScheme() == DockColorScheme::dark ? ColorScheme::dark : ColorScheme::light;
}

View apply(View content, double r, const DockGlassStyle& glass, bool opaque) {
    const bool dark = scheme(glass) == ColorScheme::dark;
    auto shape = [r] { return RoundedRectangle(r, CornerStyle::continuous); };
    View surface;
    switch (material(glass)) {
    case Material::solidColor:
        surface = ZStack({
            shape().fill(*glass.color),
            shape().fill(LinearGradient{{{Color::white.opacity(0.1), 0}, {Color::clear, 0.5}}}),
            shape().strokeBorder(Color::white.opacity(0.18), 0.5),
        });
        break;
    case Material::frosted: {
        const Color wash = glass.color.value_or(dark ? Color(0.12, 0.12, 0.14) : Color(0.97, 0.97, 0.98));
        surface = shape().fill(wash.opacity(glass.opacity)).material(wash.opacity(glass.opacity)).clipShape(shape());
        break;
    }
    case Material::glass:
    case Material::popoverBlur:
        surface = ZStack({
            shape()
                .fill(Color::clear)
                .material(dark ? Color(0.14, 0.14, 0.16, opaque ? 0.95 : 0.82)
                               : Color(0.97, 0.97, 0.98, opaque ? 0.95 : 0.82))
                .clipShape(shape()),
            shape().strokeBorder(dark ? Color::white.opacity(0.15) : Color::black.opacity(0.1), 0.5),
        });
        break;
    }
    // The surface ignores clicks, so the almost invisible black fill in front of it is what makes
    // empty parts of the card clickable. The animation is keyed on the scheme name.
    return content.colorScheme(dark ? ColorScheme::dark : ColorScheme::light)
        .background(shape().fill(Color::black.opacity(0.012)))
        .background(surface.allowsHitTesting(false))
        .animation(Animation::easeInOut(0.3), dark ? "dark" : "light");
}

} // namespace harbex::PopupSurface
