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
    return static_cast<int>(std::lround(std::min(component, 1.0) * 255));
}

} // namespace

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
    if (text.size() == 3)
        return rgb255(digits[0] * 17, digits[1] * 17, digits[2] * 17);
    const Color opaque = rgb255(digits[0] * 16 + digits[1], digits[2] * 16 + digits[3], digits[4] * 16 + digits[5]);
    if (text.size() == 6)
        return opaque;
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
    if (byteOf(alpha) < 255)
        append(byteOf(alpha));
    return text;
}

} // namespace harbex
