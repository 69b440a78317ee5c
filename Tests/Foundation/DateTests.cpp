/*
 * Checks writing and strict reading of ISO 8601 date-times, and the shift between the 1970 and
 * 2001 epochs. Many cases spell the one instant december17 in different ways and must arrive at
 * the same number of seconds.
 */
#include "Foundation/Date.h"

#include <gtest/gtest.h>
#include <string>

using namespace harbex;

namespace {

constexpr double december17 = 1797489070; // 2026-12-17T06:31:10Z

} // namespace

TEST(Date, ISO8601WritesUTCWithAndWithoutMilliseconds) {
    EXPECT_EQ(formatISO8601(Date(december17)), "2026-12-17T06:31:10Z");
    EXPECT_EQ(formatISO8601(Date(december17 + 0.25), true), "2026-12-17T06:31:10.250Z");
    EXPECT_EQ(formatISO8601(Date(december17 + 0.9996), true), "2026-12-17T06:31:11.000Z") << "rounding carries";
    // Before 1970 the fraction still counts upwards from the whole second below: -0.5 is -1 plus
    // 0.5.
    EXPECT_EQ(formatISO8601(Date(-0.5), true), "1969-12-31T23:59:59.500Z");
}

TEST(Date, ISO8601ReadsZonesAndFractions) {
    // An offset is taken off the written time: 08:31 at +02:00 and 01:01 at -05:30 are both
    // 06:31Z.
    const struct {
        const char* text;
        double seconds;
    } cases[] = {
        {"2026-12-17T06:31:10Z", december17},
        {"2026-12-17t06:31:10z", december17},
        {"2026-12-17T08:31:10+02:00", december17},
        {"2026-12-17T08:31:10+0200", december17},
        {"2026-12-17T01:01:10-05:30", december17},
        {"2026-12-17T06:31:10.250Z", december17 + 0.25},
        {"2026-12-17T06:31:10.5+00:00", december17 + 0.5},
        {"2024-02-29T00:00:00Z", 1709164800},
        {"1970-01-01T00:00:00Z", 0},
        {"1970-01-01T00:00:00.123Z", 0.123},
    };
    for (const auto& c : cases) {
        const auto date = parseISO8601(c.text);
        ASSERT_TRUE(date) << c.text;
        // Compared without tolerance, so .123 has to become the very double that the literal 0.123
        // is.
        EXPECT_EQ(date->secondsSince1970, c.seconds) << c.text;
    }
}

TEST(Date, ISO8601RoundTripsMilliseconds) {
    for (const double fraction : {0.0, 0.001, 0.123, 0.5, 0.999}) {
        const Date date(december17 + fraction);
        const auto withFraction = parseISO8601(formatISO8601(date, true));
        ASSERT_TRUE(withFraction);
        // Doubles of this size lie about 2.4e-7 apart, so the fraction can be off by a few such
        // steps.
        EXPECT_NEAR(withFraction->secondsSince1970, date.secondsSince1970, 1e-6) << fraction;
        EXPECT_EQ(formatISO8601(*withFraction, true), formatISO8601(date, true));
        EXPECT_EQ(parseISO8601(formatISO8601(date)), Date(december17)) << "whole seconds drop the fraction";
    }
}

TEST(Date, ISO8601RejectsWhatIsNotAnInternetDateTime) {
    // Nothing is trimmed or filled in: a missing zone, missing seconds or a stray space is enough
    // to refuse the text.
    for (const char* text :
         {"", "garbage", "2026-02-30T00:00:00Z", "2025-02-29T00:00:00Z", "2026-13-01T00:00:00Z", "2026-12-17T24:00:00Z",
          "2026-12-17T06:60:00Z", "2026-12-17T06:31:10", "2026-12-17 06:31:10Z", "2026-12-17", "2026-12-17T06:31Z",
          "2026-12-17T06:31:10.Z", "2026-12-17T06:31:10+2", "2026-12-17T06:31:10+24:00", "2026-12-17T06:31:10Z ",
          " 2026-12-17T06:31:10Z", "26-12-17T06:31:10Z", "2026-12-17T06:31:10ZZ"}) {
        EXPECT_FALSE(parseISO8601(text)) << '"' << text << '"';
    }
}

TEST(Date, ReferenceDateIsTheStartOf2001) {
    EXPECT_EQ(formatISO8601(Date::fromReferenceDate(0)), "2001-01-01T00:00:00Z");
    // 978307200 seconds lie between the epochs, and 978307200 + 819181870 is december17.
    const Date date = Date::fromReferenceDate(819181870);
    EXPECT_EQ(formatISO8601(date), "2026-12-17T06:31:10Z");
    EXPECT_DOUBLE_EQ(date.secondsSinceReferenceDate(), 819181870);
    EXPECT_DOUBLE_EQ(Date(0).secondsSinceReferenceDate(), -978307200);
}
