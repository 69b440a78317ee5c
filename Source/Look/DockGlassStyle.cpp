#include "Look/DockGlassStyle.h"

namespace harbex {

DockColorScheme DockGlassStyle::contentScheme() const {
    if (color) {
        // The sRGB components as they are, without linearising: a rough,
        // stable measure that only decides light or dark text.
        const double luminance =
            0.2126 * color->redComponent + 0.7152 * color->greenComponent + 0.0722 * color->blueComponent;
        if (solid)
            return luminance > 0.6 ? DockColorScheme::light : DockColorScheme::dark;
        if (luminance < 0.3)
            return DockColorScheme::dark;
        if (luminance > 0.75)
            return DockColorScheme::light;
    }
    return dark ? DockColorScheme::dark : DockColorScheme::light;
}

} // namespace harbex
