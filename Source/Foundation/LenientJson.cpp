/*
 * Reads fields out of loosely typed JSON and converts them to C++ values, answering with nothing
 * where the type does not fit. The converters work on a single value; the overloads with a key
 * fetch the member through member() and pass it on, so a missing field and an unsuitable one come
 * out the same. number() is the base on which integer() adds a range check and date() a time unit.
 * Returned pointers lead into the caller's JSON, so they are good only while it lives unchanged.
 */
#include "Foundation/LenientJson.h"

#include "Foundation/Json.h"
#include "Foundation/LenientNumber.h"

#include <cmath>
#include <limits>

namespace harbex::lenient {

namespace {

// Seconds since 1970 stay below this until the year 5138; millisecond
// timestamps of any recent date are above it.
constexpr double millisecondThreshold = 1e11;

// Other programs' JSON may pad a numeric string with white space.
constexpr LenientNumber::Options numberText{.spaces = LenientNumber::Spaces::surrounding};

// The result is a view of the same characters, so the source must outlive it. The early return for
// blank text keeps npos out of substr, which would throw.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

std::optional<std::int64_t> truncatedInteger(double value) {
    // 2^63 is exactly representable; everything strictly inside ±2^63 fits.
    constexpr double limit = 9223372036854775808.0;
    const double whole = std::trunc(value);
    // Phrased as a negated range test so that NaN, for which both comparisons are false, is
    // refused too; casting it would be undefined. -2^63 passes and +2^63 does not.
    if (!(whole >= -limit && whole < limit))
        return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

} // namespace

const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const Json* objectMember(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value && value->is_object() ? value : nullptr;
}

const Json* arrayMember(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value && value->is_array() ? value : nullptr;
}

std::optional<double> number(const Json& value) {
    // Integers beyond 2^53 may be rounded here, which is why integer() reads them itself before it
    // asks for a double.
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return LenientNumber::real(value.get_ref<const std::string&>(), numberText);
    return std::nullopt;
}

std::optional<std::int64_t> integer(const Json& value) {
    // Must come before is_number_integer(), which is true for unsigned values as well and would
    // let those above 2^63 - 1 turn negative.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    // Text such as "1.5" or "1e3" is no whole number to the exact reader, so it falls through to
    // number() and gives 1 or 1000.
    if (value.is_string()) {
        // Whole-number text is read exactly, beyond what a double holds.
        if (const auto exact = LenientNumber::integer(value.get_ref<const std::string&>(), numberText))
            return exact;
    }
    const auto asDouble = number(value);
    if (!asDouble)
        return std::nullopt;
    return truncatedInteger(*asDouble);
}

std::optional<std::string> string(const Json& value) {
    if (!value.is_string())
        return std::nullopt;
    return value.get<std::string>();
}

std::optional<bool> boolean(const Json& value) {
    if (!value.is_boolean())
        return std::nullopt;
    return value.get<bool>();
}

std::optional<Date> date(const Json& value) {
    // 1700000000 is taken as seconds, while 1700000000000 exceeds the threshold and is divided by
    // 1000 to the same moment. Negative numbers never exceed it, so they count as seconds. Numeric
    // strings end here too, and only other text reaches the date parser.
    if (const auto seconds = number(value))
        return Date(*seconds > millisecondThreshold ? *seconds / 1000 : *seconds);
    if (value.is_string())
        return parseISO8601(trimmed(value.get_ref<const std::string&>()));
    return std::nullopt;
}

std::optional<double> number(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value ? number(*value) : std::nullopt;
}

std::optional<std::int64_t> integer(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value ? integer(*value) : std::nullopt;
}

std::optional<std::string> string(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value ? string(*value) : std::nullopt;
}

std::optional<bool> boolean(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value ? boolean(*value) : std::nullopt;
}

std::optional<Date> date(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    return value ? date(*value) : std::nullopt;
}

double clampPercent(double percent) {
    // Tested first because both comparisons below are false for NaN, which would then be returned
    // unchanged.
    if (std::isnan(percent))
        return 0;
    return percent < 0 ? 0 : percent > 100 ? 100 : percent;
}

} // namespace harbex::lenient
