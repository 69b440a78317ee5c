#pragma once

#include "UI/Font.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex::ui {

// The product names its pictograms ("house.fill", "chevron.right"); we draw
// them with glyphs of the Material Icons font from the distribution. A name and
// its ".fill" form get the outline and the filled glyph where the font has both.
namespace symbols {

struct Glyph {
    char32_t codepoint = 0;
    bool mirrored = false; // drawn flipped left to right (the font has only the other side)
    char32_t behind = 0;   // a second glyph, smaller, peeking out from behind the first at the top left
};

// The glyph of a symbol name, or none when the table does not know it.
std::optional<Glyph> glyph(std::string_view name);
// The glyph's codepoint, or 0 when the table does not know the name.
char32_t codepoint(std::string_view name);
// Drawn for names the table does not know: visible, so that a gap gets noticed.
inline constexpr char32_t fallback = 0xE8FD; // help_outline
// Every name the table knows, in order.
std::vector<std::string_view> knownNames();
// The icon font file, or empty when the package is not installed.
std::string fontPath();

// The font has one weight. A symbol's weight moves its outline by this much, as a
// fraction of the glyph's em: outward for the heavier weights, inward for the lighter.
double weightOffset(Weight weight);

// The symbol names that source text passes to views: the string literals in the
// arguments of Symbol(…), withImage(…), setSymbol(…) and symbolIcon(…), and those
// given to a member or designated initialiser named symbol, systemImage or
// symbolName. Names in variables are not seen; their tables are checked where
// they are defined.
std::vector<std::string> namesUsedIn(std::string_view sourceText);

} // namespace symbols
} // namespace harbex::ui
