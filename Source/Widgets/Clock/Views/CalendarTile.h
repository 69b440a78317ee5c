#pragma once

#include "Dock/Widgets/WidgetStyle.h"
#include "Foundation/Calendar.h"
#include "Foundation/Geometry.h"
#include "UI/View.h"
#include "Widgets/Clock/ClockLayout.h"

#include <optional>
#include <vector>

namespace harbex {

// The calendar tile in its three designs: the day page with the month and the
// year's counts (day), the days of the week (week), or a month grid (month).
// Names and numbers follow the user's locale.
struct CalendarTile {
    enum class MonthRow { year, week, daysLeft };

    Size size;
    Date now;
    TimeZone zone = TimeZone::current();
    WeekRules rules;
    std::optional<WidgetStyle> style = WidgetStyle::day;

    // week and month as themselves; every other style draws as day.
    WidgetStyle design() const;
    // The days listed under a tall week tile: 6 for the large class, else 2.
    std::vector<Date> followingDays() const;

    ui::View body() const;
    ui::View tall() const;
    ui::View wide() const;
    // The month's wide name where it fits the room the row leaves, else its short one.
    ui::View monthColumn(double u, const std::vector<MonthRow>& rows) const;
    ui::View yearColumn(double u) const;
    ui::View weekStrip(double u, double cell) const;
};

// The date page: the weekday's short name in red capitals over the day.
ui::View calendarDayPage(Date date, const TimeZone& zone, double size);
// The width of that grid at `height`.
double miniMonthWidth(Date date, const TimeZone& zone, WeekRules rules, double height);
// A month grid without header, today's number bold and red.
ui::View miniMonthView(Date date, const TimeZone& zone, WeekRules rules, double height);

} // namespace harbex
