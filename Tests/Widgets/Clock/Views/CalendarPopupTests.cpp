/*
 * Tests the calendar popup from its day grid up to its rendered month and year views. The grid
 * tests call static helpers with calendars that differ in their first weekday. The view tests
 * share a fixture with a fixed moment and two events: they set the view's state first, then build
 * its body for that moment, and look for texts in the result. The scrolling test uses a live scene
 * instead, because positions have to be read again after the scroll. The last test checks that
 * registration gives the calendar popup its content.
 */
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Scene.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/Clock/ClockEventsStore.h"
#include "Widgets/Clock/RemindersStore.h"
#include "Widgets/Clock/TimerStore.h"
#include "Widgets/Clock/Views/CalendarPopup.h"
#include "Widgets/Clock/Views/ClockTile.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Weather/WeatherStore.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace harbex {
namespace {

using namespace ui;

std::string calendarPngPath(const std::string& name) {
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

const TimeZone london = *TimeZone::named("Europe/London");

TEST(CalendarGrid, WeekdayHeaderStartsOnTheFirstWeekday) {
    // The calendar's second argument is the first weekday, where 1 is Sunday and 2 is Monday.
    EXPECT_EQ(CalendarGrid::orderedVeryShortWeekdaySymbols(Calendar(london, 2)),
              (std::vector<std::string>{"M", "T", "W", "T", "F", "S", "S"}));
    EXPECT_EQ(CalendarGrid::orderedVeryShortWeekdaySymbols(Calendar(london, 1)),
              (std::vector<std::string>{"S", "M", "T", "W", "T", "F", "S"}));
}

TEST(CalendarGrid, SixWeeksWithTheRightLeadingDays) {
    struct Case {
        int year, month, firstWeekday;
        int firstShownMonth, firstShownDay, lastShownMonth, lastShownDay;
    };
    // The grid always has 42 cells, so the days after the month make up the rest. With weeks from
    // Sunday, May 2027 has six days of April before it and five of June after it: 6 + 31 + 5 = 42.
    const Case cases[] = {
        {2027, 2, 2, 2, 1, 3, 14}, // a 28-day February that begins on a Monday: no leading days, 14 of March
        {2027, 5, 2, 4, 26, 6, 6}, // May 2027 begins on a Saturday: five leading days
        {2027, 5, 1, 4, 25, 6, 5}, // the same month, weeks from Sunday
    };
    for (const Case& c : cases) {
        const Calendar calendar(london, c.firstWeekday);
        const auto days = CalendarGrid::gridDays(calendar, *calendar.date({c.year, c.month, 15, 12}));
        // Fatal, because front() and back() below need a grid that is not empty.
        ASSERT_EQ(days.size(), 42u);
        EXPECT_EQ(calendar.components(days.front()).month, c.firstShownMonth) << c.month;
        EXPECT_EQ(calendar.components(days.front()).day, c.firstShownDay) << c.month;
        EXPECT_EQ(calendar.components(days.back()).month, c.lastShownMonth) << c.month;
        EXPECT_EQ(calendar.components(days.back()).day, c.lastShownDay) << c.month;
    }
}

struct CalendarPopupTest : ::testing::Test {
    Calendar calendar{london, 2};
    Date now = *calendar.date({2027, 5, 12, 9, 30});

    std::vector<ClockEvent> events() const {
        ClockEvent alarm;
        alarm.date = *calendar.date({2027, 5, 20, 7, 0});
        ClockEvent off;
        off.date = *calendar.date({2027, 5, 22, 7, 0});
        off.isEnabled = false;
        return {alarm, off};
    }

    View sheet(const View& popup) const {
        return popup.frame(Frame{.width = 520, .height = 360, .alignment = Alignment::topLeading})
            .padding(16)
            .background(RoundedRectangle(14).fill(Color(0.14, 0.15, 0.19)))
            .colorScheme(ColorScheme::dark);
    }
};

TEST_F(CalendarPopupTest, MonthViewRendersAndSteppingFromTheLastOfJanuary) {
    CalendarView view(calendar, events());
    view.selectedDay.set(*calendar.date({2027, 5, 20}));
    const View popup = sheet(view.body(now));
    const Size size = sizeThatFits(popup, Proposal{});
    ASSERT_TRUE(writePng(popup, size, 2, calendarPngPath("CalendarPopupMonth")));
    Inspector inspector(popup, size);
    EXPECT_TRUE(inspector.find("May 2027"));
    EXPECT_TRUE(inspector.find("THURSDAY"));
    // Counted in calendar days from the 12th to the 20th. Even the alarm at 07:00 on the 20th is
    // less than eight times 24 hours after 09:30 on the 12th, so dividing the elapsed time and
    // rounding down would give seven.
    EXPECT_TRUE(inspector.find("In 8 days"));

    // February has no 31st, so a step that only raised the month number could spill over into
    // March. The second step starts from the date the first one stored and must reach March,
    // neither staying in February nor skipping a month.
    view.step(1, *calendar.date({2027, 1, 31, 12}));
    EXPECT_EQ(calendar.components(*view.viewedDate.value()).month, 2);
    view.step(1, *view.viewedDate.value());
    EXPECT_EQ(calendar.components(*view.viewedDate.value()).month, 3);
}

TEST_F(CalendarPopupTest, YearViewRendersAndHasNoDetail) {
    CalendarView view(calendar, events());
    view.mode.set(CalendarView::Mode::year);
    const View popup = sheet(view.body(now));
    const Size size = sizeThatFits(popup, Proposal{});
    ASSERT_TRUE(writePng(popup, size, 2, calendarPngPath("CalendarPopupYear")));
    Inspector inspector(popup, size);
    EXPECT_TRUE(inspector.find("2027"));
    EXPECT_TRUE(inspector.find("September"));
    EXPECT_FALSE(inspector.find("Wednesday"));
}

// In the popup's 360 pt the year view's last row of months is not cut off: it
// is scrolled to, whole.
TEST_F(CalendarPopupTest, TheYearViewsLastRowCanBeSeenWhole) {
    CalendarView view(calendar, events());
    view.mode.set(CalendarView::Mode::year);
    // The view lives outside the builder, so its year mode holds however often the scene builds
    // the body. No padding is added here, so the popup's lower edge lies at exactly 360.
    Scene scene(
        [&] { return view.body(now).frame(Frame{.width = 520, .height = 360, .alignment = Alignment::topLeading}); },
        {520, 360});
    scene.update();
    Inspector inspector(scene);
    // A function and not a stored frame, since scrolling moves the month. Months count from 0 in
    // these ids, so 11 is December.
    const auto december = [&] { return inspector.frame(inspector.get(TestId{"calendar.month11"})); };
    const Rect year = inspector.frame(inspector.get(TestId{"calendar.year"}));
    EXPECT_LE(year.maxY(), 360.5) << "the year scrolls inside the popup";
    EXPECT_GE(year.height(), 250) << "in all the room under the title";
    // When the row already fits, no scroll is sent. The two checks after this hold for both cases,
    // and the one on minY also catches a scroll that goes too far.
    if (december().maxY() > 360) {
        inspector.scroll(inspector.get(TestId{"calendar.year"}), 0, 400);
        scene.advance(1);
        scene.update();
    }
    EXPECT_LE(december().maxY(), 360.5) << "December's small month ends inside the popup, its last week too";
    EXPECT_GE(december().minY(), 0);
}

TEST_F(CalendarPopupTest, RegisteredForTheCalendarKind) {
    ClockViews::registerAll({ClockEventsStore::shared(), RemindersStore::shared(), TimerStore::timer(),
                             TimerStore::pomodoro(), weather::WeatherStore::shared()});
    EXPECT_TRUE(WidgetPopupContent::shared().hasContent(WidgetPopupContent::Popup::calendar));
}

} // namespace
} // namespace harbex
