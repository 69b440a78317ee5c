#pragma once

#include "Foundation/Date.h"
#include "Foundation/Json.h"

#include <optional>
#include <string>
#include <vector>

namespace harbex::weather {

// A place: a city the geocoding service found, or this machine's own position.
struct WeatherLocation {
    std::string name;
    double latitude = 0;
    double longitude = 0;
    bool operator==(const WeatherLocation&) const = default;
};

// One day of the forecast; `date` is midnight at the start of the day on this machine's clock.
struct DailyForecast {
    Date date;
    int code = 0;
    double high = 0;
    double low = 0;
    std::optional<int> precipitationChance;
    Date id() const { return date; }
    bool operator==(const DailyForecast&) const = default;
};

// One hour of the forecast, from the start of the hour.
struct HourlyForecast {
    Date date;
    double temperature = 0;
    int code = 0;
    bool isDay = false;
    std::optional<int> precipitationChance;
    Date id() const { return date; }
    bool operator==(const HourlyForecast&) const = default;
};

// One complete reading. Temperatures are Celsius or Fahrenheit, as requested;
// a snapshot is never converted: a unit change fetches a new one.
struct WeatherSnapshot {
    WeatherLocation location;
    double temperature = 0;
    int code = 0;
    bool isDay = false;
    std::vector<DailyForecast> daily;
    Date fetchedAt;
    std::optional<double> feelsLike;
    std::optional<int> humidity;
    std::optional<double> windSpeed;
    std::optional<std::string> windUnit;
    std::optional<std::vector<HourlyForecast>> hourly;
    std::optional<int> utcOffset;

    // The hour in progress and those after it, at most `count`.
    std::vector<HourlyForecast> upcomingHours(Date from, int count) const;

    bool operator==(const WeatherSnapshot&) const = default;
};

// Why no reading could be made.
struct WeatherIssue {
    enum class Kind { cityNotFound, locationPermission, locationUnavailable, offline, providerUnavailable };
    Kind kind = Kind::providerUnavailable;
    std::string place; // cityNotFound only: the trimmed place text

    static WeatherIssue cityNotFound(std::string place) { return {Kind::cityNotFound, std::move(place)}; }
    static WeatherIssue locationPermission() { return {Kind::locationPermission, {}}; }
    static WeatherIssue locationUnavailable() { return {Kind::locationUnavailable, {}}; }
    static WeatherIssue offline() { return {Kind::offline, {}}; }
    static WeatherIssue providerUnavailable() { return {Kind::providerUnavailable, {}}; }

    // The sentence shown to the user.
    std::string message() const;

    bool operator==(const WeatherIssue& other) const {
        return kind == other.kind && (kind != Kind::cityNotFound || place == other.place);
    }
};

// WMO weather codes as symbol names and titles.
namespace WeatherCode {
std::string symbol(int code, bool isDay);
std::string description(int code);
} // namespace WeatherCode

// A temperature as whole degrees, halves away from zero: 21.5 → "22°", -0.4 → "0°",
// -2.5 → "-3°". A value that is not finite or too large for a whole number gives "—".
std::string degrees(double value);

// The record kept under "weatherCache": the last good snapshot with its query.
struct WeatherCache {
    std::string query;
    WeatherSnapshot snapshot;
    bool operator==(const WeatherCache&) const = default;
};

// The stored JSON form: field names as keys, absent optionals left out, dates
// as seconds since 2001-01-01 UTC.
Json toJson(const WeatherSnapshot& snapshot);
std::optional<WeatherSnapshot> snapshotFromJson(const Json& json);
std::string encodeCache(const WeatherCache& cache);
std::optional<WeatherCache> decodeCache(std::string_view bytes);

} // namespace harbex::weather
