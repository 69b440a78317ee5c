#pragma once

#include "Foundation/Calendar.h"
#include "UI/View.h"
#include "Widgets/Clock/ClockEvent.h"
#include "Widgets/Clock/ClockLayout.h"
#include "Widgets/Weather/WeatherModel.h"

#include <optional>
#include <string>
#include <vector>

namespace harbex {

// The calendar popup's column about one day: its name and number, how far it
// is from today, its week and place in the year, its forecast when the weather
// holds one, and the first three of the day's own alarms, countdowns and reminders.
struct DayDetail {
    Date date;
    Date today;
    std::optional<weather::WeatherSnapshot> weather;
    std::vector<ClockEvent> clockEvents;
    TimeZone zone = TimeZone::current();
    WeekRules rules;

    // "Today", "Tomorrow", "In 3 days", "3 days ago".
    static std::string relativeText(int days);
    // "22° / -1°": both rounded, halves away from zero.
    static std::string temperatures(const weather::DailyForecast& forecast);

    int dayOffset() const;
    std::optional<weather::DailyForecast> forecast() const;
    // The enabled events stored for the day, earliest first (equal times keep their order).
    std::vector<ClockEvent> daysEvents() const;

    ui::View body() const;
};

} // namespace harbex
