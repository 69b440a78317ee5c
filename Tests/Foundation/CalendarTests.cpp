/*
 * Checks time zone lookup and the calendar arithmetic built on it, giving instants as UTC text and
 * comparing the results as instants too. Dates come from at and most calendars from calendarIn,
 * which record a failure and go on with a fallback when a text or zone is refused. Many cases sit
 * on New York's clock changes of 2026, where a local day has 23 or 25 hours. Tests of the current
 * zone set TZ first; the others choose their zone explicitly.
 */
#include "Foundation/Calendar.h"
#include "Support/TemporaryFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace harbex;

namespace {

// A refused text fails the calling test without stopping it. The test goes on with a default Date,
// so a later mismatch may only be an echo of this failure.
Date at(const char* iso) {
    const auto date = parseISO8601(iso);
    EXPECT_TRUE(date) << iso;
    return date.value_or(Date());
}

// Goes on in UTC after recording the failure, since dereferencing an empty optional would be
// undefined.
Calendar calendarIn(const char* zone) {
    const auto timeZone = TimeZone::named(zone);
    EXPECT_TRUE(timeZone) << zone;
    return Calendar(timeZone.value_or(TimeZone::utc()));
}

} // namespace

TEST(TimeZone, NamedAcceptsZoneIdentifiersOnly) {
    for (const char* good : {"Europe/Paris", "America/New_York", "UTC", "GMT+02:00", "Asia/Kolkata"})
        EXPECT_TRUE(TimeZone::named(good)) << good;
    // Near misses count here: a trailing space, or an offset without its GMT prefix, is enough to
    // be refused.
    for (const char* bad : {"", "Not/AZone", "Europe/Paris ", "europe/nowhere", "+02:00", "Europe/Pärís"})
        EXPECT_FALSE(TimeZone::named(bad)) << bad;
}

TEST(TimeZone, SecondsFromGMTFollowsDaylightSavingTime) {
    const auto newYork = *TimeZone::named("America/New_York");
    // Offsets count seconds east of Greenwich, so New York is negative: -18000 in winter and
    // -14400 in summer.
    EXPECT_EQ(newYork.secondsFromGMT(at("2026-01-15T12:00:00Z")), -5 * 3600);
    EXPECT_EQ(newYork.secondsFromGMT(at("2026-07-15T12:00:00Z")), -4 * 3600);
    EXPECT_FALSE(newYork.isDaylightSavingTime(at("2026-01-15T12:00:00Z")));
    EXPECT_TRUE(newYork.isDaylightSavingTime(at("2026-07-15T12:00:00Z")));
    EXPECT_EQ(TimeZone::named("Asia/Kolkata")->secondsFromGMT(at("2026-07-15T12:00:00Z")), 5 * 3600 + 1800);
    EXPECT_EQ(TimeZone::utc().secondsFromGMT(at("2026-07-15T12:00:00Z")), 0);
    // The minus sign covers the minutes as well as the hours: 3:30 behind is -12600 seconds.
    EXPECT_EQ(TimeZone::fixed(-(3 * 3600 + 30 * 60)).secondsFromGMT(Date(0)), -(3 * 3600 + 30 * 60));
    EXPECT_EQ(TimeZone::fixed(0).secondsFromGMT(Date(0)), 0);
}

TEST(TimeZone, CurrentFollowsTheTZVariable) {
    // A leading colon or the full path of a zoneinfo file comes down to the plain identifier, and
    // a name no zone has gives UTC.
    const struct {
        const char* tz;
        const char* identifier;
    } cases[] = {
        {"Asia/Tokyo", "Asia/Tokyo"},
        {":Europe/Paris", "Europe/Paris"},
        {"/usr/share/zoneinfo/America/New_York", "America/New_York"},
        {"", "UTC"},
        {"No/Such_Zone", "UTC"},
    };
    for (const auto& c : cases) {
        harbex::testing::ScopedEnvironment tz("TZ", c.tz);
        // The expected zone changes between passes within one process, so a current() that kept
        // its first answer would fail.
        EXPECT_EQ(TimeZone::current().identifier(), c.identifier) << c.tz;
    }
    harbex::testing::ScopedEnvironment tz("TZ", "Asia/Tokyo");
    EXPECT_EQ(Calendar::current().timeZone().identifier(), "Asia/Tokyo");
}

TEST(Calendar, StartOfDayAndDayLengthOnDaylightSavingDays) {
    const Calendar calendar = calendarIn("America/New_York");
    // The length is the distance between two local midnights. 8 March starts at 05:00Z under EST
    // and 9 March at 04:00Z under EDT, 23 hours later; 1 November runs from 04:00Z to 05:00Z the
    // next day, 25 hours.
    const struct {
        const char* instant;
        const char* startOfDay;
        double hours;
    } cases[] = {
        {"2026-03-08T15:00:00Z", "2026-03-08T05:00:00Z", 23}, // clocks spring forward at 02:00
        {"2026-11-01T15:00:00Z", "2026-11-01T04:00:00Z", 25}, // and fall back at 02:00
        {"2026-07-04T03:59:59Z", "2026-07-03T04:00:00Z", 24}, // still the evening before in New York
    };
    for (const auto& c : cases) {
        EXPECT_EQ(calendar.startOfDay(at(c.instant)), at(c.startOfDay)) << c.instant;
        const DateInterval day = calendar.dateInterval(Calendar::Component::day, at(c.instant));
        EXPECT_EQ(day.start, at(c.startOfDay));
        EXPECT_DOUBLE_EQ(day.duration, c.hours * 3600) << c.instant;
        EXPECT_TRUE(day.contains(at(c.instant)));
    }
}

TEST(Calendar, AddingDaysKeepsWallClockTimeAcrossDaylightSavingTime) {
    const Calendar calendar = calendarIn("America/New_York");
    const Date saturdayNoon = at("2026-03-07T17:00:00Z"); // 12:00 EST
    // Noon moves from 17:00Z to 16:00Z overnight, so this calendar day lasts only 23 hours. Adding
    // 24 hours instead ends at 13:00 EDT.
    EXPECT_EQ(calendar.addingDays(1, saturdayNoon), at("2026-03-08T16:00:00Z")) << "12:00 EDT";
    EXPECT_EQ(calendar.adding(Calendar::Component::hour, 24, saturdayNoon), at("2026-03-08T17:00:00Z"))
        << "hours are elapsed time";
    EXPECT_EQ(calendar.adding(Calendar::Component::weekOfYear, 1, saturdayNoon), at("2026-03-14T16:00:00Z"));
    // Both noons come after the change at 02:00 on 1 November, so they are exactly 24 hours apart.
    EXPECT_EQ(calendar.addingDays(-1, at("2026-11-02T17:00:00Z")), at("2026-11-01T17:00:00Z"));
    EXPECT_EQ(calendar.adding(Calendar::Component::month, 1, at("2026-01-31T17:00:00Z")), at("2026-02-28T17:00:00Z"))
        << "months clamp to the last day";
    // 2025 has no 29 February, so a year step clamps as a month step does.
    EXPECT_EQ(calendar.adding(Calendar::Component::year, 1, at("2024-02-29T17:00:00Z")), at("2025-02-28T17:00:00Z"));
    EXPECT_DOUBLE_EQ(calendar.addingDays(1, saturdayNoon + 0.25).secondsSince1970,
                     at("2026-03-08T16:00:00Z").secondsSince1970 + 0.25)
        << "the fraction of a second survives";
}

TEST(Calendar, ComponentsAndWeekdaysCountFromSunday) {
    const Calendar calendar = calendarIn("Europe/Paris");
    const DateComponents parts = calendar.components(at("2026-12-17T06:31:10.5Z"));
    // Paris is one hour ahead of UTC in December, hence hour 7. With Sunday as 1, weekday 5 is a
    // Thursday.
    EXPECT_EQ(parts, (DateComponents{.year = 2026,
                                     .month = 12,
                                     .day = 17,
                                     .hour = 7,
                                     .minute = 31,
                                     .second = 10,
                                     .nanosecond = 500'000'000,
                                     .weekday = 5}));
    // Sunday to Saturday, so the index plus one is the expected weekday.
    const char* const week[] = {"2026-03-08", "2026-03-09", "2026-03-10", "2026-03-11",
                                "2026-03-12", "2026-03-13", "2026-03-14"};
    for (int weekday = 1; weekday <= 7; ++weekday) {
        // Noon UTC is 13:00 in Paris, far enough from midnight that the zone can't shift the
        // weekday.
        const std::string noon = std::string(week[weekday - 1]) + "T12:00:00Z";
        EXPECT_EQ(calendar.weekday(at(noon.c_str())), weekday) << noon;
    }
    // 23:30Z is already 00:30 the next day in Paris, which moves the day to 18 and, on 31
    // December, the month to 1.
    EXPECT_EQ(calendar.component(Calendar::Component::hour, at("2026-12-17T23:30:00Z")), 0);
    EXPECT_EQ(calendar.component(Calendar::Component::day, at("2026-12-17T23:30:00Z")), 18);
    EXPECT_EQ(calendar.component(Calendar::Component::month, at("2026-12-31T23:30:00Z")), 1);
}

TEST(Calendar, DateFromComponentsRollsOverAndResolvesSkippedTimesForward) {
    const Calendar calendar = calendarIn("America/New_York");
    EXPECT_EQ(calendar.date({.year = 2026, .month = 3, .day = 8, .hour = 12}), at("2026-03-08T16:00:00Z"));
    // February 2026 has 28 days, so day 30 becomes 2 March. The time fields left out mean
    // midnight, 05:00Z under EST.
    EXPECT_EQ(calendar.date({.year = 2026, .month = 2, .day = 30}), at("2026-03-02T05:00:00Z"));
    // Taking 02:30 with the offset from before the change, five hours, gives 07:30Z.
    EXPECT_EQ(calendar.date({.year = 2026, .month = 3, .day = 8, .hour = 2, .minute = 30}), at("2026-03-08T07:30:00Z"))
        << "02:30 does not exist that night; it is 03:30 EDT";
    // The first 01:30 is still EDT, four hours behind; the second would be 06:30Z.
    EXPECT_EQ(calendar.date({.year = 2026, .month = 11, .day = 1, .hour = 1, .minute = 30}), at("2026-11-01T05:30:00Z"))
        << "01:30 happens twice; the first one counts";
    // Only the local day is taken from the instant; the skipped time then resolves as it does in
    // date().
    EXPECT_EQ(calendar.dateBySettingTime(2, 30, 0, at("2026-03-08T15:00:00Z")), at("2026-03-08T07:30:00Z"));

    const Date instant = at("2026-07-04T18:45:12.25Z");
    // The parts include a weekday and nanoseconds, so date() must accept a full set and bring back
    // the quarter second.
    EXPECT_EQ(calendar.date(calendar.components(instant)), instant);
}

TEST(Calendar, WeeksAndMonths) {
    Calendar calendar = calendarIn("America/New_York");
    const Date wednesday = at("2026-11-04T15:00:00Z");
    EXPECT_EQ(calendar.startOfWeek(wednesday), at("2026-11-01T04:00:00Z")) << "Sunday, the day clocks fall back";
    const DateInterval week = calendar.dateInterval(Calendar::Component::weekOfYear, wednesday);
    // Seven days plus the hour that is repeated on 1 November.
    EXPECT_DOUBLE_EQ(week.duration, 7 * 86400 + 3600);

    // 2 is Monday, so the same Wednesday now falls in a week that starts after the clock change,
    // at 05:00Z.
    calendar.setFirstWeekday(2);
    EXPECT_EQ(calendar.startOfWeek(wednesday), at("2026-11-02T05:00:00Z"));
    EXPECT_EQ(calendar.startOfWeek(at("2026-11-01T15:00:00Z")), at("2026-10-26T04:00:00Z"))
        << "a Sunday belongs to the week that began on the Monday before";

    EXPECT_EQ(calendar.startOfMonth(wednesday), at("2026-11-01T04:00:00Z"));
    const DateInterval month = calendar.dateInterval(Calendar::Component::month, at("2026-03-20T12:00:00Z"));
    EXPECT_EQ(month.start, at("2026-03-01T05:00:00Z"));
    // The end is the first instant of the next month. March starts under EST and ends under EDT,
    // hence 05:00Z and 04:00Z.
    EXPECT_EQ(month.end(), at("2026-04-01T04:00:00Z"));
    EXPECT_EQ(calendar.numberOfDaysInMonth(at("2024-02-10T12:00:00Z")), 29);
    EXPECT_EQ(calendar.numberOfDaysInMonth(at("2026-02-10T12:00:00Z")), 28);
    EXPECT_EQ(calendar.numberOfDaysInMonth(at("2026-12-10T12:00:00Z")), 31);
}

TEST(Calendar, SameDayTodayAndYesterdayUseLocalDays) {
    const Calendar calendar = calendarIn("America/New_York");
    // 10:00 EST. This local day runs from 04:00Z to 05:00Z the next morning, and the instants
    // below lie right at its edges.
    const Date now = at("2026-11-01T15:00:00Z");
    EXPECT_TRUE(calendar.isDateInToday(at("2026-11-01T04:00:00Z"), now));
    EXPECT_FALSE(calendar.isDateInToday(at("2026-11-01T03:59:59Z"), now));
    EXPECT_TRUE(calendar.isDateInYesterday(at("2026-11-01T03:59:59Z"), now));
    EXPECT_TRUE(calendar.isSameDay(at("2026-11-02T04:59:59Z"), now)) << "23:59:59 EST";
    // In UTC the two instants fall on 2 and 1 November.
    EXPECT_FALSE(calendarIn("UTC").isSameDay(at("2026-11-02T04:59:59Z"), now));
    // Midnight UTC on 1 December is still 19:00 on 30 November in New York, so 29 local days lie
    // between, not 30.
    EXPECT_EQ(calendar.daysBetween(now, at("2026-12-01T00:00:00Z")), 29);
    EXPECT_EQ(calendar.daysBetween(at("2026-12-01T00:00:00Z"), now), -29);
}

TEST(Calendar, FormatsAndParsesLocalTime) {
    const Calendar paris = calendarIn("Europe/Paris");
    const Date instant = at("2026-12-17T23:31:10.25Z");
    // A pattern without a fraction drops the quarter second.
    EXPECT_EQ(paris.format(instant, "yyyy-MM-dd HH:mm:ss"), "2026-12-18 00:31:10");
    EXPECT_EQ(paris.format(instant, "yyyy-MM-dd"), "2026-12-18");
    EXPECT_EQ(paris.format(instant, "EEE d MMM HH:mm:ss.SSS"), "Fri 18 Dec 00:31:10.250");
    EXPECT_EQ(calendarIn("America/New_York").format(instant, "yyyy-MM-dd HH:mm:ss"), "2026-12-17 18:31:10");
    EXPECT_EQ(paris.format(instant, "HH:mm", "fr_FR"), "00:31");

    // A pattern without a time gives local midnight, 23:00Z the evening before.
    EXPECT_EQ(paris.parse("2026-12-18", "yyyy-MM-dd"), at("2026-12-17T23:00:00Z"));
    EXPECT_EQ(paris.parse("2026-12-18 00:31:10", "yyyy-MM-dd HH:mm:ss"), at("2026-12-17T23:31:10Z"));
    // The pattern has to use up the whole text: a good date followed by an x or by a time is
    // refused, and so is month 13.
    for (const char* bad : {"", "2026-12-18x", "2026-13-40", "18/12/2026", "2026-12-18 00:31"})
        EXPECT_FALSE(paris.parse(bad, "yyyy-MM-dd")) << bad;
}

TEST(Calendar, CopiesWorkFromSeveralThreadsAtOnce) {
    const Calendar paris = calendarIn("Europe/Paris");
    const Calendar tokyo = calendarIn("Asia/Tokyo");
    const Date instant = at("2026-12-17T23:31:10Z");
    std::vector<std::thread> threads;
    // One slot per thread, written by that thread alone, so the counts need no lock.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // Two threads work on copies of each calendar at the same time. t is captured by value
        // because the loop goes on changing it.
        threads.emplace_back([&, t, calendar = t % 2 ? tokyo : paris] {
            const std::string expected = t % 2 ? "2026-12-18 08:31:10" : "2026-12-18 00:31:10";
            for (int i = 0; i < 300; ++i) {
                const Date date = instant + i * 86400.0;
                if (calendar.format(instant, "yyyy-MM-dd HH:mm:ss") != expected)
                    ++failures[t];
                // The dates cross the start of summer time in Paris, where a calendar day and
                // 86400 seconds differ by an hour. The local time is then 00:31 or 01:31, so both
                // ways still reach the same day.
                if (calendar.startOfDay(calendar.addingDays(1, date)) != calendar.startOfDay(date + 86400.0))
                    ++failures[t];
            }
        });
    }
    // The counts may be read only after the threads that write them have ended.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}
