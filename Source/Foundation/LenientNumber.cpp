/*
 * Converts text to a double or a 64-bit integer with std::from_chars, which pays no attention to
 * the locale. Both readers take the same steps: strip white space as the options allow, drop one
 * leading plus, parse, and then let the options decide whether leftovers, non-finite results or
 * overflow are acceptable. They work on views of the caller's text and keep nothing afterwards.
 */
#include "Foundation/LenientNumber.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace harbex::LenientNumber {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view withoutSpaces(std::string_view text, Spaces spaces) {
    if (spaces == Spaces::none)
        return text;
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    if (spaces == Spaces::surrounding)
        while (!text.empty() && isSpace(text.back()))
            text.remove_suffix(1);
    return text;
}

// The digits and what follows them, with the sign that from_chars can't take
// removed: from_chars reads a "-" but no "+". Nullopt when a second sign
// follows a "+", which from_chars would otherwise read as the number's own.
std::optional<std::string_view> withoutPlus(std::string_view text) {
    if (text.empty() || text.front() != '+')
        return text;
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        return std::nullopt;
    return text;
}

} // namespace

std::optional<double> real(std::string_view text, Options options) {
    const auto number = withoutPlus(withoutSpaces(text, options.spaces));
    // A lone "+" or stripped white space is empty by now and is refused here.
    if (!number || number->empty())
        return std::nullopt;
    const char* const end = number->data() + number->size();
    double value = 0;
    const auto [stop, error] = std::from_chars(number->data(), end, value);
    // `stop` is the first character not read: for "12abc" it points at the "a", which only
    // `prefix` tolerates.
    if (error != std::errc() || (!options.prefix && stop != end))
        return std::nullopt;
    // from_chars accepts "inf" and "nan" by itself, so they have to be filtered out afterwards.
    if (!options.nonFinite && !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> integer(std::string_view text, Options options) {
    const auto number = withoutPlus(withoutSpaces(text, options.spaces));
    if (!number || number->empty())
        return std::nullopt;
    const char* const end = number->data() + number->size();
    std::int64_t value = 0;
    const auto [stop, error] = std::from_chars(number->data(), end, value);
    // Overflow is let through at first, because from_chars still moves `stop` past all the digits.
    // Trailing characters after a too-large number are thus refused even with `clamp`, unless
    // `prefix` is set.
    if (error == std::errc::invalid_argument || (!options.prefix && stop != end))
        return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        if (!options.clamp)
            return std::nullopt;
        // On overflow from_chars leaves `value` untouched, so the sign has to come from the text.
        return number->front() == '-' ? std::numeric_limits<std::int64_t>::min()
                                      : std::numeric_limits<std::int64_t>::max();
    }
    return value;
}

} // namespace harbex::LenientNumber
