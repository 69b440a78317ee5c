#include "Widgets/Clock/Views/CalendarTile.h"

#include <string>
#include <vector>

namespace harbex {

using namespace ui;

namespace {

const Color primary = Color::white;

View dayPage(Date now, const TimeZone& zone, double s) {
    const Calendar calendar(zone);
    return VStack(Alignment::center, 0,
                  {Text(calendar.format(now, "EEE", "en_US")).font(Font::system(0.2 * s, Weight::semibold))
                       .foregroundStyle(Color::red).lineLimit(1),
                   Text(calendar.format(now, "d")).font(Font::system(0.56 * s, Weight::regular).monospacedDigits())
                       .lineLimit(1)})
        .frame(Frame{.width = s, .height = s});
}

View monthColumn(Date now, const TimeZone& zone, double u) {
    const Calendar calendar(zone);
    auto line = [u](std::string text) {
        return Text(std::move(text)).font(Font::system(8.5 * u, Weight::medium).monospacedDigits())
            .foregroundStyle(primary.opacity(0.82)).lineLimit(1);
    };
    return VStack(Alignment::leading, 0.5 * u,
                  {Text(calendar.format(now, "MMMM", "en_US")).font(Font::system(11 * u, Weight::semibold)).lineLimit(1),
                   line("Day " + std::to_string(CalendarMath::dayOfYear(now, zone))),
                   line(std::to_string(CalendarMath::daysLeftInYear(now, zone)) + " left")})
        .fixedSize(true, true);
}

} // namespace

View miniMonthView(Date date, const TimeZone& zone, WeekRules rules, double height) {
    const auto month = CalendarMath::miniMonth(date, zone, rules);
    const int today = Calendar(zone).components(date).day;
    const double r = height / month.rows;
    std::vector<View> rows;
    for (int row = 0; row < month.rows; ++row) {
        std::vector<View> cells;
        for (int column = 0; column < 7; ++column) {
            const int day = month.day(row, column);
            View cell = Text(day ? std::to_string(day) : "")
                            .font(Font::system(0.72 * r, day == today ? Weight::bold : Weight::regular).monospacedDigits())
                            .foregroundStyle(day == today ? Color::red : primary)
                            .frame(Frame{.width = 0.95 * r, .height = r, .alignment = Alignment::trailing});
            cells.push_back(std::move(cell));
        }
        rows.push_back(HStack(Alignment::center, 0.25 * r, std::move(cells)));
    }
    return VStack(Alignment::leading, 0, std::move(rows));
}

View CalendarTile::body() const {
    const double u = ClockLayout::unit(size);
    const WidgetLayoutClass layout = ClockLayout::layoutClass(size);
    const double h = size.height;
    if (layout == WidgetLayoutClass::small || ClockLayout::isTall(size))
        return dayPage(now, zone, std::min(size.width, size.height) * 0.9)
            .foregroundStyle(primary)
            .frame(Frame{.width = size.width, .height = size.height});
    std::vector<View> row{dayPage(now, zone, (layout == WidgetLayoutClass::large ? 0.88 : 1.0) * h * 0.9),
                          monthColumn(now, zone, u)};
    if (layout == WidgetLayoutClass::large) {
        row.push_back(Spacer(2 * u));
        row.push_back(miniMonthView(now, zone, rules, 0.84 * h));
    }
    return HStack(Alignment::center, 5 * u, std::move(row))
        .padding(EdgeInsets{0, 3 * u, 0, 3 * u})
        .foregroundStyle(primary)
        .frame(Frame{.width = size.width, .height = size.height, .alignment = Alignment::leading});
}

} // namespace harbex
