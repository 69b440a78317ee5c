/*
 * Renders the clock, calendar and timer tiles in many sizes and checks which texts they show and
 * whether these fit. Each rendering test builds tiles for a fixed moment, and most gather them in
 * a sheet that is written to a PNG for people to look at. Texts are checked by two routes: an
 * inspector searches a finished view, and the helpers at the top read a layout tree to work out
 * which of a text's candidates is shown and whether it is cut. Some tests change the default
 * locale or the text measure, which are shared by the whole process, and put them back afterwards.
 */
#include "Foundation/MainQueue.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/Clock/ClockEventsStore.h"
#include "Widgets/Clock/RemindersStore.h"
#include "Widgets/Clock/TimerStore.h"
#include "Widgets/Clock/Views/CalendarTile.h"
#include "Widgets/Clock/Views/ClockTile.h"
#include "Widgets/Framework/AIFittingText.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Framework/WidgetSettingsPanel.h"
#include "Widgets/Weather/WeatherStore.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <unicode/locid.h>

namespace harbex {
namespace clocktilerendertests {

using namespace ui;

std::string pngPath(const std::string& name) {
    // Called for each picture, as any test may be the first or the only one to run; an existing
    // directory is not an error.
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

// A one-line text as the layout shows it: the candidate its width takes (the first
// whose natural width fits, else the last) and whether that one is whole, shrunk no
// further than its minimum scale allows, or cut with an ellipsis.
struct ShownText {
    std::string text;
    bool whole = true;
};

std::vector<ShownText> shownTexts(const LayoutNode& root) {
    std::vector<ShownText> shown;
    visit(root, [&](const LayoutNode& node) {
        const TextProps& text = node.node->text;
        // Passes over anything that is not a text, hidden texts, and texts that may wrap and have
        // no shorter form. A text with shorter forms is kept whatever its line limit, because the
        // choice among them is what the tests look at.
        if (node.node->kind != Kind::text || node.node->isHidden || (text.lineLimit != 1 && text.shorter.empty()))
            return true;
        // The order matters: the full text comes first, then the shorter ones as the view lists
        // them, and the search below stops at the first that fits.
        std::vector<std::string> candidates{text.string};
        candidates.insert(candidates.end(), text.shorter.begin(), text.shorter.end());
        const auto natural = [&](const std::string& c) {
            // Measured in the font the node inherited and with nothing proposed, so the result is
            // the width the text would like and not the width it was given.
            return sizeThatFits(Text(c).font(node.environment.font).lineLimit(1), Proposal{}).width;
        };
        // Half a point of slack, so that rounding in the layout does not make a text that fits
        // count as too wide.
        const double room = node.frame.width() + 0.5;
        // Stays the choice when no candidate fits; the last one is then shown shrunk or cut.
        std::string chosen = candidates.back();
        for (const std::string& c : candidates)
            if (natural(c) <= room) {
                chosen = c;
                break;
            }
        // A text may shrink to its minimum scale before it is cut. With a natural width of 50 and
        // a scale of 0.8 it needs 40, which is whole in a frame 40 wide and cut in one 38 wide.
        // The cap at 1 keeps a larger scale from asking for more than the natural width.
        shown.push_back({chosen, natural(chosen) * std::min(1.0, text.minimumScale) <= room});
        return true;
    });
    return shown;
}

// The texts a layout shows, cut ones marked with an ellipsis: "London Same ti…".
std::string described(const std::vector<ShownText>& texts) {
    // Used in failure messages, where the whole row helps to see which candidate was taken.
    std::string out;
    for (const ShownText& t : texts)
        out += (out.empty() ? "" : " | ") + t.text + (t.whole ? "" : "…");
    return out;
}

// Whether `text` is among those shown; the locale's narrow spaces ("1:42 AM") count as spaces.
bool shows(const std::vector<ShownText>& texts, const std::string& text) {
    const auto plain = [](std::string s) {
        // Both spaces take several bytes in UTF-8, three for the first and two for the second, so
        // the whole length is replaced by one plain space. Each pass removes one of them, which
        // ends the loop.
        for (const std::string space : {"\u202f", "\u00a0"})
            for (std::size_t at; (at = s.find(space)) != std::string::npos;)
                s.replace(at, space.size(), " ");
        return s;
    };
    // Compares whole texts, not parts: "Mon, Dec 28" is not found in "Monday, December 28", so a
    // test can tell the short form from the long one. The text asked for is not converted and must
    // be written with plain spaces.
    return std::any_of(texts.begin(), texts.end(), [&](const ShownText& t) { return plain(t.text) == text; });
}

TEST(ClockTileRender, EverySizeWithAndWithoutTheNextEvent) {
    const TimeZone zone = *TimeZone::named("Europe/London");
    const Date now = *Calendar(zone).date({2027, 1, 10, 21, 47, 5});
    ClockEvent countdown;
    countdown.kind = ClockEvent::Kind::countdown;
    // 754 seconds are 12 minutes and 34 seconds, the text looked for below.
    countdown.date = now + 754;
    std::vector<View> rows;
    for (bool withEvent : {false, true}) {
        std::vector<View> cards;
        for (auto size : WidgetSizes::allCases) {
            const Size card = WidgetSettingsPanel::previewSize(52, size, false);
            const auto geometry = WidgetCardGeometry::of(card);
            ClockTile tile{geometry.contentSize,
                           now,
                           zone,
                           {"Asia/Tokyo", "America/New_York", "Asia/Kathmandu"},
                           withEvent ? std::optional<ClockEvent>(countdown) : std::nullopt};
            cards.push_back(tile.body()
                                .padding(EdgeInsets{geometry.verticalInset, geometry.horizontalInset,
                                                    geometry.verticalInset, geometry.horizontalInset})
                                .background(RoundedRectangle(12).fill(Color(0.12, 0.13, 0.18))));
        }
        rows.push_back(HStack(Alignment::center, 14, std::move(cards)));
    }
    const View sheet =
        VStack(Alignment::leading, 14, std::move(rows)).padding(20).background(Rectangle().fill(Color(0.3, 0.32, 0.4)));
    const Size size = sizeThatFits(sheet, Proposal{});
    ASSERT_TRUE(writePng(sheet, size, 3, pngPath("ClockTiles")));
    Inspector inspector(sheet, size);
    EXPECT_TRUE(inspector.find("9:47"));
    EXPECT_TRUE(inspector.find("12:34")); // the countdown in the date's place
    // Kathmandu is 5 hours 45 minutes ahead of London in winter; 5.75 hours are shown with one
    // decimal as 5.8.
    EXPECT_TRUE(inspector.find("+5.8h")); // Kathmandu, on the large tile
    EXPECT_TRUE(inspector.find("Tokyo"));
}

// Midnight in a twelve-hour locale is the widest time ("12:00" and "AM"), and a
// September Wednesday the longest date: at every size the dock gives a card, on
// a horizontal and a vertical dock, every text and picture stays inside it.
TEST(ClockTileRender, EveryTextStaysInsideTheCardAtTheDocksSizes) {
    const TimeZone zone = *TimeZone::named("America/New_York");
    const struct {
        const char* name;
        DateComponents time;
        bool twelveHour;
    } times[] = {
        {"midnight, twelve-hour", {2027, 9, 29, 0, 0}, true},
        {"late evening, twelve-hour", {2027, 9, 29, 23, 58}, true},
        {"late evening, 24-hour", {2027, 9, 29, 23, 58}, false},
    };
    ClockEvent alarm;
    alarm.kind = ClockEvent::Kind::alarm;
    std::vector<View> rows;
    for (const auto& t : times) {
        const Date now = *Calendar(zone).date(t.time);
        // Puts the alarm at a time with a two-digit hour, so that it is wide as well: 10:59 after
        // midnight, and 10:57 the next morning after 23:58.
        alarm.date = now + 10 * 3600 + 59 * 60;
        for (const bool analog : {false, true})
            for (const bool withEvent : {false, true}) {
                // One row for each time, face and event, 3 * 2 * 2 = 12 in all. Within a row the
                // cards run through both icon sizes, both dock directions and all widget sizes.
                std::vector<View> cards;
                for (const double icon : {40.0, 64.0})
                    for (const bool vertical : {false, true})
                        for (auto widgetSize : WidgetSizes::allCases) {
                            const auto geometry =
                                WidgetCardGeometry::of(WidgetSettingsPanel::previewSize(icon, widgetSize, vertical));
                            // The layout gets the content size, without the insets, so the frames
                            // below are compared with 0 and with this width and height.
                            const Size card = geometry.contentSize;
                            const ClockTile tile{card,
                                                 now,
                                                 zone,
                                                 {"Asia/Tokyo", "America/Los_Angeles", "Asia/Kathmandu"},
                                                 withEvent ? std::optional(alarm) : std::nullopt,
                                                 analog,
                                                 t.twelveHour};
                            // The layout points into the view's nodes: the view must outlive it.
                            const View body = tile.body();
                            const LayoutNode root = layout(body, card);
                            visit(root, [&](const LayoutNode& node) {
                                if (node.node->kind == Kind::text || node.node->kind == Kind::image) {
                                    const Rect f = node.frame;
                                    // Each edge may lie up to half a point outside, which leaves
                                    // room for rounding but not for a text that really sticks out.
                                    EXPECT_TRUE(f.minX() >= -0.5 && f.minY() >= -0.5 && f.maxX() <= card.width + 0.5 &&
                                                f.maxY() <= card.height + 0.5)
                                        << t.name << (analog ? ", analog" : ", digital")
                                        << (withEvent ? ", with an alarm" : "") << ": a " << card.width << "×"
                                        << card.height << " card draws " << node.key << " at " << f.minX() << ","
                                        << f.minY() << " " << f.width() << "×" << f.height();
                                    // A time is never broken after its colon onto a second line.
                                    if (node.node->kind == Kind::text &&
                                        node.node->text.string.find(':') != std::string::npos) {
                                        // The shape gives a broken line away: a time on one line
                                        // is wider than it is high, while "12:" above "00" would
                                        // be about as high as it is wide or higher.
                                        EXPECT_GT(f.width(), f.height()) << t.name << ": \"" << node.node->text.string
                                                                         << "\" is " << f.width() << "×" << f.height();
                                    }
                                }
                                return true;
                            });
                            // Built a second time for the picture, with the insets round it; the
                            // body above serves the layout check and ends with this pass.
                            cards.push_back(tile.body()
                                                .padding(EdgeInsets{geometry.verticalInset, geometry.horizontalInset,
                                                                    geometry.verticalInset, geometry.horizontalInset})
                                                .background(RoundedRectangle(12).fill(Color(0.12, 0.13, 0.18))));
                        }
                rows.push_back(HStack(Alignment::center, 10, std::move(cards)));
            }
    }
    const View sheet =
        VStack(Alignment::leading, 10, std::move(rows)).padding(20).background(Rectangle().fill(Color(0.3, 0.32, 0.4)));
    ASSERT_TRUE(writePng(sheet, sizeThatFits(sheet, Proposal{}), 2, pngPath("ClockTilesAtTheDocksSizes")));
}

// The small card shows the time without its marker over the weekday; the tall
// card of a vertical dock stands the hour over the minute.
TEST(ClockTileRender, TheSmallAndTheTallCardsShowTheirOwnTexts) {
    const TimeZone zone = *TimeZone::named("America/New_York");
    const Date now = *Calendar(zone).date({2027, 9, 29, 0, 5});
    // The fields after the zone are the world clocks, the event, the analog face and the
    // twelve-hour form. Five past midnight reads 12:05 in that form, so an hour shown as 0 would
    // fail here.
    Inspector small(ClockTile{{44, 44}, now, zone, {}, std::nullopt, false, true}.body(), {44, 44});
    EXPECT_TRUE(small.find("12:05"));
    EXPECT_TRUE(small.find("WED"));
    EXPECT_FALSE(small.find("AM"));
    Inspector tall(ClockTile{{44, 150}, now, zone, {}, std::nullopt, false, true}.body(), {44, 150});
    // The hour and the minute are two separate texts on the tall card, so they are looked for one
    // by one. The minute keeps its leading zero.
    EXPECT_TRUE(tall.find("12"));
    EXPECT_TRUE(tall.find("05"));
    EXPECT_TRUE(tall.find("WED"));
    EXPECT_TRUE(tall.find("29")); // a large tall card adds the day
}

// The time-only style: the time alone, in the locale's form, with the seconds only in a long tile and
// the AM/PM marker only in one wider than square; the next event, when there is one, under a smaller time.
TEST(ClockTileRender, TheTimeOnlyStyleShowsTheTimeAlone) {
    const TimeZone zone = *TimeZone::named("America/New_York");
    const Date now = *Calendar(zone).date({2027, 9, 29, 21, 47, 5});
    ClockEvent alarm;
    alarm.kind = ClockEvent::Kind::alarm;
    alarm.date = now + 3600;
    struct Case {
        const char* locale;
        Size size;
        bool withEvent;
        std::string time; // in the locale's form; "\u202f" is ICU's narrow space before the marker
    };
    // The widths are one, two and four times the height: the square has neither marker nor
    // seconds, twice as wide brings the marker, four times the seconds. The tiles all ask for the
    // twelve-hour form, yet en_GB shows 21:47, because in this style the locale decides.
    const Case cases[] = {
        {"en_US", {44, 44}, false, "9:47"},
        {"en_US", {104, 52}, false, "9:47\u202fPM"},
        {"en_US", {208, 52}, false, "9:47:05\u202fPM"},
        {"en_GB", {208, 52}, false, "21:47:05"},
        {"en_GB", {104, 52}, true, "21:47"},
    };
    std::vector<View> cards;
    for (const Case& c : cases) {
        // Names the locale and the width in each failure, since the checks below are the same
        // lines for all cases.
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(int(c.size.width)));
        UErrorCode status = U_ZERO_ERROR;
        // ICU's default locale belongs to the whole process, so it is kept here and put back as
        // soon as the body is built. That is early enough for the checks, because the time is
        // already formatted as a string in the finished view.
        const icu::Locale previous = icu::Locale::getDefault();
        icu::Locale::setDefault(icu::Locale(c.locale), status);
        ClockTile tile{c.size, now,  zone, {"Asia/Tokyo"}, c.withEvent ? std::optional(alarm) : std::nullopt,
                       false,  true, true};
        const View card = tile.body();
        icu::Locale::setDefault(previous, status);
        Inspector inspector(card, c.size);
        const LayoutNode& time = inspector.node(inspector.get(TestId{"clock.timeOnly"}));
        EXPECT_EQ(time.node->text.string, c.time);
        const double h = c.size.height;
        // The square is tested first, so its share holds with or without an event. At 44 by 44 the
        // font is 0.3 * 44 = 13.2; at a height of 52 it is 0.62 * 52 = 32.24, or 0.48 * 52 = 24.96
        // when the event needs room below.
        const double expected = c.size.width == c.size.height ? 0.3 * h : c.withEvent ? 0.48 * h : 0.62 * h;
        EXPECT_DOUBLE_EQ(time.environment.font.size, expected);
        EXPECT_FALSE(inspector.find("Tokyo")); // no world clocks, no date
        // The alarm's symbol has to be there exactly when the tile has an event, so this checks
        // both its presence and its absence.
        EXPECT_EQ(inspector.find(SymbolName{"alarm.fill"}).has_value(), c.withEvent);
        cards.push_back(
            card.frame(c.size.width, c.size.height).background(RoundedRectangle(12).fill(Color(0.12, 0.13, 0.18))));
    }
    const View sheet =
        HStack(Alignment::center, 14, std::move(cards)).padding(20).background(Rectangle().fill(Color(0.3, 0.32, 0.4)));
    ASSERT_TRUE(writePng(sheet, sizeThatFits(sheet, Proposal{}), 3, pngPath("ClockTimeOnlyTiles")));
}

// In a vertical dock the time-only tile keeps its narrow tile for the time: no weekday under it,
// unless the tile is long enough for the date block.
TEST(ClockTileRender, TheTallTimeOnlyTileShowsTheDateOnlyWhenLarge) {
    const TimeZone zone = *TimeZone::named("America/New_York");
    const Date now = *Calendar(zone).date({2027, 9, 29, 0, 5});
    // About twice as high as wide, which is too short for the date block; the one of 150 below is
    // more than three times as high as wide.
    Inspector medium(ClockTile{{44, 90}, now, zone, {}, std::nullopt, false, true, true}.body(), {44, 90});
    EXPECT_TRUE(medium.find("05"));
    EXPECT_FALSE(medium.find("WED"));
    Inspector large(ClockTile{{44, 150}, now, zone, {}, std::nullopt, false, true, true}.body(), {44, 150});
    EXPECT_TRUE(large.find("WED"));
    EXPECT_TRUE(large.find("29"));
}

// A wide clock tile shows the first of its rows that fits whole, so no world clock's
// city or offset is cut: two cities where both fit beside the time and the date, else
// the first alone; an analog tile takes the time at 15, then at 13, beside its city,
// then the time alone.
TEST(ClockTileRender, AWideTileShowsTheFirstRowThatFitsWhole) {
    const TimeZone zone = *TimeZone::named("Europe/London");
    const Date now = *Calendar(zone).date({2026, 12, 28, 20, 53});
    ClockEvent alarm;
    alarm.kind = ClockEvent::Kind::alarm;
    alarm.date = now + 4 * 3600 + 49 * 60; // "1:42 AM"
    const std::vector<std::string> zones{"Europe/London", "America/New_York"};
    const struct {
        double width;
        bool analog, withAlarm;
        // Texts that must and must not stand on the tile, compared whole. A shorter date in the
        // first list therefore means that the short form was chosen. London is the tile's own
        // zone, so its offset reads "Same time".
        std::vector<std::string> shown, hidden;
    } cases[] = {
        {124, false, false, {"Mon, Dec 28", "London", "Same time", "New York", "−5h"}, {}},
        {106, false, false, {"Mon, Dec 28", "London", "Same time"}, {"New York"}},
        {88, false, false, {"Mon, Dec 28", "London", "Same time"}, {"New York"}},
        {140, false, false, {"Mon, Dec 28", "London", "New York"}, {"Monday, December 28"}},
        {200, false, false, {"Monday, December 28", "London", "New York"}, {}},
        {124, false, true, {"1:42 AM", "London", "New York"}, {"Mon, Dec 28"}},
        {106, false, true, {"1:42 AM", "London", "Same time"}, {"New York"}},
        {124, true, false, {"Mon, Dec 28", "London"}, {"New York"}},
        {100, true, false, {"Mon, Dec 28"}, {"London"}},
        {160, true, false, {"London", "New York"}, {}},
    };
    // The layout measures the rows itself: a text measure that only estimates (as
    // before one is installed) changes nothing.
    const AIFittingText::Measure installed = AIFittingText::measure();
    // All cases run twice, first with the measure that was installed and then with an empty one,
    // and both passes must give the same rows.
    for (const bool estimated : {false, true})
        for (const auto& c : cases) {
            AIFittingText::setMeasure(estimated ? AIFittingText::Measure() : installed);
            SCOPED_TRACE(std::to_string(c.width) + (c.analog ? " analog" : " digital") +
                         (c.withAlarm ? ", alarm" : "") + (estimated ? ", estimated" : ""));
            const Size size{c.width, 44};
            const ClockTile tile{size,     now, zone, zones, c.withAlarm ? std::optional(alarm) : std::nullopt,
                                 c.analog, true};
            // Kept in a variable because the layout points into its nodes, which shownTexts still
            // reads.
            const View body = tile.body();
            const auto texts = shownTexts(layout(body, size));
            // Checked for all texts on the tile, not just the listed ones, so a text that no case
            // names cannot be cut unnoticed.
            for (const ShownText& t : texts)
                EXPECT_TRUE(t.whole) << "cut: " << described(texts);
            for (const std::string& text : c.shown)
                EXPECT_TRUE(shows(texts, text)) << text << " is not shown: " << described(texts);
            for (const std::string& text : c.hidden)
                EXPECT_FALSE(shows(texts, text)) << text << " is shown: " << described(texts);
        }
    // The measure is shared with the tests that follow. The checks in the loop do not stop the
    // test when they fail, so this line is reached after a failure too.
    AIFittingText::setMeasure(installed);
}

TEST(ClockTileRender, TheRegistryDrawsTheClockCard) {
    // One call registers the cards for several kinds; the clock and the calendar are both checked
    // after it.
    ClockViews::registerAll({ClockEventsStore::shared(), RemindersStore::shared(), TimerStore::timer(),
                             TimerStore::pomodoro(), weather::WeatherStore::shared()});
    EXPECT_TRUE(WidgetRegistry::shared().hasCard(DockWidgetKind::clock));
    EXPECT_TRUE(WidgetRegistry::shared().hasCard(DockWidgetKind::calendar));
}

} // namespace clocktilerendertests
} // namespace harbex

#include "Widgets/Clock/Views/CalendarTile.h"

namespace harbex {
namespace clocktilerendertests {

TEST(CalendarTileRender, EveryDesignInEverySizeInTwoMonths) {
    const TimeZone zone = *TimeZone::named("Europe/London");
    std::vector<View> rows;
    // May 2027 needs six rows with Monday first; February 2027 four.
    for (const Date now : {*Calendar(zone).date({2027, 5, 31, 10, 0}), *Calendar(zone).date({2027, 2, 14, 10, 0})})
        for (const WidgetStyle style : {WidgetStyle::day, WidgetStyle::week, WidgetStyle::month}) {
            std::vector<View> cards;
            for (auto size : WidgetSizes::allCases) {
                const auto geometry = WidgetCardGeometry::of(WidgetSettingsPanel::previewSize(52, size, false));
                cards.push_back(CalendarTile{geometry.contentSize, now, zone, WeekRules{2, 4}, style}
                                    .body()
                                    .padding(EdgeInsets{geometry.verticalInset, geometry.horizontalInset,
                                                        geometry.verticalInset, geometry.horizontalInset})
                                    .background(RoundedRectangle(12).fill(Color(0.12, 0.13, 0.18))));
            }
            // Adds the upright shapes of a vertical dock to each row. These are content sizes, so
            // the padding of 6 makes the cards 64 by 102 and 64 by 172.
            for (const Size tall : {Size{52, 90}, Size{52, 160}})
                cards.push_back(CalendarTile{tall, now, zone, WeekRules{2, 4}, style}.body().padding(6).background(
                    RoundedRectangle(12).fill(Color(0.12, 0.13, 0.18))));
            rows.push_back(HStack(Alignment::center, 14, std::move(cards)));
        }
    const View sheet =
        VStack(Alignment::leading, 14, std::move(rows)).padding(20).background(Rectangle().fill(Color(0.3, 0.32, 0.4)));
    const Size size = sizeThatFits(sheet, Proposal{});
    ASSERT_TRUE(writePng(sheet, size, 3, pngPath("CalendarTiles")));
    Inspector inspector(sheet, size);
    EXPECT_TRUE(inspector.find("Day 151"));
    EXPECT_TRUE(inspector.find("214 left"));
    EXPECT_TRUE(inspector.find("214 days left in 2027"));
    EXPECT_TRUE(inspector.find("Week 22"));
    EXPECT_TRUE(inspector.find("MON"));
}

// The month column shows the month's wide name where it fits the room the row leaves,
// else the short one, and the days left in the year likewise: never cut.
TEST(CalendarTileRender, TheMonthColumnShowsTheFirstNameThatFits) {
    const TimeZone zone = *TimeZone::named("Europe/London");
    // Day 362 of 365, so three days are left. Week 1 of 2026 begins on Monday 29 December 2025,
    // which puts this Monday 52 weeks later, in week 53.
    const Date now = *Calendar(zone).date({2026, 12, 28, 10, 0});
    // From three times as long as it is high a card is large.
    const struct {
        // Width and height both count. At 118 by 44 the card is 2.7 times as long as it is high,
        // at 118 by 36 it is 3.3 times, so the second is large and has to show the week and the
        // days left as well.
        Size size;
        WidgetStyle style;
        // The month and the days left shorten separately: at 148 wide the year has gone from the
        // days left but the month is still "December", and at 136 the month becomes "Dec" too.
        std::vector<std::string> shown;
    } cases[] = {
        {{124, 44}, WidgetStyle::day, {"December", "2026", "Day 362"}},
        {{100, 44}, WidgetStyle::day, {"Dec", "2026", "Day 362"}},
        {{118, 44}, WidgetStyle::month, {"December", "2026"}},
        {{90, 44}, WidgetStyle::month, {"Dec", "2026"}},
        {{200, 44}, WidgetStyle::month, {"December", "Week 53", "3 days left in 2026"}},
        {{170, 44}, WidgetStyle::month, {"December", "Week 53", "3 days left in 2026"}},
        {{148, 44}, WidgetStyle::month, {"December", "Week 53", "3 days left"}},
        {{136, 44}, WidgetStyle::month, {"Dec", "Week 53", "3 days left"}},
        {{118, 36}, WidgetStyle::month, {"December", "Week 53", "3 days left"}},
        {{194, 60}, WidgetStyle::month, {"December", "Week 53", "3 days left"}},
    };
    const AIFittingText::Measure installed = AIFittingText::measure();
    // As for the clock tile, the result must not depend on the measure, so the cases run with the
    // installed one and with none.
    for (const bool estimated : {false, true})
        for (const auto& c : cases) {
            AIFittingText::setMeasure(estimated ? AIFittingText::Measure() : installed);
            SCOPED_TRACE(std::to_string(c.size.width) + "×" + std::to_string(c.size.height) + " " +
                         std::string(rawValue(c.style)) + (estimated ? ", estimated" : ""));
            const View body = CalendarTile{c.size, now, zone, WeekRules{2, 4}, c.style}.body();
            const auto texts = shownTexts(layout(body, c.size));
            for (const ShownText& t : texts)
                EXPECT_TRUE(t.whole) << "cut: " << described(texts);
            for (const std::string& text : c.shown)
                EXPECT_TRUE(shows(texts, text)) << text << " is not shown: " << described(texts);
        }
    // Puts back the measure for later tests, also when a check above has failed.
    AIFittingText::setMeasure(installed);
}

TEST(CalendarTileRender, DesignsAndTheTallWeekList) {
    const TimeZone zone = *TimeZone::named("Europe/London");
    const Date now = *Calendar(zone).date({2027, 12, 31, 10, 0});
    const struct {
        std::optional<WidgetStyle> style;
        WidgetStyle design;
    } designs[] = {{WidgetStyle::week, WidgetStyle::week},
                   {WidgetStyle::month, WidgetStyle::month},
                   {WidgetStyle::analog, WidgetStyle::day},
                   {std::nullopt, WidgetStyle::day}};
    // A style that is no calendar design, such as analog, and a missing style both fall back to
    // the day design.
    for (const auto& d : designs)
        EXPECT_EQ((CalendarTile{{52, 52}, now, zone, {}, d.style}).design(), d.design);
    EXPECT_EQ((CalendarTile{{52, 90}, now, zone, {}, WidgetStyle::week}).followingDays().size(), 2u);
    // The taller card has room for six days after today instead of two. From 31 December the list
    // starts on the first of January, so it must cross the end of the year.
    const auto six = CalendarTile{{52, 160}, now, zone, {}, WidgetStyle::week}.followingDays();
    ASSERT_EQ(six.size(), 6u);
    EXPECT_EQ(Calendar(zone).components(six.front()).day, 1); // today is not listed
    // The last day of a year of 365 days, where the count of days left has to reach 0.
    Inspector inspector(CalendarTile{{150, 52}, now, zone, WeekRules{2, 4}, WidgetStyle::day}.body(), {150, 52});
    EXPECT_TRUE(inspector.find("0 left"));
    EXPECT_TRUE(inspector.find("Day 365"));
}

} // namespace clocktilerendertests
} // namespace harbex

#include "Platform/SystemSounds.h"
#include "Widgets/Clock/Views/TimerWidget.h"

namespace harbex {
namespace clocktilerendertests {

TEST(TimerTileRender, EverySizeForATimerAndAPomodoro) {
    ManualClock clock;
    SystemSounds sounds;
    auto defaults = UserDefaults::inMemory("TimerTileRender");
    // The stores are given a pointer to the sounds, which are declared before them and so outlive
    // them.
    TimerStore timer(TimerStore::Mode::timer, {defaults, &sounds});
    TimerStore pomodoro(TimerStore::Mode::pomodoro, {defaults, &sounds});
    timer.start(600);
    pomodoro.toggle();
    // Both stores run for 200 seconds. The timer has 600 - 200 = 400 left, shown as 6:40, and the
    // pomodoro's focus phase of 1500 has 1300 left, shown as 21:40.
    clock.advance(200);
    std::vector<View> rows;
    // Pointers, because a list of the stores themselves would have to copy them.
    for (TimerStore* store : {&timer, &pomodoro}) {
        std::vector<View> cards;
        for (auto size : WidgetSizes::allCases) {
            const auto geometry = WidgetCardGeometry::of(WidgetSettingsPanel::previewSize(52, size, false));
            cards.push_back(TimerWidget{*store, geometry.contentSize}
                                .at(clock.now())
                                .padding(EdgeInsets{geometry.verticalInset, geometry.horizontalInset,
                                                    geometry.verticalInset, geometry.horizontalInset})
                                .background(RoundedRectangle(12).fill(Color(0.12, 0.13, 0.18))));
        }
        rows.push_back(HStack(Alignment::center, 14, std::move(cards)));
    }
    const View sheet =
        VStack(Alignment::leading, 14, std::move(rows)).padding(20).background(Rectangle().fill(Color(0.3, 0.32, 0.4)));
    const Size size = sizeThatFits(sheet, Proposal{});
    ASSERT_TRUE(writePng(sheet, size, 3, pngPath("TimerTiles")));
    Inspector inspector(sheet, size);
    EXPECT_TRUE(inspector.find("6:40"));
    EXPECT_TRUE(inspector.find("21:40"));
    EXPECT_TRUE(inspector.find("Focus"));
    // Ends both runs while the clock, the sounds and the defaults they were made with still exist.
    pomodoro.reset();
    timer.reset();
}

} // namespace clocktilerendertests
} // namespace harbex
