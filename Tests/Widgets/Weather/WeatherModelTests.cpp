/*
 * Checks the parts of the weather model that need no server or queue: temperature texts, the table
 * of weather codes, issue messages, the choice of upcoming hours and the cached record. Times are
 * passed in as fixed dates, so the results do not depend on when the tests run. The cache test
 * encodes one full record and then removes or spoils parts of its JSON to find out which fields
 * decoding can do without.
 */
#include "Widgets/Weather/WeatherModel.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace harbex;
using namespace harbex::weather;

// -2.5 becomes -3 and -0.5 becomes -1, but -0.4 rounds to zero and must not keep its minus sign.
// 1e15 is still written in full, whereas 1e300 gets the same dash as NaN and the infinities.
TEST(WeatherDegrees, RoundsHalvesAwayFromZeroAndGuardsValuesThatAreNoNumber) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {21.5, "22\u00b0"},
        {-0.4, "0\u00b0"},
        {-2.5, "-3\u00b0"},
        {-0.5, "-1\u00b0"},
        {0.49, "0\u00b0"},
        {1e15, "1000000000000000\u00b0"},
        {std::numeric_limits<double>::quiet_NaN(), "\u2014"},
        {std::numeric_limits<double>::infinity(), "\u2014"},
        {-std::numeric_limits<double>::infinity(), "\u2014"},
        {1e300, "\u2014"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(degrees(c.value), c.text) << c.value;
}

// Code 0 has a symbol for day and another for night. 66 and 67 share a title and differ only in
// the symbol. Codes outside the table, whether negative, too large or in a gap such as 4, fall
// back to a plain cloud and a dash.
TEST(WeatherCodeTable, GivesSymbolsAndTitles) {
    const struct {
        int code;
        bool isDay;
        const char* symbol;
        const char* title;
    } cases[] = {
        {0, true, "sun.max.fill", "Clear"},
        {0, false, "moon.stars.fill", "Clear"},
        {2, false, "cloud.moon.fill", "Partly Cloudy"},
        {3, false, "cloud.fill", "Cloudy"},
        {66, true, "cloud.rain.fill", "Freezing Rain"},
        {67, true, "cloud.heavyrain.fill", "Freezing Rain"},
        {82, true, "cloud.heavyrain.fill", "Showers"},
        {99, false, "cloud.bolt.rain.fill", "Thunderstorms"},
        {4, true, "cloud.fill", "\u2014"},
        {100, false, "cloud.fill", "\u2014"},
        {-1, true, "cloud.fill", "\u2014"},
        {-1, false, "cloud.fill", "\u2014"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WeatherCode::symbol(c.code, c.isDay), c.symbol) << c.code;
        EXPECT_EQ(WeatherCode::description(c.code), c.title) << c.code;
    }
}

// The message keeps the text after the comma. Two issues of the same kind are equal only if their
// place is equal too, hence A differs from B.
TEST(WeatherIssueText, NamesTheWholePlaceAndComparesByCaseAndText) {
    EXPECT_EQ(WeatherIssue::cityNotFound("Springfield, IL").message(),
              "No place called \u201cSpringfield, IL\u201d was found. Check the city in the widget\u2019s settings.");
    EXPECT_NE(WeatherIssue::cityNotFound("A"), WeatherIssue::cityNotFound("B"));
    EXPECT_EQ(WeatherIssue::offline(), WeatherIssue::offline());
    EXPECT_NE(WeatherIssue::offline(), WeatherIssue::providerUnavailable());
}

// Temperatures 1 to 4 serve as labels for the hours. The first began 3600 seconds ago and is over;
// the second began 3599 seconds ago, has one second left and counts as the first of the limit. So
// a limit of 2 gives labels 2 and 3, and a limit of 10 gives the three that remain.
TEST(WeatherSnapshotHours, KeepsTheHourInProgressAndCountsFromIt) {
    WeatherSnapshot snapshot;
    // A snapshot that has no hourly list gives an empty result.
    EXPECT_TRUE(snapshot.upcomingHours(Date(10000), 5).empty());
    const Date now(100000);
    snapshot.hourly = std::vector<HourlyForecast>{{now - 3600, 1, 0, true, {}},
                                                  {now - 3599, 2, 0, true, {}},
                                                  {now + 1, 3, 0, true, {}},
                                                  {now + 3601, 4, 0, true, {}}};
    const auto hours = snapshot.upcomingHours(now, 2);
    ASSERT_EQ(hours.size(), 2u);
    EXPECT_EQ(hours[0].temperature, 2);
    EXPECT_EQ(hours[1].temperature, 3);
    EXPECT_TRUE(snapshot.upcomingHours(now, 0).empty());
    EXPECT_EQ(snapshot.upcomingHours(now, 10).size(), 3u);
}

TEST(WeatherCacheRecord, RoundTripsAndReadsRecordsWithoutOptionalFields) {
    WeatherSnapshot snapshot;
    snapshot.location = {"Oslo", 59.91, 10.75};
    snapshot.temperature = -2.5;
    snapshot.code = 3;
    snapshot.isDay = true;
    snapshot.daily = {{Date(1797811200), 3, -1, -7, 10}, {Date(1797897600), 71, -3.5, -9.25, std::nullopt}};
    snapshot.fetchedAt = Date(1797811200.25);
    snapshot.feelsLike = -6.1;
    snapshot.humidity = 81;
    snapshot.windSpeed = 12.4;
    snapshot.windUnit = "km/h";
    snapshot.hourly = std::vector<HourlyForecast>{{Date(1797811200), -2.5, 3, true, 5}};
    snapshot.utcOffset = 3600;
    const WeatherCache cache{"Oslo|true", snapshot};
    const std::string text = encodeCache(cache);
    EXPECT_EQ(decodeCache(text), cache);
    // Dates count from 2001.
    EXPECT_NE(text.find("\"fetchedAt\":819504000.25"), std::string::npos) << text;
    // Absent optionals are left out.
    EXPECT_EQ(text.find("precipitationChance\":null"), std::string::npos);

    // Takes all six optional keys out of a valid record at once; the rest must still decode, with
    // those fields empty.
    Json bare = Json::parse(text);
    for (const char* key : {"hourly", "utcOffset", "feelsLike", "humidity", "windSpeed", "windUnit"})
        bare["snapshot"].erase(key);
    const auto decoded = decodeCache(compactText(bare));
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->snapshot.hourly);
    EXPECT_FALSE(decoded->snapshot.utcOffset);
    EXPECT_FALSE(decoded->snapshot.windUnit);

    // These two keys are required: without either one there is no record at all, not a partly
    // filled one.
    for (const char* key : {"query", "snapshot"}) {
        Json broken = Json::parse(text);
        broken.erase(key);
        EXPECT_FALSE(decodeCache(compactText(broken))) << key;
    }
    Json wrongKind = Json::parse(text);
    // A number written as text is not converted; the wrong kind of value makes the whole record
    // unreadable.
    wrongKind["snapshot"]["code"] = "3";
    EXPECT_FALSE(decodeCache(compactText(wrongKind)));
    EXPECT_FALSE(decodeCache("not json"));
}
