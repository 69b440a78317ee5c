/*
 * Lays out the calendar tile for every combination of size, orientation and design. The body picks
 * a tall or wide arrangement from the tile's size; each then chooses its parts by layout class and
 * design, and builds them from shared pieces such as the day page, the mini month, the text
 * columns and the week strip. Lengths scale with the tile, through its width when tall and its
 * height or layout unit when wide. Dates are worked out afresh from the tile's moment, zone and
 * week rules at each build.
 */
#include "Widgets/Clock/Views/CalendarTile.h"

#include "Widgets/Clock/ClockTime.h"
#include "Widgets/Framework/AIFittingText.h"

#include <string>
#include <vector>

namespace harbex {

using namespace ui;

namespace {

const Color primary = Color::white;

std::string weekText(Date date, const TimeZone& zone, WeekRules rules) {
    return "Week " + std::to_string(CalendarMath::weekOfYear(date, zone, rules));
}

int daysLeft(Date date, const TimeZone& zone) { return CalendarMath::daysLeftInYear(date, zone); }

} // namespace

// Everything scales with s, which is a reference length and not the resulting height: at s = 100
// the weekday is set at 16 pt and the day number at 40 pt. Callers pass a share of the tile's
// height or width. Text that doesn't fit may shrink to half its size.
View calendarDayPage(Date date, const TimeZone& zone, double s) {
    return VStack(Alignment::center, 0,
                  {Text(ClockTime::uppercased(ClockTime::skeletonText(date, zone, "EEE")))
                       .font(Font::system(0.16 * s, Weight::semibold))
                       .foregroundStyle(Color::red)
                       .lineLimit(1),
                   Text(ClockTime::skeletonText(date, zone, "d"))
                       .font(Font::rounded(0.4 * s, Weight::regular).monospacedDigits())
                       .foregroundStyle(primary)
                       .lineLimit(1)})
        .lineLimit(1)
        .minimumScaleFactor(0.5);
}

// Gives the width miniMonthView takes for the same arguments, without building it: seven cells of
// 0.95 r and six gaps of 0.25 r, or 8.15 r. At height 60 with 5 rows, r is 12 and the width 97.8.
// Change these factors together with those in miniMonthView.
double miniMonthWidth(Date date, const TimeZone& zone, WeekRules rules, double height) {
    const double r = height / CalendarMath::miniMonth(date, zone, rules).rows;
    return 7 * 0.95 * r + 6 * 0.25 * r;
}

View miniMonthView(Date date, const TimeZone& zone, WeekRules rules, double height) {
    const auto month = CalendarMath::miniMonth(date, zone, rules);
    // The grid shows only the month of `date`, so comparing day numbers is enough to find today.
    const int today = Calendar(zone).components(date).day;
    // The row height, from which the font, cell width and gaps derive. Fewer rows in the same
    // height make the whole month larger, and also wider.
    const double r = height / month.rows;
    std::vector<View> rows;
    for (int row = 0; row < month.rows; ++row) {
        std::vector<View> cells;
        for (int column = 0; column < 7; ++column) {
            // Zero marks a cell without a day. It becomes an empty text that still takes its
            // frame, so the columns stay aligned, and it can't match today, which is at least 1.
            const int day = month.day(row, column);
            cells.push_back(
                Text(day ? std::to_string(day) : "")
                    .font(Font::system(0.72 * r, day == today ? Weight::bold : Weight::regular).monospacedDigits())
                    .foregroundStyle(day == today ? Color::red : primary)
                    .frame(Frame{.width = 0.95 * r, .height = r, .alignment = Alignment::trailing})
                    .id(std::to_string(column)));
        }
        rows.push_back(HStack(Alignment::center, 0.25 * r, std::move(cells)).id(std::to_string(row)));
    }
    return VStack(Alignment::leading, 0, std::move(rows)).fixedSize();
}

// Falls back to the day design when no style is set or the style is not one this tile draws. The
// switch in wide() relies on this: its default case is the day design.
WidgetStyle CalendarTile::design() const {
    return style == WidgetStyle::week || style == WidgetStyle::month ? *style : WidgetStyle::day;
}

// Starts at 1 because the day page above the list already shows today.
std::vector<Date> CalendarTile::followingDays() const {
    const Calendar calendar(zone);
    const int count = ClockLayout::layoutClass(size) == WidgetLayoutClass::large ? 6 : 2;
    std::vector<Date> days;
    for (int i = 1; i <= count; ++i)
        days.push_back(calendar.addingDays(i, now));
    return days;
}

// The month name is followed by the given rows in the given order. Each kind of row has a fixed
// id, so a kind should appear only once in `rows`.
View CalendarTile::monthColumn(double u, const std::vector<MonthRow>& rows) const {
    // Offers the full month name first and the abbreviated one as the shorter choice.
    std::vector<View> lines{
        AIFittingText{{ClockTime::skeletonText(now, zone, "MMMM"), ClockTime::skeletonText(now, zone, "MMM")},
                      Font::system(11 * u, Weight::semibold)}
            .body()};
    const std::string year = ClockTime::skeletonText(now, zone, "y");
    const Font lineFont = Font::system(8.5 * u, Weight::medium).monospacedDigits();
    for (const MonthRow row : rows) {
        const std::string left = std::to_string(daysLeft(now, zone)) + " days left";
        // The days-left row has a long form with the year and a short one without it; the year and
        // week rows have a single form and shrink to half size at most.
        View line = row == MonthRow::year   ? Text(year).lineLimit(1).minimumScaleFactor(0.5)
                    : row == MonthRow::week ? Text(weekText(now, zone, rules)).lineLimit(1).minimumScaleFactor(0.5)
                                            : AIFittingText{{left + " in " + year, left}, lineFont}.body();
        lines.push_back(line.font(lineFont)
                            .foregroundStyle(primary.opacity(0.82))
                            .id(row == MonthRow::year   ? "year"
                                : row == MonthRow::week ? "week"
                                                        : "daysLeft"));
    }
    // Only the height is fixed. The width can still be squeezed, which is what gives the shorter
    // texts a use; callers that want the natural width add their own fixedSize().
    return VStack(Alignment::leading, 0.5 * u, std::move(lines)).fixedSize(false, true);
}

// Right-aligned, because the wide day layout puts it at the far end of the row. The fixed size
// keeps its lines from being shortened, so the month column beside it has to give way.
View CalendarTile::yearColumn(double u) const {
    auto line = [u](std::string text) {
        return Text(std::move(text))
            .font(Font::system(8.5 * u, Weight::medium))
            .foregroundStyle(primary.opacity(0.82))
            .lineLimit(1);
    };
    return VStack(Alignment::trailing, 0.5 * u,
                  {Text(weekText(now, zone, rules)).font(Font::system(10 * u, Weight::semibold)).lineLimit(1),
                   line("Day " + std::to_string(CalendarMath::dayOfYear(now, zone))),
                   line(std::to_string(daysLeft(now, zone)) + " left")})
        .font(Font::system(8.5 * u).monospacedDigits())
        .fixedSize();
}

// `cell` is the diameter of the day circle in layout units, not points. With u = 2 and cell = 13,
// the circle is 26 pt across and the number 15.6 pt.
View CalendarTile::weekStrip(double u, double cell) const {
    const Calendar calendar(zone);
    const Date start = CalendarMath::startOfWeek(now, zone, rules);
    std::vector<View> cells;
    for (int i = 0; i < 7; ++i) {
        const Date day = calendar.addingDays(i, start);
        const bool today = calendar.isSameDay(day, now);
        // Each column takes an equal share of the strip's width, so the distance between days
        // depends on the room given and not on `cell`.
        cells.push_back(
            VStack(Alignment::center, 2 * u,
                   {Text(ClockTime::skeletonText(day, zone, "EEEEE"))
                        .font(Font::system(8 * u, Weight::semibold))
                        .foregroundStyle(today ? Color::red : primary.opacity(0.55)),
                    Text(ClockTime::skeletonText(day, zone, "d"))
                        .font(Font::rounded(0.6 * cell * u, today ? Weight::bold : Weight::medium).monospacedDigits())
                        .foregroundStyle(today ? Color::white : primary)
                        .frame(cell * u, cell * u)
                        .background(Circle().fill(today ? Color::red : Color::clear))})
                .maxWidth()
                .id(std::to_string(static_cast<long long>(day.secondsSince1970))));
    }
    return HStack(Alignment::center, 0, std::move(cells));
}

// Puts the day page on top and one further block below it. Every measure derives from the width,
// the scarce side here; the height only matters through the layout class.
View CalendarTile::tall() const {
    const double w = size.width;
    const bool large = ClockLayout::layoutClass(size) == WidgetLayoutClass::large;
    std::vector<View> stack{calendarDayPage(now, zone, 1.05 * w)};
    if (design() == WidgetStyle::week) {
        std::vector<View> rows;
        for (const Date day : followingDays())
            rows.push_back(
                HStack(Alignment::center, 0.06 * w,
                       {Text(ClockTime::skeletonText(day, zone, "EEEEE")).foregroundStyle(primary.opacity(0.82)),
                        Text(ClockTime::skeletonText(day, zone, "d")).foregroundStyle(primary)})
                    .font(Font::rounded(0.17 * w, Weight::medium).monospacedDigits())
                    .id(std::to_string(static_cast<long long>(day.secondsSince1970))));
        stack.push_back(VStack(Alignment::center, 0.04 * w, std::move(rows)));
    } else if (design() == WidgetStyle::month && large) {
        stack.push_back(miniMonthView(now, zone, rules, 6 * w / 8.2));
    } else {
        // The large class has room for the full month name and adds the week number below; other
        // sizes use the abbreviated name alone.
        stack.push_back(Text(ClockTime::skeletonText(now, zone, large ? "MMMM" : "MMM"))
                            .font(Font::system(0.17 * w, Weight::semibold))
                            .lineLimit(1)
                            .minimumScaleFactor(0.5));
        if (large)
            stack.push_back(Text(weekText(now, zone, rules))
                                .font(Font::system(0.14 * w))
                                .foregroundStyle(primary.opacity(0.82))
                                .lineLimit(1)
                                .minimumScaleFactor(0.5));
    }
    return VStack(Alignment::center, 0.1 * w, std::move(stack));
}

View CalendarTile::wide() const {
    const double h = size.height;
    const double u = ClockLayout::unit(size);
    const WidgetLayoutClass layout = ClockLayout::layoutClass(size);
    // Returns before the design is looked at, so a small wide tile shows the day page whichever
    // design is chosen.
    if (layout == WidgetLayoutClass::small)
        return calendarDayPage(now, zone, h);
    const bool large = layout == WidgetLayoutClass::large;
    std::vector<View> row;
    // The gap between the parts of the row; the month design and the large day design replace it
    // below.
    double spacing = 6 * u;
    switch (design()) {
    case WidgetStyle::week:
        if (large) {
            // The month column gets its natural width here, so the week strip takes what is left
            // over.
            row = {monthColumn(u, {MonthRow::week}).fixedSize(),
                   Rectangle().fill(primary.opacity(0.22)).frame(1, 32 * u), weekStrip(u, 17)};
        } else {
            row = {weekStrip(u, 13.5)};
        }
        break;
    case WidgetStyle::month:
        spacing = 7 * u;
        // Only the large class fits the day page beside the grid. Without it, today is still
        // marked in red in the mini month.
        if (large)
            row = {calendarDayPage(now, zone, 0.9 * h).fixedSize(), miniMonthView(now, zone, rules, 0.84 * h),
                   monthColumn(u, {MonthRow::week, MonthRow::daysLeft})};
        else
            row = {miniMonthView(now, zone, rules, 0.84 * h), monthColumn(u, {MonthRow::year})};
        break;
    default:
        if (large) {
            spacing = 5 * u;
            // Uses smaller circles than the large week design, 13 units against 17, because the
            // day page shares the row.
            row = {calendarDayPage(now, zone, 0.88 * h).fixedSize(), monthColumn(u, {MonthRow::year}).fixedSize(),
                   weekStrip(u, 13)};
        } else {
            // The spacer pushes the year column to the far edge and keeps at least 2 u between the
            // two columns.
            row = {calendarDayPage(now, zone, h).fixedSize(), monthColumn(u, {MonthRow::year}), Spacer(2 * u),
                   yearColumn(u)};
        }
        break;
    }
    return HStack(Alignment::center, spacing, std::move(row))
        .frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::leading});
}

// White set here is the default for the whole tile; parts that set their own colour, such as the
// red weekday, keep it. The final frame holds the tile to its exact size whatever its content
// needs.
View CalendarTile::body() const {
    View content = ClockLayout::isTall(size) ? tall() : wide();
    return content.foregroundStyle(primary).frame(Frame{.width = size.width, .height = size.height});
}

} // namespace harbex
