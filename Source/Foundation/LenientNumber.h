#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace harbex {

// Reads a number that a person or another program wrote as text, by one set
// of rules: decimal digits in the C locale's notation whatever locale the
// process runs in, with an optional fraction and exponent, after at most one
// sign. A leading "+" is taken as well as "-", but never a sign after it
// ("+-5" and "++5" are no numbers). Hexadecimal is never read. What the
// callers differ in is given as options.
namespace LenientNumber {

enum class Spaces {
    none,        // " 42" is no number
    leading,     // " 42" is 42, "42 " is not (unless `prefix` is set)
    surrounding, // " 42\n" is 42
};

struct Options {
    Spaces spaces = Spaces::none;
    // "inf", "infinity" and "nan" in any case, signed or not, read as such.
    bool nonFinite = false;
    // Only the leading number is read and whatever follows it is ignored
    // ("12abc" is 12); otherwise the whole text must be the number.
    bool prefix = false;
    // An integer beyond the 64-bit range reads as the nearest end of it
    // instead of as nothing.
    bool clamp = false;
};

// Nullopt when the text is no number by these rules, or one too large for a
// double ("1e999").
std::optional<double> real(std::string_view text, Options options = {});
// Whole numbers only ("1.5" and "1e3" are none, unless `prefix` reads the
// "1"); exact over the whole 64-bit range.
std::optional<std::int64_t> integer(std::string_view text, Options options = {});

} // namespace LenientNumber

} // namespace harbex
