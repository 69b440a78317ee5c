/*
 * Reads and writes colors as hex text and blends two colors in the Oklab space. A blend takes both
 * colors from sRGB to linear light and on to Oklab, interpolates there, and returns by the inverse
 * steps; hex text works directly on the sRGB components, scaled between 0 to 1 and 0 to 255.
 */
#include "Foundation/Color.h"

#include "Foundation/Hex.h"

#include <algorithm>
#include <cmath>

namespace harbex {

namespace {

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\r\n";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

int byteOf(double component) {
    if (!(component > 0)) // NaN too
        return 0;
    // Rounds to the nearest byte, so 0.5 gives 127.5 and then 128; values above 1 count as 1.
    return static_cast<int>(std::lround(std::min(component, 1.0) * 255));
}

double linearFromSRGB(double value) {
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double sRGBFromLinear(double value) {
    return value <= 0.0031308 ? value * 12.92 : 1.055 * std::pow(value, 1 / 2.4) - 0.055;
}

struct Oklab {
    double l, a, b;
};

// The matrices expect linear light, so the sRGB curve is undone first. cbrt, unlike pow, also
// takes negative input.
Oklab oklabOf(const Color& color) {
    const double r = linearFromSRGB(color.redComponent);
    const double g = linearFromSRGB(color.greenComponent);
    const double b = linearFromSRGB(color.blueComponent);
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// Runs oklabOf backwards, cubing where it took cube roots. A blend can land outside what sRGB can
// show, so each component is clamped.
Color colorOf(const Oklab& lab, double alpha) {
    const double l = std::pow(lab.l + 0.3963377774 * lab.a + 0.2158037573 * lab.b, 3);
    const double m = std::pow(lab.l - 0.1055613458 * lab.a - 0.0638541728 * lab.b, 3);
    const double s = std::pow(lab.l - 0.0894841775 * lab.a - 1.2914855480 * lab.b, 3);
    auto component = [](double linear) { return std::clamp(sRGBFromLinear(linear), 0.0, 1.0); };
    return Color(component(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
                 component(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
                 component(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s), alpha);
}

} // namespace

// Fraction 0 gives this color and 1 the other; it is not limited here. Alpha is blended on its
// own, without weighting the colors.
Color Color::mixed(const Color& other, double fraction) const {
    const Oklab from = oklabOf(*this), to = oklabOf(other);
    auto between = [fraction](double a, double b) { return a + (b - a) * fraction; };
    return colorOf({between(from.l, to.l), between(from.a, to.a), between(from.b, to.b)}, between(alpha, other.alpha));
}

std::optional<Color> Color::fromHex(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    if (text.size() != 3 && text.size() != 6 && text.size() != 8)
        return std::nullopt;
    int digits[8] = {};
    for (std::size_t i = 0; i < text.size(); ++i) {
        digits[i] = hexDigitValue(text[i]);
        if (digits[i] < 0)
            return std::nullopt;
    }
    // Multiplying by 17 doubles a digit: F is 15 * 17 = 255, the same as FF.
    if (text.size() == 3)
        return rgb255(digits[0] * 17, digits[1] * 17, digits[2] * 17);
    const Color opaque = rgb255(digits[0] * 16 + digits[1], digits[2] * 16 + digits[3], digits[4] * 16 + digits[5]);
    if (text.size() == 6)
        return opaque;
    // The last pair is alpha: 80 is 128 / 255, about 0.502.
    return opaque.opacity((digits[6] * 16 + digits[7]) / 255.0);
}

std::string Color::hexString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text = "#";
    auto append = [&](int byte) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    };
    append(byteOf(redComponent));
    append(byteOf(greenComponent));
    append(byteOf(blueComponent));
    // Alpha is written only when its rounded byte is below 255, so 0.999 counts as opaque and
    // gives six digits.
    if (byteOf(alpha) < 255)
        append(byteOf(alpha));
    return text;
}

} // namespace harbex
