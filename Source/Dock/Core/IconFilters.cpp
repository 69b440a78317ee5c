/*
 * Recolours icon bitmaps according to a customization. The entry point, apply, works on a copy of
 * the base picture and runs the hue, saturation and brightness, and tint passes that are needed.
 * Each pass goes through eachPixel, which hands it the colour channels as fractions of 1 and
 * stores them back as bytes. Every pass therefore ends clamped and rounded, so the order of the
 * passes affects the result.
 */
#include "Dock/Core/IconFilters.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>

namespace harbex::IconFilters {

namespace {

// Rec. 709 luma weights, as the colour-controls filter uses.
constexpr double lumaRed = 0.2125, lumaGreen = 0.7154, lumaBlue = 0.0721;

std::uint8_t byte(double value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); }

template <class Transform>
void eachPixel(RGBAImage& image, Transform&& transform) {
    // The bound skips an incomplete last pixel and copes with an empty image. The fourth byte,
    // alpha, is never written.
    for (std::size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
        double rgb[3] = {image.pixels[i] / 255.0, image.pixels[i + 1] / 255.0, image.pixels[i + 2] / 255.0};
        transform(rgb);
        image.pixels[i] = byte(rgb[0]);
        image.pixels[i + 1] = byte(rgb[1]);
        image.pixels[i + 2] = byte(rgb[2]);
    }
}

// The weights add up to 1, so a grey pixel's luminance is its own value.
double luminance(const double rgb[3]) { return lumaRed * rgb[0] + lumaGreen * rgb[1] + lumaBlue * rgb[2]; }

// A colour that is not "#RRGGBB" exactly (five digits, a name) is no tint.
std::optional<Color> tintColor(const std::string& text) {
    // Outer spaces are dropped and the "#" may be absent: " #5E5CE6 " and "5E5CE6" both pass.
    std::string_view digits = text;
    while (!digits.empty() && digits.front() == ' ')
        digits.remove_prefix(1);
    while (!digits.empty() && digits.back() == ' ')
        digits.remove_suffix(1);
    if (!digits.empty() && digits.front() == '#')
        digits.remove_prefix(1);
    if (digits.size() != 6 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    return Color::fromHex(digits);
}

} // namespace

void hueAdjust(RGBAImage& image, double degrees) {
    // A rotation about the grey axis (1, 1, 1) of the RGB cube: grey maps to itself.
    const double angle = degrees * std::numbers::pi / 180;
    const double c = std::cos(angle), s = std::sin(angle);
    // a, b and d add up to 1, which is what keeps grey fixed. At 120 degrees a and b are 0 and d
    // is 1, so pure red turns into pure green.
    const double third = 1.0 / 3, root = std::sqrt(third);
    const double a = c + (1 - c) * third;
    const double b = third * (1 - c) - root * s;
    const double d = third * (1 - c) + root * s;
    eachPixel(image, [&](double rgb[3]) {
        // Copied first, since each new channel needs all three old ones.
        const double r = rgb[0], g = rgb[1], bl = rgb[2];
        rgb[0] = a * r + b * g + d * bl;
        rgb[1] = d * r + a * g + b * bl;
        rgb[2] = b * r + d * g + a * bl;
    });
}

void colorControls(RGBAImage& image, double saturation, double brightness) {
    eachPixel(image, [&](double rgb[3]) {
        // Taken before the loop overwrites the channels. Pure red at saturation 0 becomes 0.2125
        // in each channel, stored as 54.
        const double grey = luminance(rgb);
        for (int k = 0; k < 3; ++k)
            rgb[k] = grey + (rgb[k] - grey) * saturation + brightness;
    });
}

void colorMonochrome(RGBAImage& image, const Color& color, double intensity) {
    const double amount = std::clamp(intensity, 0.0, 1.0);
    const double tint[3] = {color.redComponent, color.greenComponent, color.blueComponent};
    eachPixel(image, [&](double rgb[3]) {
        const double grey = luminance(rgb);
        // At full intensity white becomes the tint itself, while black stays black.
        for (int k = 0; k < 3; ++k)
            rgb[k] = rgb[k] + (grey * tint[k] - rgb[k]) * amount;
    });
}

void blendWithAlphaMask(RGBAImage& image, const RGBAImage& mask) {
    // A mask of another byte count leaves the image as it was.
    if (mask.pixels.size() != image.pixels.size())
        return;
    for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        image.pixels[i] = mask.pixels[i];
}

bool changesColors(const AppIconCustomization& customization) {
    // Any tint text counts here, even one that apply skips as unreadable, so true does not
    // guarantee a visible change.
    return customization.hue != 0 || customization.saturation != 1 || customization.brightness != 0 ||
           customization.tint.has_value();
}

RGBAImage apply(const RGBAImage& base, const AppIconCustomization& customization) {
    RGBAImage result = base;
    if (customization.hue != 0)
        hueAdjust(result, customization.hue);
    if (customization.saturation != 1 || customization.brightness != 0)
        colorControls(result, customization.saturation, customization.brightness);
    if (customization.tint) {
        if (auto color = tintColor(*customization.tint))
            colorMonochrome(result, *color, customization.tintAmount);
    }
    blendWithAlphaMask(result, base);
    return result;
}

} // namespace harbex::IconFilters
