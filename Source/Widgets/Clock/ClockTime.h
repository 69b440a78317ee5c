#pragma once

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"

#include <string>
#include <vector>

namespace harbex::ClockTime {

// The first moment strictly after `after` whose wall-clock hour and minute in
// `zone` are those of `time`, at second 0. A time skipped by a daylight-saving
// gap gives the first existing moment after the gap; a time that happens twice
// gives the first of the two. When nothing is found, `time` itself.
Date nextOccurrence(Date time, Date after, const TimeZone& zone);

// Countdown text with the seconds rounded up: "m:ss" below an hour, "h:mm:ss"
// from an hour on; a past target gives "0:00".
std::string remaining(Date until, Date from);
// The same text for a number of seconds (0 or more).
std::string format(double seconds);

// The time of day alone, in the locale's short time style ("7:30 AM").
std::string shortTime(Date date, const TimeZone& zone);

// The date in the locale's own order and words for an ICU skeleton: "EEEdMMMjmm"
// gives "Thu 17 Dec 14:05" in a 24-hour locale and "Thu, Dec 17, 2:05 PM" in
// en_US. An empty locale is the user's.
std::string skeletonText(Date date, const TimeZone& zone, const std::string& skeleton, const std::string& locale = {});

// The text in upper case by the locale's rules ("MONDAY").
std::string uppercased(const std::string& text, const std::string& locale = {});

// Whether the locale's preferred hour ("j") comes with an AM/PM marker; false
// when ICU has no pattern for it.
bool isTwelveHour(const std::string& locale = {});
// The hour and minute in the locale's form with any AM/PM marker left out
// ("9:47" in en_US, "21:47" in en_GB).
std::string hourAndMinute(Date date, const TimeZone& zone, const std::string& locale = {});
// The locale's AM or PM symbol for the hour of the date in the zone.
std::string amPmSymbol(Date date, const TimeZone& zone, const std::string& locale = {});

// The locale's one-letter weekday names, Sunday first ("S", "M", …).
std::vector<std::string> veryShortWeekdaySymbols(const std::string& locale = {});

} // namespace harbex::ClockTime
