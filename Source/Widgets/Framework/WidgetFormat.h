#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace harbex {

// The number formats of the widget cards.
namespace WidgetFormat {

// What a format shows for a value that is not a number or is infinite.
inline constexpr const char* placeholder = "–";

// The nearest whole number, halves away from zero; none for NaN, infinities
// and values outside the 64-bit range (converting those is undefined in C++).
// Every format rounds through this one helper.
std::optional<std::int64_t> roundedHalfAwayFromZero(double value);

// 0.423 → "42%"; clamped to 0…1 first.
std::string percent(double fraction);
// Decimal units in the current locale: 1500 → "1.50 KB", 999 999 → "1,000 KB".
std::string diskBytes(std::uint64_t bytes);
// Whole minutes, hours and minutes, or days and hours: "45m", "2h 5m", "1d 0h".
std::string duration(double seconds);

} // namespace WidgetFormat

} // namespace harbex
