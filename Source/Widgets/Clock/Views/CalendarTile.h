#pragma once

#include "Foundation/Calendar.h"
#include "Foundation/Geometry.h"
#include "UI/View.h"
#include "Widgets/Clock/ClockLayout.h"

namespace harbex {

// The calendar tile: today's page, and as the shape allows the month with the
// day of the year and the days left, and a month grid with today in red.
struct CalendarTile {
    Size size;
    Date now;
    TimeZone zone = TimeZone::current();
    WeekRules rules;

    ui::View body() const;
};

// A month grid without header, today's number bold and red.
ui::View miniMonthView(Date date, const TimeZone& zone, WeekRules rules, double height);

} // namespace harbex
