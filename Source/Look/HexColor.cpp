/*
 * Converts between six-digit hex text and colours, one byte per channel. Reading yields an opaque
 * colour or nothing, never a partial result; writing pins and truncates, so the text keeps its
 * fixed length.
 */
#include "Look/HexColor.h"

#include "Foundation/Hex.h"

#include <algorithm>
#include <cstdint>

namespace harbex {

namespace {

// Out-of-range components (extended colours) are pinned so the text stays
// six digits that read back.
int truncatedByte(double component) {
    if (!(component > 0)) // NaN too
        return 0;
    // Pinning before the scaling keeps the result within 0 to 255, which hexString needs for its
    // table lookups.
    return static_cast<int>(std::min(component, 1.0) * 255);
}

} // namespace

std::optional<Color> colorFromHex(std::string_view text) {
    constexpr std::string_view stripped = "# ";
    const std::size_t first = text.find_first_not_of(stripped);
    if (first == std::string_view::npos)
        return std::nullopt;
    // A digit was found above, so the last one exists too: "# 1A2B3C " leaves "1A2B3C".
    text = text.substr(first, text.find_last_not_of(stripped) - first + 1);
    if (text.size() != 6)
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        // Six digits fill the low 24 bits with red on top: "FF8000" gives 255, 128 and 0.
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return Color(((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, 1);
}

std::string hexString(const Color& color) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text = "#";
    for (double component : {color.redComponent, color.greenComponent, color.blueComponent}) {
        const int byte = truncatedByte(component);
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

} // namespace harbex
