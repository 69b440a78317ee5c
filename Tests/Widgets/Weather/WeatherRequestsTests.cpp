/*
 * Sends real requests to a loopback server and checks both ends: what the server was asked for and
 * what its answer turns into. The fixture sets an answer, starts a request and runs the main queue
 * until the callback has fired, so a test can treat the exchange as a plain call. A forecast ends
 * in a snapshot or a WeatherIssue, while a place search can also succeed without finding a place.
 * The tests of URL texts need neither server nor clock.
 */
#include "Foundation/Calendar.h"
#include "Foundation/MainQueue.h"
#include "Widgets/Weather/LoopbackServer.h"
#include "Widgets/Weather/WeatherFixtures.h"
#include "Widgets/Weather/WeatherRequests.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::weather;
using harbex::testing::LoopbackServer;

namespace {

class WeatherRequestsTest : public ::testing::Test {
protected:
    // Both services share one server; their requests are told apart by path.
    WeatherEndpoints endpoints() const { return {server.url(), server.url()}; }

    // The answer has to be in place before the request starts. It replaces an earlier one for the
    // same path, which lets a test call this repeatedly.
    WeatherRequests::ForecastResult forecast(const std::string& body, int status = 200, bool celsius = true) {
        server.answer("/v1/forecast", status, body);
        return forecastFrom(endpoints(), celsius);
    }
    // Turns the callback into a return value. The callback writes into this stack frame, so the
    // function waits for it before returning.
    WeatherRequests::ForecastResult forecastFrom(const WeatherEndpoints& where, bool celsius = true) {
        WeatherRequests requests(where);
        // Empty means that no callback has come yet, which differs from a callback that brought an
        // issue.
        std::optional<WeatherRequests::ForecastResult> result;
        requests.fetchForecast(oslo, celsius, [&](WeatherRequests::ForecastResult r) { result.emplace(std::move(r)); });
        EXPECT_TRUE(clock.runUntil([&] { return result.has_value(); }));
        // If the wait fails, the test has already been marked as failed. The stand-by issue gives
        // the caller something valid to look at instead of an empty optional.
        return result.value_or(WeatherRequests::ForecastResult(WeatherIssue::cityNotFound("no answer")));
    }
    // Works like forecastFrom, but sets no answer itself: the test must first give the server one
    // for /v1/search.
    WeatherRequests::GeocodeResult geocode(const std::string& place) {
        WeatherRequests requests(endpoints());
        std::optional<WeatherRequests::GeocodeResult> result;
        requests.geocode(place, [&](WeatherRequests::GeocodeResult r) { result.emplace(std::move(r)); });
        EXPECT_TRUE(clock.runUntil([&] { return result.has_value(); }));
        return result.value_or(WeatherRequests::GeocodeResult(WeatherIssue::cityNotFound("no answer")));
    }

    ManualClock clock;
    LoopbackServer server;
    WeatherLocation oslo{"Oslo", 59.91, 10.75};
};

// An hour "yyyy-MM-ddTHH:mm" of a place `offset` seconds east of UTC.
Date hourAt(int year, int month, int day, int hour, int offset) {
    // Reads the clock time as if it were UTC and then takes the offset off: 10:00 with an offset
    // of 7200 is 08:00 UTC.
    return *Calendar(TimeZone::utc()).date({year, month, day, hour, 0, 0}) - offset;
}
// Days are expected at midnight in this machine's own zone, unlike the hours, which are exact
// instants worked out from the place's offset.
Date localMidnight(int year, int month, int day) { return *Calendar(TimeZone::current()).date({year, month, day}); }

} // namespace

TEST_F(WeatherRequestsTest, ReadsAWholeAnswerWithItsQuery) {
    const auto result = forecast(harbex::testing::forecastAnswer().dump());
    ASSERT_TRUE(result);
    const WeatherSnapshot& snapshot = *result;
    // The answer contains no place name, so the location must come from the request.
    EXPECT_EQ(snapshot.location, oslo);
    EXPECT_EQ(snapshot.temperature, -2.5);
    EXPECT_EQ(snapshot.code, 3);
    EXPECT_TRUE(snapshot.isDay);
    EXPECT_EQ(snapshot.fetchedAt, clock.now());
    EXPECT_EQ(snapshot.feelsLike, -6.1);
    EXPECT_EQ(snapshot.humidity, 81);
    EXPECT_EQ(snapshot.windSpeed, 12.4);
    EXPECT_EQ(snapshot.windUnit, "km/h");
    EXPECT_EQ(snapshot.utcOffset, 7200);
    ASSERT_EQ(snapshot.daily.size(), 2u);
    EXPECT_EQ(snapshot.daily[0], (DailyForecast{localMidnight(2026, 12, 21), 3, -1.0, -7.0, 10}));
    EXPECT_EQ(snapshot.daily[1], (DailyForecast{localMidnight(2026, 12, 22), 71, -3.5, -9.25, std::nullopt}));
    // The hour without a temperature is dropped; a null "is_day" is night.
    ASSERT_TRUE(snapshot.hourly);
    ASSERT_EQ(snapshot.hourly->size(), 2u);
    EXPECT_EQ((*snapshot.hourly)[0], (HourlyForecast{hourAt(2026, 12, 21, 10, 7200), -2.5, 3, true, 5}));
    EXPECT_EQ((*snapshot.hourly)[1], (HourlyForecast{hourAt(2026, 12, 21, 12, 7200), -1.0, 71, false, std::nullopt}));

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/v1/forecast");
    EXPECT_EQ(seen[0].param("latitude"), "59.91");
    EXPECT_EQ(seen[0].param("longitude"), "10.75");
    // The whole list is compared as one text, so a change in the order of the fields fails here as
    // well.
    EXPECT_EQ(seen[0].param("current"),
              "temperature_2m,weather_code,is_day,apparent_temperature,relative_humidity_2m,wind_speed_10m");
    EXPECT_EQ(seen[0].param("forecast_days"), "10");
    EXPECT_EQ(seen[0].param("forecast_hours"), "30");
    EXPECT_EQ(seen[0].param("wind_speed_unit"), "kmh");
    EXPECT_EQ(seen[0].param("temperature_unit"), "celsius");
    // The times in the answer are local to the place, which is why its offset is needed to turn
    // the hours into instants.
    EXPECT_EQ(seen[0].param("timezone"), "auto");
}

// The body is the same as for metric units and names no unit, so the reading's unit can only
// follow from the flag passed in. The metric pair differs in spelling: kmh in the request, km/h in
// the reading.
TEST_F(WeatherRequestsTest, ImperialUnitsAskForFahrenheitAndMph) {
    const auto result = forecast(harbex::testing::forecastAnswer().dump(), 200, false);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->windUnit, "mph");
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].param("wind_speed_unit"), "mph");
    EXPECT_EQ(seen[0].param("temperature_unit"), "fahrenheit");
}

TEST(WeatherRequestURLs, WriteCoordinatesShortestWithAPointOnWholeNumbers) {
    EXPECT_EQ(WeatherRequests::coordinateText(52.52), "52.52");
    EXPECT_EQ(WeatherRequests::coordinateText(40), "40.0");
    EXPECT_EQ(WeatherRequests::coordinateText(-0.1275), "-0.1275");
    const std::string url =
        WeatherRequests::forecastURL({"https://f.example", "https://g.example"}, {"x", 40, -3}, true);
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(url.rfind("https://f.example/v1/forecast?latitude=40.0&longitude=-3.0&current=", 0), 0u) << url;
}

// The ampersand, the equals sign and the hash are escaped and stay part of the name, leaving the
// count of 1 at the end as the only one. The accented letter becomes its two UTF-8 bytes, C3 and
// A3.
TEST(WeatherRequestURLs, EncodeThePlaceTextSoItCannotAddQueryItems) {
    const std::string url =
        WeatherRequests::geocodingURL({"https://f.example", "https://g.example"}, "S\u00e3o Paulo&count=50#x");
    EXPECT_EQ(url, "https://g.example/v1/search?name=S%C3%A3o%20Paulo%26count%3D50%23x&count=1");
}

// Each answer is changed from the recorded one in one way.
TEST_F(WeatherRequestsTest, DecodingTable) {
    // change edits a copy of the recorded answer and check looks at the outcome. A failed ASSERT
    // inside check leaves only that function, so the rows after it still run.
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        std::function<void(const WeatherRequests::ForecastResult&)> check;
    };
    // Missing optional parts cost only themselves. A value that is required in the current or
    // daily block fails the whole answer when it is null or of the wrong kind, whereas an hour
    // without a temperature is merely left out.
    const Case cases[] = {
        {"no hourly block", [](Json& a) { a.erase("hourly"); },
         [](const auto& r) {
             ASSERT_TRUE(r);
             EXPECT_FALSE(r->hourly.has_value());
         }},
        {"every hourly temperature null",
         [](Json& a) {
             a["hourly"]["temperature_2m"] = Json::array({nullptr, nullptr, nullptr});
         },
         [](const auto& r) {
             ASSERT_TRUE(r);
             // An hourly block whose hours have all been dropped gives an empty list, which is not
             // the same as having no block.
             ASSERT_TRUE(r->hourly.has_value());
             EXPECT_TRUE(r->hourly->empty());
         }},
        {"no offset", [](Json& a) { a.erase("utc_offset_seconds"); },
         [](const auto& r) {
             ASSERT_TRUE(r);
             // Without an offset the times count as UTC, so 10:00 stays 10:00 UTC.
             EXPECT_EQ(r->utcOffset, 0);
             ASSERT_FALSE(r->hourly->empty());
             EXPECT_EQ(r->hourly->front().date, hourAt(2026, 12, 21, 10, 0));
         }},
        {"a day in month 13 and one on day 40",
         [](Json& a) {
             a["daily"]["time"] = Json::array({"2026-13-01", "2026-12-22", "2026-12-40"});
             a["daily"]["weather_code"] = Json::array({1, 2, 3});
             a["daily"]["temperature_2m_max"] = Json::array({1, 2, 3});
             a["daily"]["temperature_2m_min"] = Json::array({0, 0, 0});
         },
         [](const auto& r) {
             ASSERT_TRUE(r);
             // Impossible dates are dropped one by one. The middle day must keep the values at its
             // own index, code 2, rather than move up to those of the first.
             ASSERT_EQ(r->daily.size(), 1u);
             EXPECT_EQ(r->daily[0].code, 2);
             EXPECT_EQ(r->daily[0].date, localMidnight(2026, 12, 22));
         }},
        {"lists shorter than time",
         [](Json& a) {
             a["daily"]["temperature_2m_min"] = Json::array({-7.0});
             a["daily"]["precipitation_probability_max"] = Json::array();
             a["hourly"]["weather_code"] = Json::array({3});
             a["hourly"]["is_day"] = Json::array();
         },
         [](const auto& r) {
             ASSERT_TRUE(r);
             // The second day has no low and is dropped, while a missing chance only stays empty.
             // Of the hours, the second lacks a temperature and the third a code; the first
             // remains and counts as night because the daylight list is empty.
             ASSERT_EQ(r->daily.size(), 1u);
             EXPECT_FALSE(r->daily[0].precipitationChance);
             ASSERT_EQ(r->hourly->size(), 1u);
             EXPECT_FALSE(r->hourly->front().isDay);
         }},
        {"a huge weather code", [](Json& a) { a["current"]["weather_code"] = 1e300; },
         [](const auto& r) {
             // 1e300 fits no integer type, so it has to be refused before any conversion. The
             // hourly row does the same with 9.5e18, a little above the largest signed 64-bit
             // number.
             ASSERT_FALSE(r);
             EXPECT_EQ(r.error(), WeatherIssue::providerUnavailable());
         }},
        {"a huge hourly code", [](Json& a) { a["hourly"]["weather_code"][0] = 9.5e18; },
         [](const auto& r) { ASSERT_FALSE(r); }},
        {"no current block", [](Json& a) { a.erase("current"); },
         [](const auto& r) {
             ASSERT_FALSE(r);
             EXPECT_EQ(r.error(), WeatherIssue::providerUnavailable());
         }},
        {"a null inside a daily list", [](Json& a) { a["daily"]["weather_code"][0] = nullptr; },
         [](const auto& r) { ASSERT_FALSE(r); }},
        {"text where a number belongs", [](Json& a) { a["current"]["temperature_2m"] = "-2.5"; },
         [](const auto& r) { ASSERT_FALSE(r); }},
        {"no optional current values",
         [](Json& a) {
             a["current"].erase("apparent_temperature");
             a["current"].erase("relative_humidity_2m");
             a["current"].erase("wind_speed_10m");
         },
         [](const auto& r) {
             ASSERT_TRUE(r);
             EXPECT_FALSE(r->feelsLike);
             EXPECT_FALSE(r->humidity);
             EXPECT_FALSE(r->windSpeed);
             // The unit follows the request and is set even when no speed came.
             EXPECT_EQ(r->windUnit, "km/h");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each row, so that one row's change does not carry over into the next.
        Json answer = harbex::testing::forecastAnswer();
        c.change(answer);
        c.check(forecast(answer.dump()));
    }
}

// The body in the loop is the valid one, so the status alone causes the refusal, and a redirect
// counts as a failure too. The HTML answer is the reverse: a good status with a body that cannot
// be read.
TEST_F(WeatherRequestsTest, StatusesOutsideSuccessAndUndecodableBodiesMeanTheServiceIsUnavailable) {
    for (int status : {404, 500, 301}) {
        const auto result = forecast(harbex::testing::forecastAnswer().dump(), status);
        ASSERT_FALSE(result) << status;
        EXPECT_EQ(result.error(), WeatherIssue::providerUnavailable()) << status;
    }
    const auto garbage = forecast("<html>busy</html>");
    ASSERT_FALSE(garbage);
    EXPECT_EQ(garbage.error(), WeatherIssue::providerUnavailable());
}

// Names under .invalid are reserved and do not resolve, which is taken as having no network. A
// refused connection did reach a machine, so there the service is to blame.
TEST_F(WeatherRequestsTest, AnUnknownHostIsOfflineAndARefusedConnectionIsUnavailable) {
    const auto unresolved = forecastFrom({"http://harbex-weather.invalid", "http://harbex-weather.invalid"});
    ASSERT_FALSE(unresolved);
    EXPECT_EQ(unresolved.error(), WeatherIssue::offline());

    std::string closed;
    {
        LoopbackServer gone; // its port is free again once it stops
        // The address is copied out while the server still runs, because it is needed after the
        // block has ended.
        closed = gone.url();
    }
    const auto refused = forecastFrom({closed, closed});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), WeatherIssue::providerUnavailable());
}

// The first piece that is not empty is sent, untrimmed: a leading comma is passed over and the
// blank after it stays. A lone comma has no such piece and is sent whole. The last row sends lower
// case and still gets the service's spelling back.
TEST_F(WeatherRequestsTest, GeocodingSendsTheFirstPieceBeforeACommaAndGivesTheServicesName) {
    server.answer("/v1/search", 200, harbex::testing::geocodingAnswer("Paris").dump());
    const struct {
        const char* place;
        const char* sent;
    } cases[] = {{"Paris, France", "Paris"}, {", Paris", " Paris"}, {",", ","}, {"paris", "paris"}};
    for (const auto& c : cases) {
        const auto result = geocode(c.place);
        ASSERT_TRUE(result) << c.place;
        ASSERT_TRUE(result->has_value());
        // The first star opens the successful result, the second the place inside it.
        EXPECT_EQ(**result, (WeatherLocation{"Paris", 59.91, 10.75}));
        const auto seen = server.requests();
        // The server keeps requests from earlier rows, so the latest one is at the back.
        EXPECT_EQ(seen.back().param("name"), c.sent) << c.place;
        EXPECT_EQ(seen.back().param("count"), "1");
    }
}

// Finding nothing is a success that holds no place, whether the list is empty or absent.
TEST_F(WeatherRequestsTest, GeocodingWithoutResultsGivesNothing) {
    for (const char* body : {"{}", R"({"results": []})", R"({"generationtime_ms": 0.5})"}) {
        server.answer("/v1/search", 200, body);
        const auto result = geocode("Atlantis");
        ASSERT_TRUE(result) << body;
        EXPECT_FALSE(result->has_value()) << body;
    }
    // A result without coordinates is an answer that cannot be used, not an unknown place, so it
    // ends in an issue.
    server.answer("/v1/search", 200, R"({"results": [{"name": "X"}]})");
    const auto broken = geocode("X");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), WeatherIssue::providerUnavailable());
}
