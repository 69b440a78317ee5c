#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace harbex {

// An instant: seconds since 1970-01-01 00:00:00 UTC, as a double.
// The 2001 reference date is what some stored formats use for their dates.
struct Date {
    double secondsSince1970 = 0;

    static constexpr double referenceDateOffset = 978307200.0; // 2001-01-01 UTC in 1970 seconds

    constexpr Date() = default;
    constexpr explicit Date(double seconds) : secondsSince1970(seconds) {}

    static constexpr Date fromReferenceDate(double secondsSince2001) {
        return Date(secondsSince2001 + referenceDateOffset);
    }
    constexpr double secondsSinceReferenceDate() const { return secondsSince1970 - referenceDateOffset; }

    // The real wall clock. Models never call this: they ask MainQueue::now().
    static Date systemNow();

    constexpr Date adding(double seconds) const { return Date(secondsSince1970 + seconds); }
    constexpr double secondsSince(Date other) const { return secondsSince1970 - other.secondsSince1970; }

    constexpr auto operator<=>(const Date&) const = default;
    constexpr bool operator==(const Date&) const = default;
};

constexpr Date operator+(Date date, double seconds) { return date.adding(seconds); }
constexpr Date operator-(Date date, double seconds) { return date.adding(-seconds); }
constexpr double operator-(Date a, Date b) { return a.secondsSince(b); }

// ISO 8601 internet date-time in UTC: "2026-12-17T06:31:10Z", or with
// milliseconds "2026-12-17T06:31:10.250Z" when `fractionalSeconds` is set.
std::string formatISO8601(Date date, bool fractionalSeconds = false);

// Reads an ISO 8601 internet date-time with or without fractional seconds and
// with "Z" or a numeric offset ("+02:00", "+0200"). Anything else is nullopt.
std::optional<Date> parseISO8601(std::string_view text);

} // namespace harbex
