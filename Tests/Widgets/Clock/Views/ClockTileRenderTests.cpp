#include "Foundation/MainQueue.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/Clock/Views/ClockTile.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Framework/WidgetSettingsPanel.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace harbex {
namespace {

using namespace ui;

std::string pngPath(const std::string& name) {
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

TEST(ClockTileRender, EverySizeWithAndWithoutTheNextEvent) {
    const TimeZone zone = *TimeZone::named("Europe/London");
    const Date now = *Calendar(zone).date({2027, 1, 10, 21, 47, 5});
    ClockEvent countdown;
    countdown.kind = ClockEvent::Kind::countdown;
    countdown.date = now + 754;
    std::vector<View> rows;
    for (bool withEvent : {false, true}) {
        std::vector<View> cards;
        for (auto size : WidgetSizes::allCases) {
            const Size card = WidgetSettingsPanel::previewSize(52, size, false);
            const auto geometry = WidgetCardGeometry::of(card);
            ClockTile tile{geometry.contentSize, now, zone, {"Asia/Tokyo", "America/New_York", "Asia/Kathmandu"},
                           withEvent ? std::optional<ClockEvent>(countdown) : std::nullopt};
            cards.push_back(tile.body()
                                .padding(EdgeInsets{geometry.verticalInset, geometry.horizontalInset,
                                                    geometry.verticalInset, geometry.horizontalInset})
                                .background(RoundedRectangle(12).fill(Color(0.12, 0.13, 0.18))));
        }
        rows.push_back(HStack(Alignment::center, 14, std::move(cards)));
    }
    const View sheet = VStack(Alignment::leading, 14, std::move(rows)).padding(20).background(Rectangle().fill(Color(0.3, 0.32, 0.4)));
    const Size size = sizeThatFits(sheet, Proposal{});
    ASSERT_TRUE(writePng(sheet, size, 3, pngPath("ClockTiles")));
    Inspector inspector(sheet, size);
    EXPECT_TRUE(inspector.find("9:47"));
    EXPECT_TRUE(inspector.find("12:34"));   // the countdown in the date's place
    EXPECT_TRUE(inspector.find("+5.8h"));   // Kathmandu, on the large tile
    EXPECT_TRUE(inspector.find("Tokyo"));
}

TEST(ClockTileRender, TheRegistryDrawsTheClockCard) {
    ClockViews::registerAll();
    EXPECT_TRUE(WidgetRegistry::shared().hasCard(DockWidgetKind::clock));
    EXPECT_TRUE(WidgetRegistry::shared().hasCard(DockWidgetKind::calendar));
}

} // namespace
} // namespace harbex

#include "Widgets/Clock/Views/CalendarTile.h"

namespace harbex {
namespace {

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
            for (const Size tall : {Size{52, 90}, Size{52, 160}})
                cards.push_back(CalendarTile{tall, now, zone, WeekRules{2, 4}, style}.body().padding(6)
                                    .background(RoundedRectangle(12).fill(Color(0.12, 0.13, 0.18))));
            rows.push_back(HStack(Alignment::center, 14, std::move(cards)));
        }
    const View sheet = VStack(Alignment::leading, 14, std::move(rows)).padding(20).background(Rectangle().fill(Color(0.3, 0.32, 0.4)));
    const Size size = sizeThatFits(sheet, Proposal{});
    ASSERT_TRUE(writePng(sheet, size, 3, pngPath("CalendarTiles")));
    Inspector inspector(sheet, size);
    EXPECT_TRUE(inspector.find("Day 151"));
    EXPECT_TRUE(inspector.find("214 left"));
    EXPECT_TRUE(inspector.find("214 days left in 2027"));
    EXPECT_TRUE(inspector.find("Week 22"));
    EXPECT_TRUE(inspector.find("MON"));
}

TEST(CalendarTileRender, DesignsAndTheTallWeekList) {
    const TimeZone zone = *TimeZone::named("Europe/London");
    const Date now = *Calendar(zone).date({2027, 12, 31, 10, 0});
    const struct {
        std::optional<WidgetStyle> style;
        WidgetStyle design;
    } designs[] = {{WidgetStyle::week, WidgetStyle::week}, {WidgetStyle::month, WidgetStyle::month},
                   {WidgetStyle::analog, WidgetStyle::day}, {std::nullopt, WidgetStyle::day}};
    for (const auto& d : designs)
        EXPECT_EQ((CalendarTile{{52, 52}, now, zone, {}, d.style}).design(), d.design);
    EXPECT_EQ((CalendarTile{{52, 90}, now, zone, {}, WidgetStyle::week}).followingDays().size(), 2u);
    const auto six = CalendarTile{{52, 160}, now, zone, {}, WidgetStyle::week}.followingDays();
    ASSERT_EQ(six.size(), 6u);
    EXPECT_EQ(Calendar(zone).components(six.front()).day, 1); // today is not listed
    Inspector inspector(CalendarTile{{150, 52}, now, zone, WeekRules{2, 4}, WidgetStyle::day}.body(), {150, 52});
    EXPECT_TRUE(inspector.find("0 left"));
    EXPECT_TRUE(inspector.find("Day 365"));
}

} // namespace
} // namespace harbex

#include "Platform/SystemSounds.h"
#include "Widgets/Clock/Views/TimerTile.h"

namespace harbex {
namespace {

TEST(TimerTileRender, EverySizeForATimerAndAPomodoro) {
    ManualClock clock;
    SystemSounds sounds;
    auto defaults = UserDefaults::inMemory("TimerTileRender");
    TimerStore timer(TimerStore::Mode::timer, {defaults, &sounds});
    TimerStore pomodoro(TimerStore::Mode::pomodoro, {defaults, &sounds});
    timer.start(600);
    pomodoro.toggle();
    clock.advance(200);
    std::vector<View> rows;
    for (const TimerStore* store : {&timer, &pomodoro}) {
        std::vector<View> cards;
        for (auto size : WidgetSizes::allCases) {
            const auto geometry = WidgetCardGeometry::of(WidgetSettingsPanel::previewSize(52, size, false));
            cards.push_back(TimerTile{geometry.contentSize, clock.now(), *store}
                                .body()
                                .padding(EdgeInsets{geometry.verticalInset, geometry.horizontalInset,
                                                    geometry.verticalInset, geometry.horizontalInset})
                                .background(RoundedRectangle(12).fill(Color(0.12, 0.13, 0.18))));
        }
        rows.push_back(HStack(Alignment::center, 14, std::move(cards)));
    }
    const View sheet = VStack(Alignment::leading, 14, std::move(rows)).padding(20).background(Rectangle().fill(Color(0.3, 0.32, 0.4)));
    const Size size = sizeThatFits(sheet, Proposal{});
    ASSERT_TRUE(writePng(sheet, size, 3, pngPath("TimerTiles")));
    Inspector inspector(sheet, size);
    EXPECT_TRUE(inspector.find("6:40"));
    EXPECT_TRUE(inspector.find("21:40"));
    EXPECT_TRUE(inspector.find("Focus 1 of 4"));
    pomodoro.reset();
    timer.reset();
}

} // namespace
} // namespace harbex
