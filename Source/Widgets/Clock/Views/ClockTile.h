#pragma once

#include "Foundation/Calendar.h"
#include "Foundation/Geometry.h"
#include "UI/View.h"
#include "Widgets/Clock/ClockEvent.h"

#include <optional>
#include <string>
#include <vector>

namespace harbex {

class ClockEventsStore;
class RemindersStore;
class TimerStore;
namespace weather {
class WeatherStore;
}

// The digital clock tile: the time and date (or the next clock event in the
// date's place) and, when the tile is wider than square, world clocks beside it.
// The time-only style shows the time alone (with seconds in a long tile) over
// the next event.
struct ClockTile {
    Size size;
    Date now;
    TimeZone zone = TimeZone::current();
    std::vector<std::string> worldZones;
    std::optional<ClockEvent> nextEvent;
    bool analog = false;    // the analog style: a clock face beside the time
    bool twelveHour = true; // the locale's clock shows AM and PM (the app asks once per run)
    bool timeOnly = false;  // the time-only style: the time alone, as large as the tile allows

    ui::View body() const;
    // Whether the face shows seconds (the analog hand, a countdown, the large time-only tile).
    bool showsSeconds() const;
    // When the face next changes by time alone (seconds since 1970): the next
    // minute, or second where seconds show, or the next event's due moment.
    double nextChange() const;
};

namespace ClockViews {
// What the clock family's cards, popups and options read: the clock's events, the
// reminders, the timer and the Pomodoro, and the forecast the calendar shows.
struct Stores {
    ClockEventsStore& events;
    RemindersStore& reminders;
    TimerStore& timer;
    TimerStore& pomodoro;
    weather::WeatherStore& weather;
};
// Registers the clock family's cards, popups and options over `stores`.
void registerAll(const Stores& stores);
} // namespace ClockViews

} // namespace harbex
