#pragma once

#include "Foundation/Color.h"

#include <optional>
#include <string>
#include <string_view>

namespace harbex {

// The colour texts of the dock's custom tints and of icon customizations:
// exactly six hexadecimal digits, "#" optional. Stricter than Color::fromHex,
// which also reads three- and eight-digit forms.

// "#" and spaces are stripped from both ends; the rest must be six hex digits.
std::optional<Color> colorFromHex(std::string_view text);

// "#RRGGBB", each component × 255 truncated towards zero (0.5 writes 7F);
// the alpha is not written.
std::string hexString(const Color& color);

} // namespace harbex
