#pragma once

#include "Foundation/Expected.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace harbex {

// Documents and settings values keep their keys in insertion order.
using Json = nlohmann::ordered_json;

// The writers below print numbers the way the platform's JSON writer does:
// integers and integral doubles as integers ("2", not "2.0"), other doubles in
// the shortest text that reads back to the same value. Strings are UTF-8 with
// '/' left alone; bytes that are not UTF-8 become U+FFFD.

// No spaces, keys in insertion order: `{"b":1,"a":[true,null]}`.
std::string compactText(const Json& value);
// No spaces, keys sorted by their UTF-8 bytes at every level.
std::string sortedCompactText(const Json& value);
// Sorted keys, two-space indentation and `"key" : value`, as the platform's
// pretty writer lays it out: `{\n  "a" : [\n    1\n  ]\n}`; empty containers are `{\n\n}`.
std::string prettySortedText(const Json& value);

// A file path kept in a JSON object without loss. JSON text is UTF-8, while a
// path is whatever bytes its folders' names hold: under `key` the path as text
// (with U+FFFD for bytes that are no UTF-8, as a person reads it and as older
// versions wrote it), and, only when that text is not the path, the path's
// bytes in Base64 under `key` + "Bytes".
void setPathMember(Json& object, const std::string& key, const std::string& path);
// The path that setPathMember stored, or the plain text path of an older
// object; none when `key` holds no text.
std::optional<std::string> pathMember(const Json& object, const std::string& key);

// Reads a JSON document (any value at the top level).
Expected<Json> parseJson(std::string_view text);
// Reads a JSON document whose top level is an object; anything else is nullopt.
std::optional<Json> parseJsonObject(std::string_view text);

} // namespace harbex
