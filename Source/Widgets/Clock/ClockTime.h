#pragma once

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"

#include <string>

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

} // namespace harbex::ClockTime
