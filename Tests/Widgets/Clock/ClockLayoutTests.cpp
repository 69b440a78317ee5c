/*
 * Checks the calculations behind the clock widgets: size classes and scale from a card's
 * dimensions, texts for the offset between two time zones, and calendar arithmetic for years,
 * weeks and month grids. The tests pass their moments, zones and week rules in explicitly instead
 * of reading the current time, and the support helpers turn wall-clock times in a zone into those
 * moments.
 */
#include "ClockTestSupport.h"
#include "Widgets/Clock/ClockLayout.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

using namespace testing_clock;

TEST(ClockLayoutTests, LayoutClassFollowsTheProportionsOnly) {
    // The long side divided by the short side decides, whichever way the card is turned: 77.9 / 52
    // is just under 1.5 and stays small, 78 / 52 is exactly 1.5 and becomes medium, 156 / 52
    // reaches 3 and becomes large. A 0 by 0 size has no ratio and must still give small.
    const std::pair<Size, WidgetLayoutClass> cases[] = {
        {{52, 52}, WidgetLayoutClass::small},     {{77.9, 52}, WidgetLayoutClass::small},
        {{78, 52}, WidgetLayoutClass::medium},    {{104, 52}, WidgetLayoutClass::medium},
        {{52, 155.9}, WidgetLayoutClass::medium}, {{156, 52}, WidgetLayoutClass::large},
        {{52, 208}, WidgetLayoutClass::large},    {{0, 0}, WidgetLayoutClass::small},
        {{1, 1.4}, WidgetLayoutClass::small},     {{1, 2}, WidgetLayoutClass::medium},
    };
    for (const auto& [size, expected] : cases)
        EXPECT_EQ(ClockLayout::layoutClass(size), expected) << size.width << "×" << size.height;
    // Tall needs a height above 1.5 widths, so exactly 78 / 52 is not tall, although that
    // proportion already counts as medium.
    EXPECT_FALSE(ClockLayout::isTall({52, 78}));
    EXPECT_TRUE(ClockLayout::isTall({52, 78.01}));
    // Both sizes have a short side of 52, which makes one unit; the long side has no effect.
    EXPECT_DOUBLE_EQ(ClockLayout::unit({104, 52}), 1);
    EXPECT_DOUBLE_EQ(ClockLayout::unit({52, 208}), 1);
}

TEST(ClockLayoutTests, OffsetTextUsesOneDecimalAndTheMinusSign) {
    const Date winter = utc(2027, 1, 10, 12, 0);
    const auto named = [](const char* id) { return *TimeZone::named(id); };
    EXPECT_EQ(ClockLayout::offsetText(named("Asia/Tokyo"), winter, named("Europe/London")), "+9h");
    EXPECT_EQ(ClockLayout::offsetText(named("America/New_York"), winter, named("Europe/London")), "\u22125h");
    EXPECT_EQ(ClockLayout::offsetText(named("Asia/Kolkata"), winter, TimeZone::utc()), "+5.5h");
    // 5 hours 45 minutes is 5.75 hours, rounded to 5.8.
    EXPECT_EQ(ClockLayout::offsetText(named("Asia/Kathmandu"), winter, TimeZone::utc()), "+5.8h");
    EXPECT_EQ(ClockLayout::offsetText(named("Europe/Dublin"), winter, named("Europe/London")), "Same time");
    // Across a change: New York is 4 hours behind London for two weeks in March.
    EXPECT_EQ(ClockLayout::offsetText(named("America/New_York"), utc(2027, 3, 20, 12, 0), named("Europe/London")),
              "\u22124h");
}

TEST(ClockLayoutTests, RelativeDescriptionNamesTheDayThere) {
    struct Case {
        int localOffset;
        Date now;
        int zoneOffset;
        const char* expected;
    };
    // The day word compares the calendar dates in the two zones, not the sign of the offset. In
    // the third case 23:30 UTC is already 00:30 on the 10th locally but still the 9th there, hence
    // "Yesterday".
    const Case cases[] = {
        {0, utc(2027, 1, 10, 12, 0), 9 * 3600, "Today, +9 hrs"},
        {0, utc(2027, 1, 10, 20, 0), 5 * 3600 + 1800, "Tomorrow, +5.5 hrs"},
        {3600, utc(2027, 1, 9, 23, 30), 0, "Yesterday, -1 hrs"},
        {-5 * 3600, utc(2027, 1, 11, 1, 0), 9 * 3600, "Tomorrow, +14 hrs"},
        {3600, utc(2027, 1, 10, 11, 0), 7200, "Today, +1 hrs"},
        {3600, utc(2027, 1, 10, 11, 0), 3600, "Today, same time"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            ClockLayout::relativeDescription(TimeZone::fixed(c.zoneOffset), c.now, TimeZone::fixed(c.localOffset)),
            c.expected);
}

TEST(CalendarMathTests, DayOfYearAndDaysLeft) {
    const TimeZone zone = newYork();
    // The count starts at 1: 31 days of January plus 29 give 60.
    EXPECT_EQ(CalendarMath::dayOfYear(at(zone, 2028, 2, 29, 12, 0), zone), 60);
    EXPECT_EQ(CalendarMath::daysInYear(at(zone, 2028, 2, 29, 12, 0), zone), 366);
    EXPECT_EQ(CalendarMath::daysLeftInYear(at(zone, 2027, 12, 31, 23, 59), zone), 0);
    EXPECT_EQ(CalendarMath::daysLeftInYear(at(zone, 2027, 1, 1, 0, 0), zone), 364);
}

TEST(CalendarMathTests, WeekRulesComeFromTheLocale) {
    const TimeZone zone = newYork();
    const WeekRules british = WeekRules::forLocale("en_GB");
    const WeekRules american = WeekRules::forLocale("en_US");
    EXPECT_EQ(british, (WeekRules{2, 4}));
    EXPECT_EQ(american, (WeekRules{1, 1}));
    // Sunday 10 January 2027: a Monday-first week started on the 4th, a Sunday-first one that day.
    const Date sunday = at(zone, 2027, 1, 10, 9, 0);
    EXPECT_EQ(CalendarMath::startOfWeek(sunday, zone, british), at(zone, 2027, 1, 4, 0, 0));
    EXPECT_EQ(CalendarMath::startOfWeek(sunday, zone, american), at(zone, 2027, 1, 10, 0, 0));
    // 1 January 2027 is a Friday: week 53 of 2026 by the four-day rule, week 1 by the one-day rule.
    EXPECT_EQ(CalendarMath::weekOfYear(at(zone, 2027, 1, 1, 12, 0), zone, british), 53);
    EXPECT_EQ(CalendarMath::weekOfYear(at(zone, 2027, 1, 1, 12, 0), zone, american), 1);
}

TEST(CalendarMathTests, MiniMonthRows) {
    const TimeZone zone = newYork();
    const WeekRules monday{2, 4};
    // February 2027 starts on a Monday and has 28 days: 4 full rows.
    auto february = CalendarMath::miniMonth(at(zone, 2027, 2, 14, 12, 0), zone, monday);
    EXPECT_EQ(february.leadingBlanks, 0);
    EXPECT_EQ(february.rows, 4);
    EXPECT_EQ(february.day(3, 6), 28);
    // May 2027 starts on a Saturday: 5 blanks before it, 6 rows.
    auto may = CalendarMath::miniMonth(at(zone, 2027, 5, 1, 12, 0), zone, monday);
    EXPECT_EQ(may.leadingBlanks, 5);
    EXPECT_EQ(may.rows, 6);
    EXPECT_EQ(may.day(0, 4), 0);
    EXPECT_EQ(may.day(0, 5), 1);
    // Rows and columns count from zero, and the day is row * 7 + column - blanks + 1: here 35 + 0
    // - 5 + 1 = 31. The next cell would be 32, past the end of May, so it gives 0.
    EXPECT_EQ(may.day(5, 0), 31);
    EXPECT_EQ(may.day(5, 1), 0);
}

} // namespace
} // namespace harbex
