#pragma once

#include <string>
#include <string_view>

namespace harbex {

// Text comparison the Unicode way, with no locale tailoring. Every function
// reads its input as UTF-8 (invalid bytes become U+FFFD) and is safe to call
// from any thread.
namespace UnicodeText {

// UTF-8 to UTF-16 and back, invalid sequences becoming U+FFFD.
std::u16string utf16(std::string_view utf8);
std::string utf8(const std::u16string& utf16);

// The canonical composed form (NFC), so that "é" typed as one code point and as
// "e" plus a combining accent compare equal.
std::string nfc(std::string_view utf8);

// NFC, then full Unicode case folding ("Straße" and "STRASSE" fold alike).
std::string foldedCase(std::string_view utf8);

// Case folding with diacritics removed as well ("Résumé" -> "resume"), for
// matching what a user types against names.
std::string foldedForSearch(std::string_view utf8);

// Code-point order of the NFC forms: canonically equivalent texts are equal.
int compareCanonically(std::string_view a, std::string_view b);

// The order a file browser lists names in: by the root collation with embedded
// numbers compared by value ("App 2" before "App 10"), letter case a later tie.
int compareInFinderOrder(std::string_view a, std::string_view b);

} // namespace UnicodeText

} // namespace harbex
