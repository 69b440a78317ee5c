#pragma once

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Foundation/Geometry.h"

#include <string>

namespace harbex {

// The tiles' shared layout vocabulary: pure functions of a tile's size.
enum class WidgetLayoutClass { small, medium, large };

namespace ClockLayout {

// By proportion only: below 1.5 small, below 3 medium, else large. A shorter
// side of at most 1 point takes the longer side as the ratio.
WidgetLayoutClass layoutClass(Size size);
// Strictly more than one and a half times as tall as wide.
bool isTall(Size size);
// u: the width / 52 for a tall size, else the height / 52.
double unit(Size size);

// How a zone differs from the local one at `now`: "Same time", "+9h",
// "+5.8h", "−5h" (with U+2212 MINUS SIGN).
std::string offsetText(const TimeZone& zone, Date now, const TimeZone& local);
// The world clock's line: "Today, +9 hrs", "Tomorrow, +5.5 hrs", "Yesterday, -1 hrs", "Today, same time".
std::string relativeDescription(const TimeZone& zone, Date now, const TimeZone& local);

} // namespace ClockLayout

// The week rules of a locale, from ICU: the first weekday (1 = Sunday) and how
// many days of the first week must fall in the new year. An empty name is the
// user's locale.
struct WeekRules {
    int firstWeekday = 1;
    int minimalDaysInFirstWeek = 1;
    static WeekRules forLocale(const std::string& locale);
    bool operator==(const WeekRules&) const = default;
};

namespace CalendarMath {

int dayOfYear(Date date, const TimeZone& zone);
int daysInYear(Date date, const TimeZone& zone);
int daysLeftInYear(Date date, const TimeZone& zone);
int weekOfYear(Date date, const TimeZone& zone, WeekRules rules);
// The start of the week holding `date`, by the rules' first weekday.
Date startOfWeek(Date date, const TimeZone& zone, WeekRules rules);

// A month grid without header: blanks before day 1, and 4, 5 or 6 rows.
struct MiniMonth {
    int leadingBlanks = 0;
    int days = 30;
    int rows = 5;
    // The day of the month in row k, column c; 0 for an empty cell.
    int day(int row, int column) const;
};
MiniMonth miniMonth(Date date, const TimeZone& zone, WeekRules rules);

} // namespace CalendarMath

} // namespace harbex
