/*
 * Checks the card that describes one day, from its small calculations up to the finished view.
 * Apart from the relative texts, the cases build a DayDetail from a day, the current time, an
 * optional forecast, a list of events and a time zone, so the results don't depend on the real
 * clock. Offsets, forecast and events are asked for directly, while body() is laid out and
 * searched for its texts with an Inspector. The last case also writes the card to a PNG.
 */
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/Clock/ClockTestSupport.h"
#include "Widgets/Clock/ClockTime.h"
#include "Widgets/Clock/Views/DayDetail.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace harbex {
namespace daydetailtests {

using namespace ui;
using namespace testing_clock;

// Dereferenced during static initialisation, so the zone must be found before the first test
// starts.
const TimeZone london = *TimeZone::named("Europe/London");

ClockEvent event(ClockEvent::Kind kind, Date date, std::string title = {}, bool enabled = true) {
    ClockEvent e;
    e.kind = kind;
    e.date = date;
    e.title = std::move(title);
    e.isEnabled = enabled;
    return e;
}

TEST(DayDetail, RelativeTexts) {
    const std::pair<int, const char*> cases[] = {{-1, "Yesterday"}, {0, "Today"},       {1, "Tomorrow"},
                                                 {3, "In 3 days"},  {-3, "3 days ago"}, {1200, "In 1200 days"}};
    for (const auto& [days, text] : cases)
        EXPECT_EQ(DayDetail::relativeText(days), text) << days;
}

// The clocks go forward on 28 March 2027, so from 23:30 on the 27th to 23:50 on the 28th only 23
// hours 20 minutes pass. Dividing the hours by 24 would give 0 here, yet one midnight lies
// between.
TEST(DayDetail, TheOffsetCountsMidnightsNotHours) {
    const Date today = at(london, 2027, 3, 27, 23, 30);
    // Across the spring change: late tomorrow evening and just after midnight are both tomorrow.
    EXPECT_EQ((DayDetail{at(london, 2027, 3, 28, 23, 50), today, {}, {}, london}).dayOffset(), 1);
    EXPECT_EQ((DayDetail{at(london, 2027, 3, 28, 0, 5), today, {}, {}, london}).dayOffset(), 1);
    // Over 47 hours back, but still only one midnight away, so -1 and not -2.
    EXPECT_EQ((DayDetail{at(london, 2027, 3, 26, 0, 5), today, {}, {}, london}).dayOffset(), -1);
}

// 29 February is day 31 + 29 = 60 of a leap year. No forecast is passed, so the word "Weather"
// must not appear either.
TEST(DayDetail, FactsOfLeapDayAndYearsEnd) {
    const View leap =
        DayDetail{at(london, 2028, 2, 29, 12, 0), at(london, 2028, 2, 29, 9, 0), {}, {}, london, {2, 4}}.body();
    Inspector leapInspector(leap.frame(196, 400), {196, 400});
    EXPECT_TRUE(leapInspector.find("60 of 366"));
    EXPECT_TRUE(leapInspector.find("TUESDAY"));
    EXPECT_TRUE(leapInspector.find("Today"));
    EXPECT_FALSE(leapInspector.find("Weather"));
    const View end =
        DayDetail{at(london, 2027, 12, 31, 12, 0), at(london, 2027, 12, 28, 9, 0), {}, {}, london, {2, 4}}.body();
    Inspector endInspector(end.frame(196, 400), {196, 400});
    EXPECT_TRUE(endInspector.find("365 of 365"));
    EXPECT_TRUE(endInspector.find("In 3 days"));
    EXPECT_TRUE(endInspector.find("52")); // ISO week 52 of 2027
}

TEST(DayDetail, ForecastOfTheDayOnly) {
    // Two neighbouring days with different values, so picking the wrong entry would show in the
    // text.
    weather::WeatherSnapshot snapshot;
    snapshot.daily = {{at(london, 2027, 5, 13, 0, 0), 61, 18, 9, {}},
                      {at(london, 2027, 5, 14, 0, 0), 2, 21.5, -0.5, {}}};
    const DayDetail detail{at(london, 2027, 5, 14, 15, 0), at(london, 2027, 5, 13, 9, 0), snapshot, {}, london};
    // Stops here if there is no forecast, as the next check dereferences it.
    ASSERT_TRUE(detail.forecast());
    // Halves round away from zero: 21.5 becomes 22 and -0.5 becomes -1, not 0.
    EXPECT_EQ(DayDetail::temperatures(*detail.forecast()), "22° / -1°");
    EXPECT_FALSE(
        (DayDetail{at(london, 2027, 5, 20, 15, 0), at(london, 2027, 5, 13, 9, 0), snapshot, {}, london}).forecast());
}

TEST(DayDetail, TheThreeEarliestEnabledEventsOfTheStoredDay) {
    const Date day = at(london, 2027, 5, 14, 12, 0);
    std::vector<ClockEvent> events{
        event(ClockEvent::Kind::reminder, at(london, 2027, 5, 14, 18, 0), "Bins"),
        event(ClockEvent::Kind::alarm, at(london, 2027, 5, 14, 7, 0)),
        event(ClockEvent::Kind::alarm, at(london, 2027, 5, 14, 6, 0), "Off", false),
        event(ClockEvent::Kind::countdown, at(london, 2027, 5, 14, 9, 30), "Tea"),
        event(ClockEvent::Kind::reminder, at(london, 2027, 5, 14, 9, 30), "Same time, later in the list"),
        event(ClockEvent::Kind::alarm, at(london, 2027, 5, 15, 7, 0), "Daily, stored tomorrow"),
    };
    // Repeating daily doesn't bring the event onto the 14th: its stored date, the 15th, decides.
    // The index depends on the order of the list above.
    events[5].repeatsDaily = true;
    const DayDetail detail{day, at(london, 2027, 5, 13, 9, 0), std::nullopt, events, london};
    const auto listed = detail.daysEvents();
    // Four of the six remain: the disabled alarm and the one stored on the 15th drop out. The list
    // itself is not cut to three; the card does that, which is why "Bins" is missing from the view
    // at the end.
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0].kind, ClockEvent::Kind::alarm);
    EXPECT_EQ(listed[1].title, "Tea");
    // Equal times keep the order of the list, so "Tea" stays ahead of this one.
    EXPECT_EQ(listed[2].title, "Same time, later in the list");

    weather::WeatherSnapshot snapshot;
    snapshot.daily = {{at(london, 2027, 5, 14, 0, 0), 61, 17.4, 8.6, {}}};
    const View view = DayDetail{day, at(london, 2027, 5, 13, 9, 0), snapshot, events, london, {2, 4}}
                          .body()
                          .frame(Frame{.width = 196, .height = 380, .alignment = Alignment::topLeading})
                          .padding(16)
                          .background(Color(0.14, 0.15, 0.19))
                          .colorScheme(ColorScheme::dark);
    const Size size = sizeThatFits(view, Proposal{});
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    ASSERT_TRUE(writePng(view, size, 2, std::string(HARBEX_PNG_DIR) + "/DayDetail.png"));
    Inspector inspector(view, size);
    // The expected time comes from the same formatter, so the check doesn't fix one way of writing
    // times.
    EXPECT_TRUE(inspector.find(ClockTime::shortTime(at(london, 2027, 5, 14, 7, 0), london) + "  Alarm"));
    EXPECT_TRUE(inspector.find("17° / 9°"));
    EXPECT_TRUE(inspector.find("Tomorrow"));
    EXPECT_FALSE(inspector.find(ClockTime::shortTime(at(london, 2027, 5, 14, 18, 0), london) + "  Bins"));
}

} // namespace daydetailtests
} // namespace harbex
