/*
 * Builds the calendar popup from three pieces of view state: the mode, the date viewed and the day
 * selected. An empty date means "follow now", so an untouched popup moves on with the clock. Each
 * build reads the state, lays out either a month with its day column or a scrolling year, and
 * hands the buttons closures that write the state back. The grids share one helper that yields 42
 * days, whatever the month.
 */
#include "Widgets/Clock/Views/CalendarPopup.h"

#include "Widgets/Clock/ClockTime.h"
#include "Widgets/Clock/Views/DayDetail.h"
#include "Widgets/Controls/PopupControls.h"
#include "Widgets/Framework/FormSection.h"

#include <algorithm>

namespace harbex {

using namespace ui;

namespace CalendarGrid {

// Rotates the symbol list so that it lines up with the columns of gridDays. With a first weekday
// of 2, entries 1 to 6 come first and entry 0 is appended. The clamp keeps the split point between
// 0 and 6, so the list must hold a full week.
std::vector<std::string> orderedVeryShortWeekdaySymbols(const Calendar& calendar) {
    const std::vector<std::string> symbols = ClockTime::veryShortWeekdaySymbols();
    const int first = std::clamp(calendar.firstWeekday(), 1, 7);
    std::vector<std::string> ordered(symbols.begin() + (first - 1), symbols.end());
    ordered.insert(ordered.end(), symbols.begin(), symbols.begin() + (first - 1));
    return ordered;
}

std::vector<Date> gridDays(const Calendar& calendar, Date date) {
    const Date start = calendar.startOfMonth(date);
    // Counts the days of the previous month shown before the 1st. If the month starts on weekday 1
    // and weeks start on 2, (1 - 2 + 7) % 7 gives 6; without the + 7 the result would be negative.
    // Six leading days plus 31 make 37, so 42 cells hold any month.
    const int lead = ((calendar.weekday(start) - calendar.firstWeekday()) + 7) % 7;
    const Date first = calendar.addingDays(-lead, start);
    std::vector<Date> days;
    days.reserve(42);
    for (int i = 0; i < 42; ++i)
        days.push_back(calendar.addingDays(i, first));
    return days;
}

} // namespace CalendarGrid

// Leaves weather and minimalDaysInFirstWeek at their defaults; whoever builds the view sets them
// before calling body.
CalendarView::CalendarView(Calendar calendar, std::vector<ClockEvent> events)
    : calendar(std::move(calendar)), events(std::move(events)),
      mode(State<Mode>::at("calendarPopup.mode", Mode::month)),
      viewedDate(State<std::optional<Date>>::at("calendarPopup.viewedDate", std::nullopt)),
      selectedDay(State<std::optional<Date>>::at("calendarPopup.selectedDay", std::nullopt)) {}

// Const because it writes through the state handle and not to a member. The caller passes the date
// on screen as the starting point, since viewedDate may be empty. Stepping back to the current
// month stores a date there, yet body still counts it as today's month because it compares year
// and month.
void CalendarView::step(int count, Date from) const {
    viewedDate.set(
        calendar.adding(*mode == Mode::month ? Calendar::Component::month : Calendar::Component::year, count, from));
}

std::string CalendarView::title(Date date) const {
    return ClockTime::skeletonText(date, calendar.timeZone(), *mode == Mode::month ? "MMMMy" : "y");
}

View CalendarView::monthGrid(Date viewed, Date today) const {
    std::vector<View> cells;
    int position = 0;
    // Very short names can repeat within a week, so the id uses the position and not the symbol.
    for (const auto& symbol : CalendarGrid::orderedVeryShortWeekdaySymbols(calendar))
        cells.push_back(Text(symbol)
                            .font(Font::system(11, Weight::semibold))
                            .foregroundStyle(Style::secondary)
                            .frameHeight(18)
                            .id("weekday" + std::to_string(position++)));
    // With no selection this falls back to today, which isSelected then excludes, so no grey
    // circle is drawn.
    const Date selected = selectedDay->value_or(today);
    // The month number alone is enough: 42 days reach only into the neighbouring months, never
    // into the same month of another year.
    const int viewedMonth = calendar.components(viewed).month;
    for (const Date day : CalendarGrid::gridDays(calendar, viewed)) {
        const bool inMonth = calendar.components(day).month == viewedMonth;
        const bool isToday = calendar.isSameDay(day, today);
        const bool isSelected = !isToday && calendar.isSameDay(day, selected);
        // Disabled events leave no dot. The list is scanned once for each of the 42 cells.
        const bool hasEvent = std::any_of(events.begin(), events.end(), [&](const ClockEvent& event) {
            return event.isEnabled && calendar.isSameDay(event.date, day);
        });
        const Paint number = isToday   ? Paint(Color::white)
                             : inMonth ? Paint(Style::primary)
                                       : Paint(Style::secondary).opacity(0.45);
        // Today wins over the selection. Where nothing is to be marked, the shape is filled with a
        // clear colour instead of being left out, so every cell keeps the same height.
        const Paint circle = isToday      ? Paint(Color::red)
                             : isSelected ? Paint(Style::primary).opacity(0.12)
                                          : Paint(Color::clear);
        View label = VStack(Alignment::center, 2,
                            {Text(std::to_string(calendar.components(day).day))
                                 .font(Font::rounded(14, isToday ? Weight::bold : Weight::regular).monospacedDigits())
                                 .foregroundStyle(number)
                                 .frame(32, 32)
                                 .background(Circle().fill(circle)),
                             Circle().fill(hasEvent ? Paint(Color::orange) : Paint(Color::clear)).frame(4, 4)})
                         .frame(40, 43);
        // The button's closure holds copies of the state handles and not `this`, so it doesn't
        // depend on how long this view object lives.
        const auto selectedState = selectedDay;
        const auto viewedState = viewedDate;
        cells.push_back(Button(label, [selectedState, viewedState, day, isToday, inMonth] {
                            // Clicking today clears the selection instead of storing the date, so
                            // the day column goes on following the clock after midnight. It also
                            // lets the Today button become disabled again.
                            selectedState.set(isToday ? std::nullopt : std::optional<Date>(day));
                            // A dimmed day from a neighbouring month also turns the grid to that
                            // month. For today this still happens, although the selection is
                            // cleared.
                            if (!inMonth)
                                viewedState.set(day);
                        }).id("day" + std::to_string(static_cast<long long>(day.secondsSince1970))));
    }
    std::vector<GridColumn> columns(7, GridColumn::fixed(40));
    return Grid(columns, 2, std::move(cells));
}

View CalendarView::compactMonth(Date month, Date today) const {
    const int monthNumber = calendar.components(month).month;
    std::vector<View> cells;
    for (const Date day : CalendarGrid::gridDays(calendar, month)) {
        const bool inMonth = calendar.components(day).month == monthNumber;
        // The month check matters: today can also fall in the leading or trailing cells of a
        // neighbouring month, where it would paint a red capsule behind an empty text.
        const bool isToday = inMonth && calendar.isSameDay(day, today);
        // Days outside the month stay as empty cells so that the others keep their weekday column.
        cells.push_back(Text(inMonth ? std::to_string(calendar.components(day).day) : std::string())
                            .font(Font::rounded(10.5, isToday ? Weight::bold : Weight::medium).monospacedDigits())
                            .foregroundStyle(isToday ? Paint(Color::white) : Paint(Style::primary))
                            .frame(18, 13.5)
                            .background(Capsule().fill(isToday ? Paint(Color::red) : Paint(Color::clear))));
    }
    return Grid(std::vector<GridColumn>(7, GridColumn::flexible(10)), 0, std::move(cells));
}

View CalendarView::yearGrid(Date viewed, Date today) const {
    const int year = calendar.components(viewed).year;
    // If the calendar can't form January 1, the twelve months are counted from the viewed date
    // instead.
    const Date start = calendar.date({year, 1, 1}).value_or(viewed);
    const DateComponents now = calendar.components(today);
    std::vector<View> months;
    for (int i = 0; i < 12; ++i) {
        // Each month is reached from the same start and not from the one before it, so no error
        // can build up along the year.
        const Date month = calendar.adding(Calendar::Component::month, i, start);
        const DateComponents parts = calendar.components(month);
        const bool current = parts.year == now.year && parts.month == now.month;
        View label = VStack(Alignment::leading, 2,
                            {Text(ClockTime::skeletonText(month, calendar.timeZone(), "MMMM"))
                                 .font(Font::system(13, Weight::semibold))
                                 .foregroundStyle(current ? Paint(Color::red) : Paint(Style::primary)),
                             compactMonth(month, today)});
        const auto modeState = mode;
        const auto viewedState = viewedDate;
        months.push_back(Button(label,
                                [modeState, viewedState, month] {
                                    // Sets both states, so the click opens the chosen month in the
                                    // month grid. The selected day is left as it was.
                                    viewedState.set(month);
                                    modeState.set(Mode::month);
                                })
                             .maxWidth(Alignment::leading)
                             .testId("calendar.month" + std::to_string(i))
                             .id("month" + std::to_string(i)));
    }
    // Three rows of four months: 18 pt between the months of a row, 10 pt between rows.
    std::vector<View> rows;
    // Takes slices at 0, 4 and 8. The min keeps the end of a slice inside the vector should the
    // count stop being a multiple of four.
    for (std::size_t first = 0; first < months.size(); first += 4)
        rows.push_back(HStack(
            Alignment::top, 18,
            std::vector<View>(months.begin() + static_cast<std::ptrdiff_t>(first),
                              months.begin() + static_cast<std::ptrdiff_t>(std::min(first + 4, months.size())))));
    return VStack(Alignment::leading, 10, std::move(rows));
}

// Passes the week rules along with the day, so that the week numbers in the detail follow the same
// first weekday as the grid.
View CalendarView::dayColumn(Date day, Date today) const {
    return DayDetail{
        day, today, weather, events, calendar.timeZone(), WeekRules{calendar.firstWeekday(), minimalDaysInFirstWeek}}
        .body()
        .frame(Frame{.width = 196, .maxHeight = infinity, .alignment = Alignment::topLeading});
}

View CalendarView::body(Date now) const {
    const Date viewed = viewedDate->value_or(now);
    const Date selected = selectedDay->value_or(now);
    const Mode current = *mode;
    const DateComponents a = calendar.components(viewed), b = calendar.components(now);
    // True when pressing Today would change nothing. In year mode the month is ignored, so any
    // month of this year counts; a selected day makes it false in both modes.
    const bool onToday = a.year == b.year && (current == Mode::year || a.month == b.month) && !selectedDay->has_value();
    // The header closures capture this copy, events and weather included. Writing through it works
    // because a copied state handle still refers to the same state.
    const CalendarView view = *this;
    const auto modeState = mode;
    View header =
        HStack(Alignment::center, 8,
               {segmentedChoice({"Month", "Year"}, current == Mode::month ? 0 : 1,
                                [modeState](int index) { modeState.set(index == 0 ? Mode::month : Mode::year); })
                    .fixedSize(),
                Spacer(),
                HStack(Alignment::center, 2,
                       {Button(
                            Symbol("chevron.left"), [view, viewed] { view.step(-1, viewed); }, StillIconButtonStyle())
                            .help(std::string("Previous ") + modeName(current)),
                        Button(
                            Text("Today"),
                            [view] {
                                // Both are emptied and not set to now, which puts the popup back
                                // to following the clock. The mode stays as it is.
                                view.viewedDate.set(std::nullopt);
                                view.selectedDay.set(std::nullopt);
                            },
                            StillIconButtonStyle())
                            .disabled(onToday),
                        Button(
                            Symbol("chevron.right"), [view, viewed] { view.step(1, viewed); }, StillIconButtonStyle())
                            .help(std::string("Next ") + modeName(current))})});
    // Three rows of six-week months are taller than the popup's content under the header and
    // the title: the year scrolls, so that its last row is never cut off.
    View grid = current == Mode::year ? ScrollView(Axis::vertical, yearGrid(viewed, now))
                                            .frame(Frame{.maxWidth = infinity, .maxHeight = infinity})
                                            .testId("calendar.year")
                                            .id("year:" + std::to_string(a.year))
                                      : monthGrid(viewed, now);
    // Only the month layout ends in a spacer; in year mode the scroll view already takes the spare
    // height.
    View column = VStack(Alignment::leading, 10,
                         {header, Text(title(viewed)).font(Font::title2().weighted(Weight::semibold)).lineLimit(1),
                          grid, current == Mode::year ? EmptyView() : Spacer(0)})
                      .frame(Frame{.maxWidth = infinity, .alignment = Alignment::topLeading});
    // The year uses the full width, so the day column and its divider are left out.
    if (current == Mode::year)
        return column;
    return HStack(Alignment::top, 16, {column, Divider(), dayColumn(selected, now)});
}

} // namespace harbex
