/*
 * Builds the view of one calendar day from plain values, without changing any of them. The body
 * stacks a heading, the distance from today, a small table of facts and the day's events, and gets
 * the varying parts from dayOffset, forecast and daysEvents. Those three compare calendar days in
 * the struct's own zone, so an event close to midnight belongs to the day it falls on there. A
 * missing forecast or an empty event list leaves its part out.
 */
#include "Widgets/Clock/Views/DayDetail.h"

#include "Widgets/Clock/ClockTime.h"
#include "Widgets/Framework/WidgetCardLook.h"

#include <algorithm>

namespace harbex {

using namespace ui;

// Expects a signed day count, positive for the future. The negative branch widens to long long
// before negating, because the lowest int has no positive counterpart: -3 becomes "3 days ago".
std::string DayDetail::relativeText(int days) {
    switch (days) {
    case -1: return "Yesterday";
    case 0: return "Today";
    case 1: return "Tomorrow";
    default:
        return days > 1 ? "In " + std::to_string(days) + " days"
                        : std::to_string(-static_cast<long long>(days)) + " days ago";
    }
}

std::string DayDetail::temperatures(const weather::DailyForecast& forecast) {
    return weather::degrees(forecast.high) + " / " + weather::degrees(forecast.low);
}

// Counts from today to date, which gives the sign relativeText relies on: above zero when date is
// still to come.
int DayDetail::dayOffset() const { return Calendar(zone).daysBetween(today, date); }

// Takes the first daily entry that falls on the same calendar day, whatever its time of day.
// Without weather, or for a day the forecast does not cover, the result is empty.
std::optional<weather::DailyForecast> DayDetail::forecast() const {
    if (!weather)
        return std::nullopt;
    const Calendar calendar(zone);
    for (const auto& day : weather->daily)
        if (calendar.isSameDay(day.date, date))
            return day;
    return std::nullopt;
}

// Collects copies, so the sort leaves the order of clockEvents untouched.
std::vector<ClockEvent> DayDetail::daysEvents() const {
    const Calendar calendar(zone);
    std::vector<ClockEvent> events;
    for (const auto& event : clockEvents)
        if (event.isEnabled && calendar.isSameDay(event.date, date))
            events.push_back(event);
    std::stable_sort(events.begin(), events.end(), [](const ClockEvent& a, const ClockEvent& b) {
        return a.date.secondsSince1970 < b.date.secondsSince1970;
    });
    return events;
}

namespace {

// Any kind other than alarm or countdown gets the bell, so a newly added kind would take it too
// unless it gets its own case here.
const char* symbolOf(ClockEvent::Kind kind) {
    return kind == ClockEvent::Kind::alarm       ? "alarm.fill"
           : kind == ClockEvent::Kind::countdown ? "hourglass"
                                                 : "bell.fill";
}

// Matches by part of the symbol's name, so "cloud.rain" counts through "cloud". body hands the
// answer to weatherSymbolStyle.
bool hasWhite(const std::string& name) {
    return name.find("cloud") != std::string::npos || name.find("snow") != std::string::npos ||
           name.find("fog") != std::string::npos;
}

} // namespace

View DayDetail::body() const {
    const Calendar calendar(zone);
    View heading =
        VStack(Alignment::leading, 0,
               {Text(ClockTime::uppercased(ClockTime::skeletonText(date, zone, "EEEE")))
                    .font(Font::system(13, Weight::semibold))
                    .foregroundStyle(Color::red),
                Text(std::to_string(calendar.components(date).day)).font(Font::rounded(54, Weight::semibold)),
                Text(ClockTime::skeletonText(date, zone, "MMMMy")).foregroundStyle(Style::secondary)});
    // The fixed label width makes the values of all rows start at the same x position.
    auto fact = [](const std::string& label, View value) {
        return HStack(
            Alignment::firstTextBaseline, 12,
            {Text(label).foregroundStyle(Style::secondary).frame(Frame{.width = 56, .alignment = Alignment::leading}),
             std::move(value)});
    };
    std::vector<View> facts{
        fact("Week", Text(std::to_string(CalendarMath::weekOfYear(date, zone, rules)))),
        fact("Day", Text(std::to_string(CalendarMath::dayOfYear(date, zone)) + " of " +
                         std::to_string(CalendarMath::daysInYear(date, zone)))),
    };
    if (const auto day = forecast()) {
        const std::string symbol = weather::WeatherCode::symbol(day->code, true);
        facts.push_back(fact("Weather", HStack(Alignment::center, 4,
                                               {weatherSymbolStyle(Symbol(symbol), hasWhite(symbol), ColorScheme::dark),
                                                Text(temperatures(*day))})));
    }
    std::vector<View> stack{heading,
                            Text(relativeText(dayOffset()))
                                .font(Font::callout().weighted(Weight::medium))
                                .foregroundStyle(Style::secondary)
                                .lineLimit(1)
                                .fixedSize(),
                            Divider(),
                            VStack(Alignment::leading, 5, std::move(facts)).font(Font::callout().monospacedDigits())};
    const auto events = daysEvents();
    if (!events.empty()) {
        stack.push_back(Divider());
        // The events are already sorted, so the cut keeps the earliest: of five events the last
        // two are not drawn.
        for (std::size_t i = 0; i < std::min<std::size_t>(3, events.size()); ++i) {
            const ClockEvent& event = events[i];
            // An event without a title is listed under the name of its kind.
            const std::string name =
                event.title.empty() ? std::string(ClockEvent::displayName(event.kind)) : event.title;
            stack.push_back(HStack(Alignment::center, 6,
                                   {Symbol(symbolOf(event.kind)).foregroundStyle(Color::orange),
                                    Text(ClockTime::shortTime(event.date, zone) + "  " + name).lineLimit(1)})
                                .font(Font::callout())
                                .id(event.id.uuidString()));
        }
    }
    return VStack(Alignment::leading, 10, std::move(stack))
        .frame(Frame{.maxWidth = infinity, .alignment = Alignment::leading});
}

} // namespace harbex
