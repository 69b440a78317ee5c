#pragma once

#include "Foundation/Calendar.h"
#include "Foundation/Expected.h"
#include "Foundation/Http/HttpClient.h"
#include "Widgets/Weather/WeatherModel.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace harbex::weather {

// Where the forecast and geocoding services live (scheme and host, no path).
struct WeatherEndpoints {
    std::string forecastBase = "https://api.open-meteo.com";
    std::string geocodingBase = "https://geocoding-api.open-meteo.com";
};

// The two requests of the weather: a place text to coordinates, coordinates to
// a snapshot. They keep no state besides the transport; every failure arrives
// as one WeatherIssue.
class WeatherRequests {
public:
    using ForecastResult = Expected<WeatherSnapshot, WeatherIssue>;
    using GeocodeResult = Expected<std::optional<WeatherLocation>, WeatherIssue>;

    // The whole exchange may take this long before it counts as a time-out.
    static constexpr double timeoutSeconds = 40;

    explicit WeatherRequests(WeatherEndpoints endpoints = {}, HttpClient* http = nullptr);

    // Completions run on the main queue.
    void fetchForecast(const WeatherLocation& location, bool celsius, std::function<void(ForecastResult)> completion);
    void geocode(const std::string& place, std::function<void(GeocodeResult)> completion);

    static std::string forecastURL(const WeatherEndpoints& endpoints, const WeatherLocation& location, bool celsius);
    static std::string geocodingURL(const WeatherEndpoints& endpoints, std::string_view place);
    // The first non-empty comma-separated piece, untrimmed; the whole text when none.
    static std::string geocodingName(std::string_view place);
    // A coordinate as the shortest text that reads back, with ".0" on whole numbers.
    static std::string coordinateText(double value);

    // Reading the answers; `fetchedAt` stamps the snapshot, `localZone` places the days.
    static std::optional<WeatherSnapshot> decodeForecast(std::string_view body, const WeatherLocation& location,
                                                         bool celsius, Date fetchedAt,
                                                         const TimeZone* localZone = nullptr);
    // nullopt when the answer does not decode; an empty inner value when no place matched.
    static std::optional<std::optional<WeatherLocation>> decodeGeocoding(std::string_view body);

    // A transport failure: a name that does not resolve means no network; the rest
    // (time-outs, refused connections, bad addresses) means the service is unavailable.
    static WeatherIssue issue(const HttpError& error);

private:
    // The body of a 2xx answer, or the issue.
    void data(const std::string& url, std::function<void(Expected<std::string, WeatherIssue>)> completion);

    WeatherEndpoints endpoints;
    HttpClient* http;
};

} // namespace harbex::weather
