#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace harbex::ui {

// The product names its pictograms ("house.fill", "chevron.right"); we draw
// them with glyphs of the Material Icons font from the distribution.
namespace symbols {

// The glyph of a symbol name, or 0 when the table does not know it.
char32_t codepoint(std::string_view name);
// Drawn for names the table does not know: visible, so that a gap gets noticed.
inline constexpr char32_t fallback = 0xE8FD; // help_outline
// Every name the table knows, in order.
std::vector<std::string_view> knownNames();
// The icon font file, or empty when the package is not installed.
std::string fontPath();

} // namespace symbols
} // namespace harbex::ui
