#pragma once

#include <string>
#include <string_view>

namespace harbex {

// Case-, diacritic- and width-insensitive form of a name, with no locale
// ("Résumé" and "ＲＥＳＵＭＥ" both become "resume"). Names and queries go through
// the same function so that byte comparison is enough at search time.
// Invalid UTF-8 is repaired (U+FFFD) before folding.
std::string foldName(std::string_view utf8);

// foldName into `out`, whose buffer is reused: a walk folds a million names.
void foldNameInto(std::string_view utf8, std::string& out);

// Lower case with no locale, nothing else (for filter tokens such as "ext:").
std::string lowercased(std::string_view utf8);

// The bytes read as UTF-8 with invalid sequences replaced by U+FFFD.
std::string repairedUTF8(std::string_view bytes);

} // namespace harbex
