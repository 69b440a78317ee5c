/*
 * Pairs type readers, which give nullopt for a value they refuse, with required() and optional(),
 * which look the key up through find() and turn that nullopt into an error naming the key. The
 * reader is passed as a function, and the value_type of what it returns sets the result type.
 */
#pragma once

// The small readers that the stored provider records share. Strict, unlike
// the mappers: a required key that is missing or of another type is an error.

#include "Foundation/Date.h"
#include "Foundation/Expected.h"
#include "Foundation/Json.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace harbex::providerjson {

inline Error missing(const std::string& key) {
    return makeError("The value for the key “" + key + "” is missing or of the wrong type.");
}

// A null member counts as absent, so required() fails on it and optional() gives nullopt. The
// pointer leads into the object passed in and must not outlive it.
inline const Json* find(const Json& object, const std::string& key) {
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

inline std::optional<double> number(const Json& value) {
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

inline std::optional<std::int64_t> integer(const Json& value) {
    // is_number_integer() is also true for unsigned values, which need the range check below, so
    // they are kept out here.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        // 9223372036854775808 is one too large and is refused instead of turning negative in the
        // cast.
        if (unsignedValue > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_float()) {
        const double whole = value.get<double>();
        // 3.0 is read as 3, while 3.5 is refused. The upper bound is exclusive because 2^63 itself
        // does not fit, and casting a double out of range is undefined.
        if (std::trunc(whole) != whole || !(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0))
            return std::nullopt;
        return static_cast<std::int64_t>(whole);
    }
    return std::nullopt;
}

inline std::optional<std::string> string(const Json& value) {
    if (!value.is_string())
        return std::nullopt;
    return value.get<std::string>();
}

inline std::optional<bool> boolean(const Json& value) {
    if (!value.is_boolean())
        return std::nullopt;
    return value.get<bool>();
}

// The number counts seconds from the reference date, as ProviderSnapshot::json() writes it.
inline std::optional<Date> date(const Json& value) {
    const auto seconds = number(value);
    if (!seconds)
        return std::nullopt;
    return Date::fromReferenceDate(*seconds);
}

// A required member read with `reader`.
template <class Reader>
auto required(const Json& object, const std::string& key, Reader reader)
    -> Expected<typename decltype(reader(object))::value_type> {
    const Json* value = find(object, key);
    if (!value)
        return missing(key);
    auto read = reader(*value);
    if (!read)
        return missing(key);
    return *read;
}

// An optional member: absent or null is nullopt, present of another type is an error.
template <class Reader>
auto optional(const Json& object, const std::string& key, Reader reader)
    -> Expected<std::optional<typename decltype(reader(object))::value_type>> {
    using Value = typename decltype(reader(object))::value_type;
    const Json* value = find(object, key);
    if (!value)
        return std::optional<Value>();
    auto read = reader(*value);
    // The key is present here, so a refused value is an error and not an absent one.
    if (!read)
        return missing(key);
    return std::optional<Value>(*read);
}

} // namespace harbex::providerjson
