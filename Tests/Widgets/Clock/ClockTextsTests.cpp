#include "ClockTestSupport.h"
#include "Widgets/Clock/ClockTime.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

using namespace testing_clock;

// Sunday 10 January 2027, 21:47 in New York.
const Date evening = at(newYork(), 2027, 1, 10, 21, 47);

TEST(ClockTexts, TheClockFollowsTheLocalesHourCycle) {
    const struct {
        const char* locale;
        bool twelveHour;
        const char* time;
        const char* marker;
    } cases[] = {
        {"en_US", true, "9:47", "PM"},
        {"en_GB", false, "21:47", "pm"},
        {"de_DE", false, "21:47", "PM"},
        {"ja_JP", false, "21:47", "午後"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClockTime::isTwelveHour(c.locale), c.twelveHour) << c.locale;
        EXPECT_EQ(ClockTime::hourAndMinute(evening, newYork(), c.locale), c.time) << c.locale;
        EXPECT_EQ(ClockTime::amPmSymbol(evening, newYork(), c.locale), c.marker) << c.locale;
    }
    EXPECT_EQ(ClockTime::amPmSymbol(at(newYork(), 2027, 1, 10, 11, 59), newYork(), "en_US"), "AM");
    EXPECT_EQ(ClockTime::amPmSymbol(at(newYork(), 2027, 1, 10, 12, 0), newYork(), "en_US"), "PM");
}

TEST(ClockTexts, EachZoneAndLocaleKeepsItsOwnFormatWhenAskedInTurn) {
    // A clock card and a world clock format the same patterns in several zones and
    // locales, one after another, at every redraw: each answer is its own zone's.
    const TimeZone tokyo = *TimeZone::named("Asia/Tokyo"), london = *TimeZone::named("Europe/London");
    const struct {
        const TimeZone* zone;
        const char* skeleton;
        const char* locale;
        const char* text;
    } cases[] = {
        {nullptr, "Hmm", "en_GB", "21:47"},          {&tokyo, "Hmm", "en_GB", "11:47"},
        {&london, "Hmm", "en_GB", "02:47"},          {nullptr, "EEEdMMM", "en_GB", "Sun, 10 Jan"},
        {&tokyo, "EEEdMMM", "en_GB", "Mon, 11 Jan"}, {nullptr, "EEEdMMM", "en_US", "Sun, Jan 10"},
    };
    const TimeZone home = newYork();
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases)
            EXPECT_EQ(ClockTime::skeletonText(evening, c.zone ? *c.zone : home, c.skeleton, c.locale), c.text)
                << c.skeleton << " " << c.locale << " " << (c.zone ? c.zone->identifier() : home.identifier())
                << " round " << round;
}

TEST(ClockTexts, TextsKeptForTheMinuteChangeWithIt) {
    // The dock asks for its clock's texts every second: a text without seconds
    // may be kept for its minute, never past it, and one with seconds never.
    const struct {
        double from, to; // seconds after `evening` (21:47:00)
        const char* skeleton;
        const char* first;
        const char* second;
    } cases[] = {
        {0, 59.9, "Hmm", "21:47", "21:47"},
        {59.9, 60, "Hmm", "21:47", "21:48"},
        {30, 30 + 3600, "Hmm", "21:47", "22:47"},
        {0, 1, "Hms", "21:47:00", "21:47:01"},
        {5, 6, "Hmmss", "21:47:05", "21:47:06"},
        {60 * 12, 60 * 13 + 1, "EEEHmm", "Sun 21:59", "Sun 22:00"},
        {60 * 133 - 1, 60 * 133, "EEE", "Sun", "Mon"},
    };
    for (const auto& c : cases) {
        const std::string locale = "en_GB";
        EXPECT_EQ(ClockTime::skeletonText(evening + c.from, newYork(), c.skeleton, locale), c.first) << c.skeleton;
        EXPECT_EQ(ClockTime::skeletonText(evening + c.to, newYork(), c.skeleton, locale), c.second) << c.skeleton;
    }
    EXPECT_EQ(ClockTime::hourAndMinute(evening + 59, newYork(), "en_GB"), "21:47");
    EXPECT_EQ(ClockTime::hourAndMinute(evening + 60, newYork(), "en_GB"), "21:48");
    // Back in time (the user sets the clock back): the minute asked for, not the kept one.
    EXPECT_EQ(ClockTime::hourAndMinute(evening - 1, newYork(), "en_GB"), "21:46");
}

TEST(ClockTexts, NamesAndOrderComeFromTheLocale) {
    EXPECT_EQ(ClockTime::skeletonText(evening, newYork(), "EEEdMMM", "en_GB"), "Sun, 10 Jan");
    EXPECT_EQ(ClockTime::skeletonText(evening, newYork(), "EEEdMMM", "en_US"), "Sun, Jan 10");
    EXPECT_EQ(ClockTime::skeletonText(evening, newYork(), "EEEEdMMMM", "en_GB"), "Sunday, 10 January");
    EXPECT_EQ(ClockTime::skeletonText(evening, newYork(), "MMMMy", "de_DE"), "Januar 2027");
    EXPECT_EQ(ClockTime::uppercased(ClockTime::skeletonText(evening, newYork(), "EEEE", "de_DE"), "de_DE"), "SONNTAG");
    EXPECT_EQ(ClockTime::veryShortWeekdaySymbols("en_US"),
              (std::vector<std::string>{"S", "M", "T", "W", "T", "F", "S"}));
    EXPECT_EQ(ClockTime::veryShortWeekdaySymbols("de_DE"),
              (std::vector<std::string>{"S", "M", "D", "M", "D", "F", "S"}));
}

} // namespace
} // namespace harbex
