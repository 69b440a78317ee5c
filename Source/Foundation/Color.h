#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace harbex {

// An sRGB colour with components from 0 to 1. The components are named like
// the platform's colour components, which leaves Color::red, Color::green and
// Color::blue free for the named colours that views use.
struct Color {
    double redComponent = 0;
    double greenComponent = 0;
    double blueComponent = 0;
    double alpha = 1;

    constexpr Color() = default;
    constexpr Color(double red, double green, double blue, double alpha = 1)
        : redComponent(red), greenComponent(green), blueComponent(blue), alpha(alpha) {}
    // From 0…255 components, as colours are usually written down.
    static constexpr Color rgb255(int red, int green, int blue, double alpha = 1) {
        return Color(red / 255.0, green / 255.0, blue / 255.0, alpha);
    }

    // "#RRGGBB", "#RRGGBBAA" or "#RGB", with or without the "#", either case;
    // surrounding whitespace is ignored.
    static std::optional<Color> fromHex(std::string_view text);
    // "#5E5CE6"; "#5E5CE680" when the alpha is below 1 at 8-bit precision.
    std::string hexString() const;

    // A copy with the alpha multiplied by `factor`.
    constexpr Color opacity(double factor) const {
        return Color(redComponent, greenComponent, blueComponent, alpha * factor);
    }

    // `fraction` of the way toward `other` in a perceptual colour space (Oklab),
    // so that a colour lightened toward white keeps the hue the eye sees.
    Color mixed(const Color& other, double fraction) const;

    constexpr bool operator==(const Color&) const = default;

    // The system palette (light appearance).
    static const Color clear, white, black, gray, red, orange, yellow, green, mint, teal, cyan, blue, indigo, purple,
        pink, brown;
};

inline constexpr Color Color::clear{0, 0, 0, 0};
inline constexpr Color Color::white{1, 1, 1};
inline constexpr Color Color::black{0, 0, 0};
inline constexpr Color Color::gray = Color::rgb255(0x8E, 0x8E, 0x93);
inline constexpr Color Color::red = Color::rgb255(0xFF, 0x3B, 0x30);
inline constexpr Color Color::orange = Color::rgb255(0xFF, 0x95, 0x00);
inline constexpr Color Color::yellow = Color::rgb255(0xFF, 0xCC, 0x00);
inline constexpr Color Color::green = Color::rgb255(0x34, 0xC7, 0x59);
inline constexpr Color Color::mint = Color::rgb255(0x00, 0xC7, 0xBE);
inline constexpr Color Color::teal = Color::rgb255(0x30, 0xB0, 0xC7);
inline constexpr Color Color::cyan = Color::rgb255(0x32, 0xAD, 0xE6);
inline constexpr Color Color::blue = Color::rgb255(0x00, 0x7A, 0xFF);
inline constexpr Color Color::indigo = Color::rgb255(0x58, 0x56, 0xD6);
inline constexpr Color Color::purple = Color::rgb255(0xAF, 0x52, 0xDE);
inline constexpr Color Color::pink = Color::rgb255(0xFF, 0x2D, 0x55);
inline constexpr Color Color::brown = Color::rgb255(0xA2, 0x84, 0x5E);

} // namespace harbex
