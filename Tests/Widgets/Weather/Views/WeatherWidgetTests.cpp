/*
 * Draws the weather card from a hand-built reading and checks both what appears on it and the
 * values behind it. osloReading feeds tile, which builds a widget with a fixed time and locale;
 * card puts insets and a backdrop around its body, and sheetOf stacks the cards into one picture.
 * Two render tests save that picture and then search the same view for texts, while others ask the
 * widget itself for its shape, tooltip and next change. The registry test involves a real store,
 * so it has to empty the shared main queue when it ends.
 */
#include "Foundation/Calendar.h"
#include "Foundation/MainQueue.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Render.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Framework/WidgetSettingsPanel.h"
#include "Widgets/Weather/Views/WeatherWidget.h"
#include "Widgets/Weather/WeatherStore.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace harbex {
namespace weatherwidgettests {

using namespace ui;
using namespace weather;

// The folder is created on each call, and create_directories accepts one that already exists, so
// no test relies on another having run first.
std::string pngPath(const std::string& name) {
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

// Dates built by at() use this zone, so the hours in the reading do not shift with the zone of the
// machine that runs the tests.
const TimeZone oslo = *TimeZone::named("Europe/Oslo");

// Takes a day in June 2027 and an hour on the Oslo clock. Summer time applies then, which agrees
// with the reading's offset of 7200: at(14, 13) is 11:00 UTC.
Date at(int day, int hour) { return *Calendar(oslo).date({2027, 6, day, hour, 0}); }

// A cached summer reading for Oslo: partly cloudy, a week of days, a day of hours.
WeatherSnapshot osloReading() {
    WeatherSnapshot s;
    s.location = {"Oslo", 59.91, 10.75};
    s.temperature = 21.5;
    s.code = 2;
    s.isDay = true;
    s.feelsLike = 20.2;
    s.humidity = 58;
    s.windSpeed = 11.6;
    s.windUnit = "km/h";
    s.utcOffset = 7200;
    s.fetchedAt = at(14, 13);
    const int codes[] = {2, 61, 3, 0, 1, 80, 95};
    // Highs fall by one degree a day from 24 while lows repeat 13, 14, 15. The rain chances come
    // out as 40, 80, 20, 30, 40, 50 and 60, because only the first two days leave the 10 * i rule.
    for (int i = 0; i < 7; ++i)
        s.daily.push_back({at(14 + i, 0), codes[i], 24.0 - i, 13.0 + (i % 3), i == 0 ? 40 : i == 1 ? 80 : 10 * i});
    // The temperature rises 0.7 an hour up to noon and falls after it: 14 at midnight, 22.4 at
    // 12:00, 21.7 at 13:00. The code turns from 2 to 61 at 15:00, and daylight covers the hours
    // from 5 to 21.
    std::vector<HourlyForecast> hours;
    for (int h = 0; h < 24; ++h)
        hours.push_back({at(14, h), 14.0 + (h > 12 ? 24 - h : h) * 0.7, h < 15 ? 2 : 61, h >= 5 && h < 22, 20});
    s.hourly = hours;
    return s;
}

// The size is that of the content without the card's insets. Passing std::nullopt as the snapshot
// gives a widget without a reading, which draws a placeholder. The time is ten minutes after the
// fetch, so the default reading is a fresh one.
WeatherWidget tile(Size size, WidgetStyle style, std::optional<WeatherSnapshot> snapshot = osloReading()) {
    WeatherWidget w;
    w.style = style;
    w.size = size;
    w.snapshot = std::move(snapshot);
    w.now = at(14, 13) + 600;
    w.locale = "en_US";
    return w;
}

// The widget should have been sized by the contentSize of the same geometry, since the insets are
// added around its body here. The padding comes before the background so that the backdrop covers
// the insets too.
View card(const WeatherWidget& w, const WidgetCardGeometry& geometry) {
    return w.body()
        .padding(EdgeInsets{geometry.verticalInset, geometry.horizontalInset, geometry.verticalInset,
                            geometry.horizontalInset})
        .colorScheme(ColorScheme::dark)
        .background(RoundedRectangle(12).fill(Color(0.16, 0.36, 0.62)));
}

View sheetOf(std::vector<View> rows) {
    return VStack(Alignment::leading, 14, std::move(rows))
        .padding(20)
        .background(Rectangle().fill(Color(0.3, 0.32, 0.4)));
}

// Puts each style in its own row with one card per size, then adds a last row for the tall cards.
// The loops run over WidgetSizes::allCases, so a size added there joins the sheet by itself.
TEST(WeatherWidgetRender, EveryStyleInEverySizeAcrossAndDown) {
    std::vector<View> rows;
    std::vector<View> tallCards;
    for (auto style : {WidgetStyle::current, WidgetStyle::daily, WidgetStyle::weekly}) {
        std::vector<View> cards;
        for (auto size : WidgetSizes::allCases) {
            const auto geometry = WidgetCardGeometry::of(WidgetSettingsPanel::previewSize(52, size, false));
            cards.push_back(card(tile(geometry.contentSize, style), geometry));
            const auto down = WidgetCardGeometry::of(WidgetSettingsPanel::previewSize(52, size, true));
            // The same limit as in isTall: only a card more than one and a half times as high as
            // it is wide goes into the last row.
            if (down.contentSize.height > down.contentSize.width * 1.5)
                tallCards.push_back(card(tile(down.contentSize, style), down));
        }
        rows.push_back(HStack(Alignment::center, 14, std::move(cards)));
    }
    rows.push_back(HStack(Alignment::top, 14, std::move(tallCards)));
    const View sheet = sheetOf(std::move(rows));
    const Size size = sizeThatFits(sheet, Proposal{});
    ASSERT_TRUE(writePng(sheet, size, 3, pngPath("WeatherTiles")));
    Inspector inspector(sheet, size);
    // The current 21.5 rounds away from zero to 22. The search covers the whole sheet, so a hit
    // proves that some card shows the text, not which one.
    EXPECT_TRUE(inspector.find("22°"));
    EXPECT_TRUE(inspector.find("Now"));
    EXPECT_TRUE(inspector.find("Today"));
    EXPECT_TRUE(inspector.find("Feels"));
    EXPECT_TRUE(inspector.find("40% rain"));
}

// Three cards have no reading and differ in why: one is still loading and two are offline, at a
// medium and a small size. The fourth has a reading, marked stale, together with an issue.
TEST(WeatherWidgetRender, PlaceholdersAndAFadedReading) {
    std::vector<View> cards;
    const auto wide = WidgetCardGeometry::of(WidgetSettingsPanel::previewSize(52, WidgetSize::medium, false));
    const auto small = WidgetCardGeometry::of(WidgetSettingsPanel::previewSize(52, WidgetSize::small, false));
    WeatherWidget loading = tile(wide.contentSize, WidgetStyle::current, std::nullopt);
    loading.isLoading = true;
    WeatherWidget offline = tile(wide.contentSize, WidgetStyle::current, std::nullopt);
    offline.issue = WeatherIssue::offline();
    WeatherWidget offlineSmall = tile(small.contentSize, WidgetStyle::current, std::nullopt);
    offlineSmall.issue = WeatherIssue::offline();
    WeatherWidget stale = tile(wide.contentSize, WidgetStyle::daily);
    stale.isStale = true;
    stale.issue = WeatherIssue::cityNotFound("Atlantis");
    // Only the first entry spells out its type; the braces after it become the same pair. Each
    // widget must be paired with the geometry that sized it.
    for (const auto& [w, g] : {std::pair{loading, wide}, {offline, wide}, {offlineSmall, small}, {stale, wide}})
        cards.push_back(card(w, g));
    const View sheet = sheetOf({HStack(Alignment::center, 14, std::move(cards))});
    const Size size = sizeThatFits(sheet, Proposal{});
    ASSERT_TRUE(writePng(sheet, size, 3, pngPath("WeatherPlaceholders")));
    Inspector inspector(sheet, size);
    EXPECT_TRUE(inspector.find("Loading…"));
    EXPECT_TRUE(inspector.find("Offline"));
    // The issue follows the colon in lower case and without the name of the city that was asked
    // for.
    EXPECT_EQ(stale.tooltip(), "Weather from earlier: city not found");
}

// Width over height decides: 77.9 by 52 is just under 1.5 and square, 78 by 52 is exactly 1.5 and
// wide, 156 by 52 is exactly 3 and extra wide. Both limits belong to the wider shape. By plain
// division 2 by 0.5 would be 4 and extra wide, so that row shows the short side being raised
// first.
TEST(WeatherWidget, ShapesFollowTheRatioOnly) {
    struct Case {
        Size size;
        WeatherWidget::Shape shape;
    };
    for (const Case& c : {Case{{52, 52}, WeatherWidget::Shape::square}, Case{{77.9, 52}, WeatherWidget::Shape::square},
                          Case{{78, 52}, WeatherWidget::Shape::wide}, Case{{155, 52}, WeatherWidget::Shape::wide},
                          Case{{156, 52}, WeatherWidget::Shape::extraWide},
                          Case{{2, 0.5}, WeatherWidget::Shape::wide}}) // the shorter side is too small: ratio 2
        EXPECT_EQ(WeatherWidget::shape(c.size), c.shape) << c.size.width << "x" << c.size.height;
}

// The limit itself is excluded: 40 times 1.5 is 60, which is not tall, while 60.5 is. The last
// tile is two and a half times as high as wide and still not tall, because it has no reading.
TEST(WeatherWidget, ExactlyOneAndAHalfTimesAsHighIsNotTall) {
    EXPECT_FALSE(tile({40, 60}, WidgetStyle::current).isTall());
    EXPECT_TRUE(tile({40, 60.5}, WidgetStyle::current).isTall());
    EXPECT_FALSE(tile({40, 100}, WidgetStyle::current, std::nullopt).isTall()); // no reading: the placeholder
}

// One widget is changed step by step, so the order matters. At the end it is still stale and still
// has its issue; only the reading is gone, and that alone empties the tooltip.
TEST(WeatherWidget, TooltipNamesTheIssueOnlyForStaleReadings) {
    WeatherWidget w = tile({100, 52}, WidgetStyle::current);
    EXPECT_EQ(w.tooltip(), "");
    w.isStale = true;
    EXPECT_EQ(w.tooltip(), "Weather from earlier");
    w.issue = WeatherIssue::offline();
    EXPECT_EQ(w.tooltip(), "Weather from earlier: offline");
    w.snapshot.reset();
    EXPECT_EQ(w.tooltip(), "");
}

// The dock draws the card again only when what it read changes or at the time
// the card gives: until then its face must stay as it is.
TEST(WeatherWidget, TheFaceHoldsUntilTheTimeItGives) {
    const double fetched = at(14, 13).secondsSince1970;
    for (Size size : {Size{180, 52}, Size{360, 170}})
        for (WidgetStyle style : {WidgetStyle::current, WidgetStyle::daily, WidgetStyle::weekly})
            for (double after : {600.0, 2699.5, 2700.0, 3599.5, 3600.0, 7199.99}) {
                // Builds a new widget for the time t and returns the time it gives together with
                // what it draws. There is no store behind it, so staleness is worked out here with
                // a strict comparison: a reading exactly staleAfter seconds old is still fresh.
                auto face = [&](double t) {
                    WeatherWidget w = tile(size, style);
                    w.now = Date(t);
                    w.isStale = t - fetched > WeatherStore::staleAfter;
                    return std::pair{w.nextChange(), drawnLook(layout(w.body(), size))};
                };
                // The offsets lie on and around two turning points, the stale age of 2700 seconds
                // and the full hour at 3600. The fetch was at 13:00 sharp, so 3600 seconds later
                // is 14:00.
                const double t = fetched + after;
                const auto [next, look] = face(t);
                // A time that is not later than now would ask for another drawing at once, over
                // and over.
                EXPECT_GT(next, t);
                EXPECT_LE(next, t + 60) << "once a minute at least";
                // The look is compared a millisecond before the given time, since at that time
                // itself it may already differ. A widget that gives too late a time fails here,
                // because its face changes before anyone redraws it.
                EXPECT_EQ(face(next - 1e-3).second, look) << "style " << int(style) << ", " << after << " s after";
            }
    // Past the hour the row moves on, and past the stale age the reading fades.
    WeatherWidget w = tile({360, 170}, WidgetStyle::current);
    // Ten milliseconds before 14:00 the next change is the full hour, not a minute from now.
    w.now = Date(fetched + 3599.99);
    EXPECT_DOUBLE_EQ(w.nextChange(), fetched + 3600);
}

// On the twelve-hour clock midnight is 12a and noon 12p; on the other one hours have two digits,
// as in 07. The offset shifts the hour before it is written: 10:00 GMT with five hours taken off
// reads 05.
TEST(WeatherTileText, HourLabels) {
    const Date midnight = Date(0) + 3 * 86400.0; // 00:00 GMT
    struct Case {
        double after;
        std::optional<int> offset;
        bool twelve;
        const char* text;
    };
    for (const Case& c : {Case{0, 0, true, "12a"}, Case{12 * 3600, 0, true, "12p"}, Case{15 * 3600, 0, true, "3p"},
                          Case{9 * 3600, 0, true, "9a"}, Case{0, 0, false, "00"}, Case{12 * 3600, 0, false, "12"},
                          Case{7 * 3600, 0, false, "07"}, Case{10 * 3600, -5 * 3600, false, "05"}})
        EXPECT_EQ(WeatherTileText::hourText(midnight + c.after, c.offset, c.twelve), c.text) << c.text;
    EXPECT_TRUE(WeatherTileText::usesTwelveHourClock("en_US"));
    EXPECT_FALSE(WeatherTileText::usesTwelveHourClock("de_DE"));
}

// Speeds are rounded to whole numbers, 11.6 to 12 and 7.5 to 8. Without a unit km/h is written; a
// given unit is printed as it stands.
TEST(WeatherTileText, WindAndIssueTitles) {
    EXPECT_EQ(WeatherTileText::wind(11.6, std::nullopt), "12 km/h");
    EXPECT_EQ(WeatherTileText::wind(7.5, std::string("mp/h")), "8 mp/h");
    EXPECT_EQ(WeatherTileText::shortTitle(WeatherIssue::locationPermission()), "Location needed");
    EXPECT_EQ(WeatherTileText::symbol(WeatherIssue::cityNotFound("X")), "mappin.slash");
}

// Infinity and 1e300 fit no integer type, so formatting has to catch them before it converts. The
// temperature then shows as a dash, and building the view must not throw for either value.
TEST(WeatherWidgetRender, AReadingThatCannotBeRoundedStillDraws) {
    WeatherSnapshot s = osloReading();
    s.temperature = std::numeric_limits<double>::infinity();
    s.windSpeed = 1e300;
    for (auto style : {WidgetStyle::daily, WidgetStyle::current}) // the wind and the current temperature
        EXPECT_NO_THROW(Inspector(tile({170, 52}, style, s).body(), {170, 52}));
    const View view = tile({52, 52}, WidgetStyle::current, s).body();
    Inspector inspector(view, {52, 52});
    EXPECT_TRUE(inspector.find("—"));
}

// The inner block ends the store's life before the queue is emptied, so the clean-up also catches
// work that was posted up to its end.
TEST(WeatherWidgetRender, TheRegistryDrawsTheWeatherCard) {
    {
        // Nothing listens on the discard port: the store's first attempt fails quietly.
        WeatherStore store(WeatherStore::Dependencies{UserDefaults::inMemory("QZ.Harbex.WeatherViewTests"),
                                                      {"http://127.0.0.1:9", "http://127.0.0.1:9"},
                                                      nullptr,
                                                      {}});
        registerWeatherWidget(store);
        EXPECT_TRUE(WidgetRegistry::shared().hasCard(DockWidgetKind::weather));
    }
    // The queue is shared by the whole process; what is left on it would run in a later test, when
    // this store no longer exists.
    MainQueue::shared().removeAllWork();
}

} // namespace weatherwidgettests
} // namespace harbex
