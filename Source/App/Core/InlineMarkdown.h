#pragma once

#include <string>

namespace harbex {

// Release-note items are inline Markdown. Our text views draw one font per
// text, so an item is shown as the words it reads as: emphasis, strike-through
// and code marks go, a link shows its text, an escaped character stands for itself.
std::string inlineMarkdownAsPlainText(const std::string& markdown);

} // namespace harbex
