#include "UI/Timeline.h"

#include <algorithm>
#include <cmath>

namespace harbex::ui {

namespace {

// A wake that arrives a hair early (a timer's rounding) still counts as the
// date it was meant for, so it does not ask again for the same date.
constexpr double earlyWake = 0.001; // seconds

thread_local LoneTimelines* collecting = nullptr;

} // namespace

double TimelineSchedule::next(double date) const {
    const double step = period > 0 ? period : 1;
    return phase + (std::floor((date - phase + earlyWake) / step) + 1) * step;
}

View TimelineView(TimelineSchedule schedule, const std::function<View(double now)>& content) {
    const double now = currentFrame().date;
    TimelineWakes::request(schedule.next(now));
    return content ? content(now) : EmptyView();
}

View TimelineView(TimelineSchedule schedule, std::string identity, std::function<View(double now)> content) {
    const double now = currentFrame().date;
    View shown = (content ? content(now) : EmptyView()).id(identity);
    LoneTimelines::add({schedule, std::move(identity), std::move(content)});
    return shown;
}

LoneTimelines::LoneTimelines() : previous(collecting) { collecting = this; }

LoneTimelines::~LoneTimelines() { collecting = previous; }

void LoneTimelines::add(LoneTimeline timeline) {
    if (collecting)
        collecting->timelines.push_back(std::move(timeline));
}

} // namespace harbex::ui
