#pragma once

#include "Dock/Core/DockSettings.h"
#include "Foundation/Geometry.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// A manual offset of the dock per position source, stored together under
// "positionOffsets" as compact JSON: {"bottom":[0,-12],"free":[40,0]}. Whole
// points in −2000…2000; a zero offset has no entry; no entries is the empty text.
namespace PositionOffsets {

inline constexpr double limit = 2000; // points

// Unreadable text (the empty text included) gives no entries.
std::map<std::string, std::vector<double>> all(std::string_view json);
// (0, 0) without an entry of exactly two numbers.
Size offset(std::string_view source, std::string_view json);
// The offset of the current position source.
Size current();
// The JSON text with `offset` set for `source` (rounded, clamped, removed when zero).
std::string json(Size offset, std::string_view source, std::string_view currentJson);

} // namespace PositionOffsets

} // namespace harbex
