/*
 * Works out the numbers and texts the clock tiles show, without keeping any state. One part
 * derives a tile's layout class and scale from its size, another words the difference between two
 * time zones, and the last answers calendar questions about a date in a given zone. Week-dependent
 * results take their rules as an argument, which WeekRules::forLocale can supply from ICU.
 */
#include "Widgets/Clock/ClockLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace harbex {

namespace ClockLayout {

WidgetLayoutClass layoutClass(Size size) {
    const double shorter = std::min(size.width, size.height);
    const double longer = std::max(size.width, size.height);
    // Avoids dividing by zero or by a sliver: 0 by 100 takes 100 as its ratio and is large, while
    // 0 by 0 is small.
    const double ratio = shorter > 1 ? longer / shorter : longer;
    if (ratio < 1.5)
        return WidgetLayoutClass::small;
    if (ratio < 3)
        return WidgetLayoutClass::medium;
    return WidgetLayoutClass::large;
}

// At exactly 100 by 150 this is false although layoutClass already says medium, so unit divides
// the height.
bool isTall(Size size) { return size.width * 1.5 < size.height; }

double unit(Size size) { return isTall(size) ? size.width / 52 : size.height / 52; }

namespace {

// Both offsets are taken at the same instant, so daylight saving in either zone is counted.
int differenceSeconds(const TimeZone& zone, Date now, const TimeZone& local) {
    return zone.secondsFromGMT(now) - local.secondsFromGMT(now);
}

// Whole values lose their decimals and others keep one, so 9 gives "9" and 5.75 gives "5.8".
std::string number(double value) {
    char buffer[32];
    if (value == std::floor(value))
        std::snprintf(buffer, sizeof buffer, "%.0f", value);
    else
        std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

} // namespace

std::string offsetText(const TimeZone& zone, Date now, const TimeZone& local) {
    const double hours = differenceSeconds(zone, now, local) / 3600.0;
    if (hours == 0)
        return "Same time";
    return (hours > 0 ? "+" : "\u2212") + number(std::fabs(hours)) + "h";
}

std::string relativeDescription(const TimeZone& zone, Date now, const TimeZone& local) {
    const DateComponents here = Calendar(local).components(now);
    const DateComponents there = Calendar(zone).components(now);
    // Both local dates are rebuilt as midnights in UTC, where days are all 86400 seconds long, so
    // month ends and clock changes need no special case. At 23:00 on the 31st, a zone nine hours
    // ahead is on the 1st, the quotient is 1 and the text says "Tomorrow".
    const Calendar utc(TimeZone::utc());
    auto hereDay = utc.date({here.year, here.month, here.day});
    auto thereDay = utc.date({there.year, there.month, there.day});
    std::string day = "Today";
    if (hereDay && thereDay) {
        const double days = std::round((*thereDay - *hereDay) / 86400);
        day = days > 0 ? "Tomorrow" : days < 0 ? "Yesterday" : "Today";
    }
    const int difference = differenceSeconds(zone, now, local);
    if (difference == 0)
        return day + ", same time";
    // A negative value brings its own hyphen from number, so only the plus is added.
    return day + ", " + (difference > 0 ? "+" : "") + number(difference / 3600.0) + " hrs";
}

} // namespace ClockLayout

WeekRules WeekRules::forLocale(const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(
        locale.empty() ? icu::Locale::getDefault() : icu::Locale(locale.c_str()), status));
    // Falls back to the struct's defaults, Sunday and one day.
    if (U_FAILURE(status) || !calendar)
        return {};
    return {static_cast<int>(calendar->getFirstDayOfWeek(status)), calendar->getMinimalDaysInFirstWeek()};
}

namespace CalendarMath {

namespace {

std::unique_ptr<icu::Calendar> calendarAt(Date date, const TimeZone& zone, WeekRules rules = {}) {
    UErrorCode status = U_ZERO_ERROR;
    // The ICU calendar takes ownership of the time zone passed to it.
    auto calendar = std::make_unique<icu::GregorianCalendar>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.identifier())), status);
    calendar->setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(rules.firstWeekday));
    calendar->setMinimalDaysInFirstWeek(static_cast<uint8_t>(rules.minimalDaysInFirstWeek));
    // ICU counts time in milliseconds.
    calendar->setTime(date.secondsSince1970 * 1000.0, status);
    return calendar;
}

} // namespace

int dayOfYear(Date date, const TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    const int day = calendarAt(date, zone)->get(UCAL_DAY_OF_YEAR, status);
    return U_FAILURE(status) ? 0 : day;
}

int daysInYear(Date date, const TimeZone& zone) {
    UErrorCode status = U_ZERO_ERROR;
    const int days = calendarAt(date, zone)->getActualMaximum(UCAL_DAY_OF_YEAR, status);
    return U_FAILURE(status) ? 365 : days;
}

// The current day does not count as left, so 31 December gives 0.
int daysLeftInYear(Date date, const TimeZone& zone) { return daysInYear(date, zone) - dayOfYear(date, zone); }

// The rules decide which year a border week belongs to. If 1 January is a Friday, weeks starting
// on Monday with a minimum of 4 days put it in the old year's last week, as only three days fall
// in the new year; a minimum of 1 makes it week 1.
int weekOfYear(Date date, const TimeZone& zone, WeekRules rules) {
    UErrorCode status = U_ZERO_ERROR;
    return calendarAt(date, zone, rules)->get(UCAL_WEEK_OF_YEAR, status);
}

Date startOfWeek(Date date, const TimeZone& zone, WeekRules rules) {
    const Calendar calendar(zone, rules.firstWeekday);
    return calendar.startOfWeek(date);
}

int MiniMonth::day(int row, int column) const {
    // With 3 leading blanks, row 0 column 2 gives 0 and is empty, and column 3 gives day 1.
    const int value = 7 * row + column - leadingBlanks + 1;
    return value < 1 || value > days ? 0 : value;
}

MiniMonth miniMonth(Date date, const TimeZone& zone, WeekRules rules) {
    const Calendar calendar(zone, rules.firstWeekday);
    const Date first = calendar.startOfMonth(date);
    MiniMonth month;
    // Adding 7 keeps the remainder from going negative: a month starting on Sunday (1) in a week
    // starting on Monday (2) has 6 blanks.
    month.leadingBlanks = (calendar.weekday(first) - rules.firstWeekday + 7) % 7;
    month.days = calendar.numberOfDaysInMonth(date);
    // Rounds up to whole weeks: 31 days after 6 blanks need 6 rows, 28 days without blanks need 4.
    month.rows = (month.days + month.leadingBlanks + 6) / 7;
    return month;
}

} // namespace CalendarMath

} // namespace harbex
