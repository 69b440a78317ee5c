#include "Widgets/Clock/Views/ClockTile.h"

#include "Widgets/Clock/Views/CalendarTile.h"

#include "Foundation/MainQueue.h"
#include "Widgets/Clock/ClockEventsStore.h"
#include "Widgets/Clock/ClockLayout.h"
#include "Widgets/Clock/ClockTime.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Framework/WorldClockZones.h"

namespace harbex {

using namespace ui;

namespace {

const Color primary = Color::white;

View clockText(Date now, const TimeZone& zone, double size, Weight weight) {
    const Calendar calendar(zone);
    return HStack(Alignment::firstTextBaseline, 0.1 * size,
                  {Text(calendar.format(now, "h:mm")).font(Font::rounded(size, weight).monospacedDigits()),
                   Text(calendar.format(now, "a")).font(Font::system(0.42 * size, Weight::semibold))
                       .foregroundStyle(primary.opacity(0.82))})
        .lineLimit(1)
        .fixedSize();
}

View nextEventLine(const ClockEvent& event, Date now, const TimeZone& zone, double font) {
    const std::string text = event.kind == ClockEvent::Kind::countdown ? ClockTime::remaining(event.date, now)
                                                                       : ClockTime::shortTime(event.date, zone);
    const char* symbol = event.kind == ClockEvent::Kind::alarm       ? "alarm.fill"
                         : event.kind == ClockEvent::Kind::countdown ? "hourglass"
                                                                     : "bell.fill";
    return HStack(Alignment::center, 0.25 * font,
                  {Symbol(symbol).font(Font::rounded(font, Weight::semibold)),
                   Text(text).font(Font::rounded(font, Weight::semibold).monospacedDigits())})
        .foregroundStyle(Color::orange)
        .lineLimit(1)
        .minimumScaleFactor(0.7);
}

View timeAndDate(const ClockTile& tile, double timeSize, double u) {
    View second = tile.nextEvent
                      ? nextEventLine(*tile.nextEvent, tile.now, tile.zone, 8.5 * u)
                      : Text(Calendar(tile.zone).format(tile.now, "EEE d MMM", "en_US"))
                            .font(Font::system(8.5 * u, Weight::medium))
                            .foregroundStyle(primary.opacity(0.82))
                            .lineLimit(1);
    return VStack(Alignment::leading, 0.5 * u, {clockText(tile.now, tile.zone, timeSize * u, Weight::semibold), second});
}

View worldCell(const std::string& identifier, const ClockTile& tile, double u) {
    auto zone = TimeZone::named(identifier);
    if (!zone)
        return Spacer(0);
    return VStack(Alignment::leading, 0.3 * u,
                  {Text(WorldClockZones::cityName(identifier)).font(Font::system(7 * u, Weight::medium))
                       .foregroundStyle(primary.opacity(0.7)).lineLimit(1),
                   clockText(tile.now, *zone, 11 * u, Weight::semibold),
                   Text(ClockLayout::offsetText(*zone, tile.now, tile.zone)).font(Font::system(6.5 * u, Weight::medium))
                       .foregroundStyle(primary.opacity(0.6)).lineLimit(1)});
}

} // namespace

View ClockTile::body() const {
    const double u = ClockLayout::unit(size);
    const WidgetLayoutClass layout = ClockLayout::layoutClass(size);
    if (layout == WidgetLayoutClass::small || ClockLayout::isTall(size))
        return VStack(Alignment::center, 0, {timeAndDate(*this, 15, u)})
            .foregroundStyle(primary)
            .frame(Frame{.width = size.width, .height = size.height});
    const std::size_t cities = layout == WidgetLayoutClass::large ? 3 : 1;
    std::vector<View> row{timeAndDate(*this, layout == WidgetLayoutClass::large ? 20 : 17, u), Spacer(2 * u)};
    for (std::size_t i = 0; i < std::min(cities, worldZones.size()); ++i)
        row.push_back(worldCell(worldZones[i], *this, u));
    return HStack(Alignment::center, 4 * u, std::move(row))
        .padding(3 * u)
        .foregroundStyle(primary)
        .frame(Frame{.width = size.width, .height = size.height, .alignment = Alignment::leading});
}

namespace ClockViews {

void registerAll() {
    WidgetRegistry::shared().registerCard(DockWidgetKind::clock, [](const WidgetCardContext& card) {
        auto zones = WorldClockZones::zones(
            UserDefaults::standard()->string(WorldClockZones::settingsKey).value_or(WorldClockZones::defaultValue));
        return ClockTile{card.size, MainQueue::shared().now(), TimeZone::current(), zones,
                         ClockEventsStore::shared().next()}
            .body();
    });
    WidgetRegistry::shared().registerCard(DockWidgetKind::calendar, [](const WidgetCardContext& card) {
        return CalendarTile{card.size, MainQueue::shared().now(), TimeZone::current(),
                            WeekRules::forLocale(std::string())}
            .body();
    });
}

} // namespace ClockViews

} // namespace harbex
