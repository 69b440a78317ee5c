/*
 * Turns a paint into one concrete colour for a light or dark scheme, and finds the colour stops of
 * whichever gradient it holds.
 */
#include "UI/Paint.h"

namespace harbex::ui {

// One empty set shared by the paints without a gradient, so that the accessors can return
// references instead of copies.
const Paint::Gradients& Paint::none() {
    static const Gradients empty;
    return empty;
}

const std::vector<GradientStop>* Paint::stops() const {
    if (!gradients_)
        return nullptr;
    if (gradients_->linear)
        return &gradients_->linear->stops;
    if (gradients_->radial)
        return &gradients_->radial->stops;
    if (gradients_->angular)
        return &gradients_->angular->stops;
    return nullptr;
}

Color Paint::resolved(ColorScheme scheme) const {
    const bool dark = scheme == ColorScheme::dark;
    const Color ink = dark ? Color::white : Color::black;
    Color color = color_;
    // A gradient with an empty stop list keeps `color_`, which is clear for a paint made from a
    // gradient.
    if (const auto* gradientStops = stops(); gradientStops && !gradientStops->empty())
        color = gradientStops->front().color;
    // A style replaces whatever was chosen above; the paint's own opacity is applied after it, to
    // all three sorts of paint alike.
    if (style_) {
        switch (*style_) {
        case Style::primary: color = ink.opacity(0.85); break;
        case Style::secondary: color = ink.opacity(dark ? 0.55 : 0.5); break;
        case Style::tertiary: color = ink.opacity(0.26); break;
        case Style::quaternary: color = ink.opacity(0.1); break;
        case Style::accent: color = dark ? Color::rgb255(0x0A, 0x84, 0xFF) : Color::blue; break;
        case Style::separator: color = ink.opacity(dark ? 0.15 : 0.1); break;
        case Style::windowBackground:
            color = dark ? Color::rgb255(0x1E, 0x1E, 0x1E) : Color::rgb255(0xEC, 0xEC, 0xEC);
            break;
        }
    }
    return color.opacity(opacity_);
}

} // namespace harbex::ui
