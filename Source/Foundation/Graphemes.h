#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace harbex::Graphemes {

// User-perceived characters (extended grapheme clusters) of UTF-8 text: an
// emoji with its modifiers or a letter with its accents counts as one.
std::size_t count(std::string_view utf8);
// The first `limit` user-perceived characters, never cutting a cluster.
std::string prefix(std::string_view utf8, std::size_t limit);

} // namespace harbex::Graphemes
