#pragma once

#include "Foundation/Calendar.h"
#include "UI/State.h"
#include "UI/View.h"
#include "Widgets/Clock/ClockEvent.h"
#include "Widgets/Clock/ClockLayout.h"
#include "Widgets/Weather/WeatherModel.h"

#include <optional>
#include <string>
#include <vector>

namespace harbex {

// The grids the calendar popup is built from.
namespace CalendarGrid {
// The locale's very short weekday names starting with the calendar's first weekday.
std::vector<std::string> orderedVeryShortWeekdaySymbols(const Calendar& calendar);
// The six weeks of seven days a month grid shows for the date's month.
std::vector<Date> gridDays(const Calendar& calendar, Date date);
} // namespace CalendarGrid

// The calendar popup: a month grid with the selected day beside it, or the
// twelve months of a year. Its mode, the month or year shown and the selected
// day are its own view state; nothing of it is stored.
struct CalendarView {
    enum class Mode { month, year };

    Calendar calendar;
    std::vector<ClockEvent> events;                  // read when the view is built; dots show at the next redraw
    std::optional<weather::WeatherSnapshot> weather; // the day column's forecast
    int minimalDaysInFirstWeek = 1;                  // with the calendar's first weekday: the week numbers
    ui::State<Mode> mode;
    ui::State<std::optional<Date>> viewedDate;
    ui::State<std::optional<Date>> selectedDay;

    CalendarView(Calendar calendar, std::vector<ClockEvent> events);

    ui::View body(Date now) const;
    void step(int count, Date from) const;
    std::string title(Date date) const;
    ui::View monthGrid(Date viewed, Date today) const;
    ui::View yearGrid(Date viewed, Date today) const;
    ui::View compactMonth(Date month, Date today) const;
    ui::View dayColumn(Date day, Date today) const;

    static const char* modeName(Mode mode) { return mode == Mode::month ? "Month" : "Year"; }
};

} // namespace harbex
