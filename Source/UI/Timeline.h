#pragma once

// Views of the time that change on a schedule (a clock's minute, a countdown's
// half second) rather than with every frame. Free of Qt, like View.h.

#include "Foundation/EarliestDateWatch.h"
#include "UI/View.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex::ui {

// The dates at which a scheduled timeline is built again: the multiples of
// `period` seconds since 1970, so that every minute falls on the minute, or
// moved by `phase` seconds, so that a countdown's seconds fall on its end.
struct TimelineSchedule {
    double period = 1; // seconds
    double phase = 0;  // seconds since 1970 of one of the dates

    static TimelineSchedule every(double seconds) { return {seconds}; }
    static TimelineSchedule every(double seconds, double phase) { return {seconds, phase}; }
    static TimelineSchedule everyMinute() { return {60}; }

    // The first date of the schedule after `date` (seconds since 1970).
    double next(double date) const;
};

// A view of the time built with the scene's date, and built again at the
// schedule's next date. Unlike a running `TimelineView` it asks for no frames
// in between: a popup that shows a clock costs one build a second, not sixty.
View TimelineView(TimelineSchedule schedule, const std::function<View(double now)>& content);

// A scheduled timeline that is built again alone at its dates, under
// `identity` (unique in its scene): the rest of the body is neither built nor
// drawn again, so that something small that moves (dots along a line) costs
// what it draws. `content` reads no published value or view state: only the
// date moves it.
View TimelineView(TimelineSchedule schedule, std::string identity, std::function<View(double now)> content);

// One such timeline, as the scene keeps it between its own builds.
struct LoneTimeline {
    TimelineSchedule schedule;
    std::string identity;
    std::function<View(double now)> content;
};

// While one lives (a scene's rebuild), it collects the timelines built alone.
class LoneTimelines {
public:
    LoneTimelines();
    ~LoneTimelines();
    LoneTimelines(const LoneTimelines&) = delete;
    LoneTimelines& operator=(const LoneTimelines&) = delete;
    // A timeline to build alone was built (no-op outside a build).
    static void add(LoneTimeline timeline);
    std::vector<LoneTimeline> taken() { return std::move(timelines); }

private:
    std::vector<LoneTimeline> timelines;
    LoneTimelines* previous;
};

// While one lives (a scene's rebuild), it collects the earliest date that a
// scheduled timeline built meanwhile wants to be built again.
class TimelineWakes : public EarliestDateWatch<TimelineWakes> {
public:
    // A scheduled timeline wants to be built again at `date` (no-op outside a build).
    static void request(double date) { note(date); }
};

} // namespace harbex::ui
