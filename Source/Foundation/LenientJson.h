#pragma once

#include "Foundation/Date.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace harbex {

using Json = nlohmann::ordered_json;

// Readers for JSON that other programs write, where a number may arrive as a
// string and any field may be missing or of another type. A value of the
// wrong type counts as missing: every reader answers nullopt (or nullptr).
namespace lenient {

// The member `key` of `object`; nullptr when `object` is not an object or lacks it.
const Json* member(const Json& object, std::string_view key);
// The member when it is an object (or an array); nullptr otherwise.
const Json* objectMember(const Json& object, std::string_view key);
const Json* arrayMember(const Json& object, std::string_view key);

// A JSON number, or a string that is a whole finite decimal number (surrounding
// whitespace allowed). Booleans, "NaN", "inf" and hexadecimal never count.
std::optional<double> number(const Json& value);
// As number(), truncated toward zero; nullopt when out of the 64-bit range.
std::optional<std::int64_t> integer(const Json& value);
// Only a JSON string.
std::optional<std::string> string(const Json& value);
// Only a JSON boolean.
std::optional<bool> boolean(const Json& value);
// A number (or numeric string) of seconds since 1970, read as milliseconds
// when above 1e11; or an ISO 8601 date-time with or without fractional seconds.
std::optional<Date> date(const Json& value);

// The same readers applied to a member of an object.
std::optional<double> number(const Json& object, std::string_view key);
std::optional<std::int64_t> integer(const Json& object, std::string_view key);
std::optional<std::string> string(const Json& object, std::string_view key);
std::optional<bool> boolean(const Json& object, std::string_view key);
std::optional<Date> date(const Json& object, std::string_view key);

// Clamps a percentage to 0…100; NaN is 0.
double clampPercent(double percent);

} // namespace lenient

} // namespace harbex
