#include "Widgets/Clock/Views/ClockTile.h"

#include "Foundation/MainQueue.h"
#include "UI/Timeline.h"
#include "Widgets/Clock/ClockEventsStore.h"
#include "Widgets/Clock/ClockLayout.h"
#include "Widgets/Clock/ClockTime.h"
#include "Widgets/Clock/Views/AnalogClockFace.h"
#include "Widgets/Clock/Views/CalendarPopup.h"
#include "Widgets/Clock/Views/CalendarTile.h"
#include "Widgets/Clock/Views/ClockPopup.h"
#include "Widgets/Clock/Views/PomodoroOptions.h"
#include "Widgets/Clock/Views/RemindersViews.h"
#include "Widgets/Clock/Views/TimerPopup.h"
#include "Widgets/Clock/Views/TimerWidget.h"
#include "Widgets/Framework/AIFittingText.h"
#include "Widgets/Framework/KindOptions.h"
#include "Widgets/Framework/StoreObservation.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Framework/WorldClockZones.h"
#include "Widgets/Weather/WeatherStore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace harbex {

using namespace ui;

namespace {

const Color primaryColor = Color::white;

// Each part keeps its own ideal size too: a stack handed exactly its ideal width
// may round a part a fraction short, and a time must never break after its colon.
View clockText(Date now, const TimeZone& zone, double size, Weight weight, bool twelveHour) {
    std::vector<View> parts{
        Text(ClockTime::hourAndMinute(now, zone)).font(Font::rounded(size, weight).monospacedDigits()).fixedSize()};
    if (twelveHour)
        parts.push_back(Text(ClockTime::amPmSymbol(now, zone))
                            .font(Font::system(0.42 * size, Weight::semibold))
                            .foregroundStyle(primaryColor.opacity(0.82))
                            .fixedSize());
    return HStack(Alignment::firstTextBaseline, 0.1 * size, std::move(parts)).lineLimit(1).fixedSize();
}

View nextEventLine(const ClockEvent& event, Date now, const TimeZone& zone, double font) {
    const std::string text = event.kind == ClockEvent::Kind::countdown ? ClockTime::remaining(event.date, now)
                                                                       : ClockTime::shortTime(event.date, zone);
    const char* symbol = event.kind == ClockEvent::Kind::alarm       ? "alarm.fill"
                         : event.kind == ClockEvent::Kind::countdown ? "hourglass"
                                                                     : "bell.fill";
    // A text's line limit and scale are its own: set on the row, they would not reach it.
    return HStack(Alignment::center, 0.25 * font,
                  {Symbol(symbol).font(Font::rounded(font, Weight::semibold)),
                   Text(text)
                       .font(Font::rounded(font, Weight::semibold).monospacedDigits())
                       .lineLimit(1)
                       .minimumScaleFactor(0.7)})
        .foregroundStyle(Color::orange);
}

// The date's candidates, longest first: the large tile may show the long form.
std::vector<std::string> dateCandidates(const ClockTile& tile, bool large) {
    std::vector<std::string> candidates;
    if (large)
        candidates.push_back(ClockTime::skeletonText(tile.now, tile.zone, "EEEEdMMMM"));
    candidates.push_back(ClockTime::skeletonText(tile.now, tile.zone, "EEEdMMM"));
    return candidates;
}

// `dates`: the date's candidates, longest first (the next event takes its place when there is one).
View timeAndDate(const ClockTile& tile, double timeSize, double u, std::vector<std::string> dates) {
    View second = tile.nextEvent
                      ? nextEventLine(*tile.nextEvent, tile.now, tile.zone, 8.5 * u)
                      : AIFittingText{std::move(dates), Font::system(8.5 * u, Weight::medium)}.body().foregroundStyle(
                            primaryColor.opacity(0.82));
    return VStack(Alignment::leading, 0.5 * u,
                  {clockText(tile.now, tile.zone, timeSize * u, Weight::semibold, tile.twelveHour), second});
}

// A world clock in a digital row: the city, its time and how far it is from ours.
View worldCell(const std::string& identifier, const ClockTile& tile, bool large, double u) {
    auto zone = TimeZone::named(identifier);
    if (!zone)
        return Spacer(0);
    const Alignment alignment = large ? Alignment::center : Alignment::trailing;
    return VStack(alignment, 0,
                  {AIFittingText{{WorldClockZones::cityName(identifier)}, Font::system(8 * u, Weight::semibold)}
                       .body()
                       .foregroundStyle(primaryColor.opacity(0.82)),
                   clockText(tile.now, *zone, 10 * u, Weight::semibold, tile.twelveHour),
                   Text(ClockLayout::offsetText(*zone, tile.now, tile.zone))
                       .font(Font::system(7.5 * u, Weight::medium))
                       .foregroundStyle(primaryColor.opacity(0.82))
                       .lineLimit(1)})
        .frame(Frame{.maxWidth = infinity, .alignment = alignment})
        .id(identifier);
}

View digitalRow(const ClockTile& tile, const std::vector<std::string>& zones, bool large, double u,
                std::vector<std::string> dates) {
    std::vector<View> row{
        VStack(Alignment::leading, 0, {timeAndDate(tile, large ? 20 : 17, u, std::move(dates))}).layoutPriority(1)};
    if (!zones.empty()) {
        if (large)
            row.push_back(Rectangle().fill(primaryColor.opacity(0.22)).frame(1, 32 * u));
        std::vector<View> cells;
        for (const auto& zone : zones)
            cells.push_back(worldCell(zone, tile, large, u));
        row.push_back(HStack(Alignment::center, 3 * u, std::move(cells)));
    }
    return HStack(Alignment::center, 6 * u, std::move(row))
        .frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::leading});
}

// The wide digital tile shows the first row that fits its width whole: in a medium
// tile the first two world clocks, else the first one; in a large one the first three
// beside the long date, else beside the short one. A clock's time never shrinks, so
// where even those do not fit a large tile leaves out world clocks from the end.
View digitalWide(const ClockTile& tile, bool large, double u) {
    std::vector<std::string> zones;
    for (const auto& identifier : tile.worldZones)
        if (TimeZone::named(identifier) && zones.size() < (large ? 3u : 2u))
            zones.push_back(identifier);
    const std::vector<std::string> dates = dateCandidates(tile, large);
    std::vector<View> rows;
    for (std::size_t count = zones.size();; --count) {
        const std::vector<std::string> shown(zones.begin(), zones.begin() + std::ptrdiff_t(count));
        rows.push_back(digitalRow(tile, shown, large, u, dates));
        if (dates.size() > 1)
            rows.push_back(digitalRow(tile, shown, large, u, {dates.back()}));
        if (count <= (large ? 0u : 1u) || count == 0)
            break;
    }
    return FirstThatFits(std::move(rows), Alignment::leading);
}

const char* eventSymbol(ClockEvent::Kind kind) {
    return kind == ClockEvent::Kind::alarm       ? "alarm.fill"
           : kind == ClockEvent::Kind::countdown ? "hourglass"
                                                 : "bell.fill";
}

// A world clock beside the analog face: a small face without seconds over the city.
View analogWorldCell(const std::string& identifier, const ClockTile& tile, bool large, double u) {
    auto zone = TimeZone::named(identifier);
    if (!zone)
        return Spacer(0);
    const std::string city = WorldClockZones::cityName(identifier);
    View cell = VStack(Alignment::center, 1.5 * u,
                       {AnalogClockFace{tile.now, *zone, false}.body({21 * u, 21 * u}),
                        AIFittingText{{city}, Font::system(7.5 * u, Weight::semibold)}.body().foregroundStyle(
                            primaryColor.opacity(0.82))})
                    .help(city + ": " + ClockTime::shortTime(tile.now, *zone) + ", " +
                          ClockLayout::offsetText(*zone, tile.now, tile.zone))
                    .id(identifier);
    return large ? cell.maxWidth() : cell;
}

View analogRow(const ClockTile& tile, std::vector<std::string> zones, double timeSize, bool large, double u) {
    View stack = timeAndDate(tile, timeSize, u, dateCandidates(tile, large));
    std::vector<View> row{AnalogClockFace{tile.now, tile.zone, true}.body({40 * u, 40 * u}),
                          (large ? stack : stack.maxWidth(Alignment::leading)).layoutPriority(1)};
    if (!zones.empty()) {
        if (large)
            row.push_back(Rectangle().fill(primaryColor.opacity(0.22)).frame(1, 32 * u));
        std::vector<View> cells;
        for (const auto& zone : zones)
            cells.push_back(analogWorldCell(zone, tile, large, u));
        row.push_back(HStack(Alignment::center, 4 * u, std::move(cells)));
    }
    return HStack(Alignment::center, large ? 4.5 * u : 6 * u, std::move(row))
        .frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::leading});
}

// The medium tile shows the first row that fits its width whole: the time at 15 beside
// the first world clock, then the time at 13 beside it, then the time at 15 alone.
View analogWide(const ClockTile& tile, bool large, double u) {
    std::vector<std::string> zones = tile.worldZones;
    if (large) {
        zones.resize(std::min<std::size_t>(zones.size(), 3));
        return analogRow(tile, zones, 13, true, u);
    }
    zones.resize(std::min<std::size_t>(zones.size(), 1));
    if (zones.empty())
        return analogRow(tile, zones, 15, false, u);
    return FirstThatFits(
        {analogRow(tile, zones, 15, false, u), analogRow(tile, zones, 13, false, u), analogRow(tile, {}, 15, false, u)},
        Alignment::leading);
}

// The small analog face, with the next event's symbol on an orange badge.
View smallAnalog(const ClockTile& tile) {
    const double h = tile.size.height;
    View face = AnalogClockFace{tile.now, tile.zone, true}.body({0.8 * h, 0.8 * h});
    if (!tile.nextEvent)
        return face;
    View badge = Symbol(eventSymbol(tile.nextEvent->kind))
                     .font(Font::system(0.13 * h, Weight::bold))
                     .foregroundStyle(Color::white)
                     .padding(0.04 * h)
                     .background(Circle().fill(Color::orange))
                     .offset(0.04 * h, -0.04 * h);
    return face.overlay(badge, Alignment::topTrailing);
}

// The small digital tile: the time without its AM/PM marker over the weekday (or
// the next event), each on one line and shrinking rather than leaving the card.
View smallDigital(const ClockTile& tile) {
    const double h = tile.size.height;
    View second = tile.nextEvent ? nextEventLine(*tile.nextEvent, tile.now, tile.zone, 0.15 * h)
                                 : Text(ClockTime::uppercased(ClockTime::skeletonText(tile.now, tile.zone, "EEE")))
                                       .font(Font::system(0.16 * h, Weight::medium))
                                       .foregroundStyle(primaryColor.opacity(0.82))
                                       .lineLimit(1)
                                       .minimumScaleFactor(0.5);
    return VStack(Alignment::center, 0,
                  {Text(ClockTime::hourAndMinute(tile.now, tile.zone))
                       .font(Font::rounded(0.3 * h, Weight::semibold).monospacedDigits())
                       .lineLimit(1)
                       .minimumScaleFactor(0.5),
                   second});
}

// The time-only tile: the time in the locale's form, as large as the tile's
// height allows, with the seconds in a long tile and the AM/PM marker in any
// wider than square; the next event, when there is one, under it.
View timeOnlyWide(const ClockTile& tile, WidgetLayoutClass layout) {
    const double h = tile.size.height;
    const bool small = layout == WidgetLayoutClass::small;
    const std::string time =
        small ? ClockTime::hourAndMinute(tile.now, tile.zone)
              : ClockTime::skeletonText(tile.now, tile.zone, layout == WidgetLayoutClass::large ? "jmmss" : "jmm");
    const double f = small ? 0.3 : tile.nextEvent ? 0.48 : 0.62;
    std::vector<View> items{Text(time)
                                .font(Font::rounded(f * h, Weight::semibold).monospacedDigits())
                                .lineLimit(1)
                                .minimumScaleFactor(0.5)
                                .testId("clock.timeOnly")};
    if (tile.nextEvent)
        items.push_back(nextEventLine(*tile.nextEvent, tile.now, tile.zone, 0.13 * h));
    return VStack(Alignment::center, 0, std::move(items)).padding(EdgeInsets{0, 0.1 * h, 0, 0.1 * h});
}

std::string twoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// The tall tile of a vertical dock: everything is sized by the width, so the
// hour stands over the minute instead of beside it.
View tallLayout(const ClockTile& tile, bool large) {
    const double w = tile.size.width;
    auto line = [](View text) { return text.lineLimit(1).minimumScaleFactor(0.5); };
    std::vector<View> items;
    if (tile.analog) {
        items.push_back(AnalogClockFace{tile.now, tile.zone, true}.body({0.84 * w, 0.84 * w}));
        items.push_back(line(Text(ClockTime::hourAndMinute(tile.now, tile.zone))
                                 .font(Font::rounded(0.24 * w, Weight::semibold).monospacedDigits())));
    } else {
        const DateComponents time = Calendar(tile.zone).components(tile.now);
        const int hour = tile.twelveHour ? (time.hour % 12 == 0 ? 12 : time.hour % 12) : time.hour;
        const Font font = Font::rounded(0.46 * w, Weight::semibold).monospacedDigits();
        items.push_back(
            VStack(Alignment::center, -0.08 * w,
                   {line(Text(twoDigits(hour)).font(font)), line(Text(twoDigits(time.minute)).font(font))}));
    }
    // The time-only style keeps the narrow tall tile for the time; a large one still has room for the date.
    if (large || (!tile.timeOnly && !tile.nextEvent)) {
        std::vector<View> date{line(Text(ClockTime::uppercased(ClockTime::skeletonText(tile.now, tile.zone, "EEE")))
                                        .font(Font::rounded(0.18 * w, Weight::semibold))
                                        .foregroundStyle(Color::red))};
        if (large)
            date.push_back(line(Text(ClockTime::skeletonText(tile.now, tile.zone, "d"))
                                    .font(Font::rounded(0.3 * w, Weight::regular).monospacedDigits())));
        items.push_back(VStack(Alignment::center, 0, std::move(date)));
    }
    if (tile.nextEvent)
        items.push_back(nextEventLine(*tile.nextEvent, tile.now, tile.zone, 0.16 * w));
    return VStack(Alignment::center, 0.06 * w, std::move(items));
}

} // namespace

bool ClockTile::showsSeconds() const {
    if (analog)
        return true;
    if (nextEvent && nextEvent->kind == ClockEvent::Kind::countdown)
        return true;
    return timeOnly && !ClockLayout::isTall(size) && ClockLayout::layoutClass(size) == WidgetLayoutClass::large;
}

double ClockTile::nextChange() const {
    const double t = now.secondsSince1970;
    // The time shown changes on the minute, or on the second where seconds show.
    double next = (showsSeconds() ? ui::TimelineSchedule::every(1) : ui::TimelineSchedule::everyMinute()).next(t);
    if (nextEvent) {
        const double at = nextEvent->date.secondsSince1970;
        // A countdown's seconds count to its end, not to the clock's seconds.
        if (nextEvent->kind == ClockEvent::Kind::countdown && at > t)
            next = std::min(next, ui::TimelineSchedule::every(1, at).next(t));
        // The next event's line changes once it is due.
        if (at > t)
            next = std::min(next, at);
    }
    return next;
}

View ClockTile::body() const {
    const double u = ClockLayout::unit(size);
    if (ClockLayout::isTall(size))
        return tallLayout(*this, ClockLayout::layoutClass(size) == WidgetLayoutClass::large)
            .foregroundStyle(primaryColor)
            .frame(Frame{.width = size.width, .height = size.height});
    if (analog) {
        const WidgetLayoutClass layout = ClockLayout::layoutClass(size);
        View content =
            layout == WidgetLayoutClass::small
                ? smallAnalog(*this)
                : analogWide(*this, layout == WidgetLayoutClass::large, u).padding(EdgeInsets{0, 3 * u, 0, 3 * u});
        return content.foregroundStyle(primaryColor).frame(Frame{.width = size.width, .height = size.height});
    }
    const WidgetLayoutClass layout = ClockLayout::layoutClass(size);
    if (timeOnly)
        return timeOnlyWide(*this, layout)
            .foregroundStyle(primaryColor)
            .frame(Frame{.width = size.width, .height = size.height});
    if (layout == WidgetLayoutClass::small)
        return smallDigital(*this)
            .foregroundStyle(primaryColor)
            .frame(Frame{.width = size.width, .height = size.height});
    return digitalWide(*this, layout == WidgetLayoutClass::large, u)
        .foregroundStyle(primaryColor)
        .frame(Frame{.width = size.width, .height = size.height, .alignment = Alignment::leading});
}

namespace ClockViews {

void registerAll(const Stores& stores) {
    registerReminders(stores.reminders);
    TimerStore& timer = stores.timer;
    TimerStore& pomodoro = stores.pomodoro;
    ClockEventsStore& events = stores.events;
    weather::WeatherStore& forecast = stores.weather;
    KindOptions::shared().registerOptions(KindOptions::Choice::pomodoro, KindOptions::Part::specific,
                                          [&pomodoro](const KindOptions::Context&) -> std::vector<FormSection> {
                                              return {PomodoroOptions{pomodoro}.body()};
                                          });
    WidgetPopupContent::shared().registerContent(
        WidgetPopupContent::Popup::clock, [&events](const WidgetPopupContext&) {
            // The view state is claimed again at every build; the form's first values
            // are those of the moment the popup opened.
            return ClockPopup(UserDefaults::standard(), events, MainQueue::shared().now()).scheduledBody();
        });
    WidgetPopupContent::shared().registerContent(
        WidgetPopupContent::Popup::calendar, [&events, &forecast](const WidgetPopupContext&) {
            const WeekRules rules = WeekRules::forLocale(std::string());
            CalendarView view(Calendar(TimeZone::current(), rules.firstWeekday), events.events());
            view.weather = forecast.snapshot.get();
            view.minimalDaysInFirstWeek = rules.minimalDaysInFirstWeek;
            return view.body(MainQueue::shared().now());
        });
    WidgetPopupContent::shared().registerContent(
        WidgetPopupContent::Popup::timer, [&timer](const WidgetPopupContext&) { return TimerPopup(timer).body(); });
    WidgetPopupContent::shared().registerContent(
        WidgetPopupContent::Popup::pomodoro,
        [&pomodoro](const WidgetPopupContext&) { return TimerPopup(pomodoro).body(); });
    // The card notes what it reads and asks to be built again when its face's
    // time changes: the dock need not build it every second to compare.
    WidgetRegistry::shared().registerCard(
        DockWidgetKind::clock,
        [&timer, &pomodoro, &events](const WidgetCardContext& card) {
            observeSetting(*UserDefaults::standard(), WidgetSettings::worldClockZones);
            auto zones = WorldClockZones::zones(WidgetSettings::worldClockZones.string(*UserDefaults::standard())
                                                    .value_or(WorldClockZones::defaultValue));
            if (card.style == WidgetStyle::timer)
                return timerCard(card.size, timer);
            if (card.style == WidgetStyle::pomodoro)
                return timerCard(card.size, pomodoro);
            static const bool twelveHour = ClockTime::isTwelveHour();
            observeSignal(events.didChange);
            const ClockTile tile{card.size,           MainQueue::shared().now(),
                                 TimeZone::current(), zones,
                                 events.next(),       card.style == WidgetStyle::analog,
                                 twelveHour,          card.style == WidgetStyle::timeOnly};
            ui::TimelineWakes::request(tile.nextChange());
            return tile.body();
        },
        WidgetCardUpdates::followReadsAndTimelines);
    WidgetRegistry::shared().registerCard(DockWidgetKind::calendar, [](const WidgetCardContext& card) {
        return CalendarTile{card.size, MainQueue::shared().now(), TimeZone::current(),
                            WeekRules::forLocale(std::string()), card.style}
            .body();
    });
}

} // namespace ClockViews

} // namespace harbex
