/*
 * Resolves a tint name to a colour for the current appearance. Accent and profile colours pass
 * through adapted(), which in dark mode goes to hue, saturation and brightness and back; custom,
 * auto, black and white are returned without that step. The appearance is read on each call, so a
 * result kept by a caller does not follow a later switch.
 */
#include "Dock/Layout/DockTint.h"

#include "Look/HexColor.h"
#include "Look/SystemAppearance.h"

#include <algorithm>
#include <cmath>

namespace harbex {

namespace {

struct HSB {
    double hue = 0; // 0…1
    double saturation = 0;
    double brightness = 0;
};

// Greys return before the division by the range, with hue and saturation 0. When red is highest
// and blue exceeds green the hue comes out negative and is wrapped: (1, 0, 0.5) gives -0.5 / 6,
// which becomes about 0.917.
HSB hsb(const Color& color) {
    const double r = color.redComponent, g = color.greenComponent, b = color.blueComponent;
    const double high = std::max({r, g, b});
    const double low = std::min({r, g, b});
    const double range = high - low;
    HSB result;
    result.brightness = high;
    result.saturation = high > 0 ? range / high : 0;
    if (range <= 0)
        return result;
    double hue = 0;
    if (high == r)
        hue = (g - b) / range;
    else if (high == g)
        hue = 2 + (b - r) / range;
    else
        hue = 4 + (r - g) / range;
    hue /= 6;
    result.hue = hue < 0 ? hue + 1 : hue;
    return result;
}

Color fromHSB(const HSB& value, double alpha) {
    const double h = value.hue * 6;
    const double s = value.saturation;
    const double v = value.brightness;
    // The remainder folds a hue of exactly 1 back to sector 0, the same red as hue 0. A hue of
    // 0.917 is sector 5 with f about 0.5, which at full saturation and brightness gives (1, 0,
    // 0.5) again.
    const int sector = static_cast<int>(std::floor(h)) % 6;
    const double f = h - std::floor(h);
    const double p = v * (1 - s);
    const double q = v * (1 - s * f);
    const double t = v * (1 - s * (1 - f));
    switch (sector) {
    case 0: return Color(v, t, p, alpha);
    case 1: return Color(q, v, p, alpha);
    case 2: return Color(p, v, t, alpha);
    case 3: return Color(p, q, v, alpha);
    case 4: return Color(t, p, v, alpha);
    default: return Color(v, p, q, alpha);
    }
}

} // namespace

std::optional<Color> DockTint::color(std::string_view name, const std::optional<std::string>& customHex,
                                     const DockProfile& profile) {
    if (name.empty())
        return std::nullopt;
    if (name == "custom")
        return colorFromHex(customHex.value_or(""));
    if (name == "auto")
        return isDark() ? Color::black : Color::white;
    if (name == "accent")
        return adapted(SystemAppearance::current().accent);
    if (name == "black")
        return Color::black;
    if (name == "white")
        return Color::white;
    if (name == "profile")
        return adapted(profileColor(profile.color));
    // Tried last, so the fixed names above win over a profile colour of the same name.
    if (auto named = profileColorNamed(name))
        return adapted(profileColor(*named));
    return std::nullopt;
}

Color DockTint::adapted(const Color& color) {
    if (!isDark())
        return color;
    // Pure red (1, 0, 0) becomes saturation 0.95 and brightness 0.42, which is (0.42, 0.021,
    // 0.021).
    HSB value = hsb(color);
    value.saturation = std::min(value.saturation * 0.95, 1.0);
    value.brightness *= 0.42;
    return fromHSB(value, 1);
}

bool DockTint::isDark() { return SystemAppearance::current().isDark; }

Color DockTint::profileColor(ProfileColor color) {
    switch (color) {
    case ProfileColor::blue: return Color::blue;
    case ProfileColor::indigo: return Color::indigo;
    case ProfileColor::purple: return Color::purple;
    case ProfileColor::pink: return Color::pink;
    case ProfileColor::red: return Color::red;
    case ProfileColor::orange: return Color::orange;
    case ProfileColor::yellow: return Color::yellow;
    case ProfileColor::green: return Color::green;
    case ProfileColor::mint: return Color::mint;
    case ProfileColor::teal: return Color::teal;
    case ProfileColor::brown: return Color::brown;
    case ProfileColor::graphite: return Color::gray;
    }
    return Color::blue;
}

} // namespace harbex
