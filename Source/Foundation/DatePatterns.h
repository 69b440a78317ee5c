#pragma once

#include <string>
#include <string_view>

namespace harbex {

// The user's locale as ICU names it ("en_GB"): ICU's default, which it reads from the environment.
std::string currentLocaleIdentifier();

// The locale's own pattern for the fields an ICU skeleton names, in the locale's order and with its
// punctuation: "yMMdd" gives "MM/dd/y" in en_US and "dd.MM.y" in de_DE, "jmm" gives "h:mm a" and
// "HH:mm". An empty locale is the user's; empty when ICU has no pattern.
std::string localizedDatePattern(std::string_view skeleton, std::string_view locale = {});

} // namespace harbex
