/*
 * Checks the analog clock in two ways: the angles of its hands as numbers, and the drawn faces and
 * tiles by the texts found in them. The first test turns fixed times into angles through a UTC
 * calendar. The second gathers bare faces and tiles of each widget size in one sheet, writes the
 * sheet to a PNG for people to look at, then searches that same sheet with an inspector. All dates
 * are fixed, so the time of the run has no influence.
 */
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/Clock/Views/AnalogClockFace.h"
#include "Widgets/Clock/Views/ClockTile.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Framework/WidgetSettingsPanel.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <numbers>

namespace harbex {
namespace {

using namespace ui;

constexpr double pi = std::numbers::pi;

std::string analogPngPath(const std::string& name) {
    // An existing directory is left as it is, so a test can ask for a path whether or not another
    // test ran before it.
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

AnalogClockFace::Angles anglesAt(int hour, int minute, int second) {
    // The date is made and read in the same zone, so the hour passed in is the hour on the face.
    const TimeZone zone = *TimeZone::named("UTC");
    return AnalogClockFace{*Calendar(zone).date({2027, 3, 1, hour, minute, second}), zone, true}.angles();
}

TEST(AnalogClockFace, HandAnglesAtTellingTimes) {
    struct Case {
        int hour, minute, second;
        double hourAngle, minuteAngle, secondAngle;
    };
    // Angles are radians, clockwise from twelve. The last case needs the finer hands too: at
    // 21:47:30 the minute hand stands at 47.5 of 60 minutes, about 4.974, and the hour hand at
    // 9.79 of 12 hours, about 5.127.
    const Case cases[] = {
        {3, 0, 0, pi / 2, 0, 0},               // hour hand straight right, the others straight up
        {12, 30, 0, 2 * pi * 0.5 / 12, pi, 0}, // halfway between twelve and one
        {0, 0, 0, 0, 0, 0},                    // hour 0 and hour 12 both start at twelve
        {12, 0, 0, 0, 0, 0},
        {21, 47, 30, 2 * pi * (9 + 47.5 / 60) / 12, 2 * pi * 47.5 / 60, pi},
    };
    for (const Case& c : cases) {
        const auto a = anglesAt(c.hour, c.minute, c.second);
        EXPECT_NEAR(a.hour, c.hourAngle, 1e-9) << c.hour << ":" << c.minute;
        EXPECT_NEAR(a.minute, c.minuteAngle, 1e-9) << c.hour << ":" << c.minute;
        EXPECT_NEAR(a.second, c.secondAngle, 1e-9) << c.hour << ":" << c.minute;
    }
}

TEST(AnalogClockRender, FacesAndEveryTileSize) {
    const TimeZone zone = *TimeZone::named("Europe/London");
    const Date now = *Calendar(zone).date({2027, 1, 10, 21, 47, 5});
    ClockEvent alarm;
    alarm.kind = ClockEvent::Kind::alarm;
    alarm.date = now + 3600;
    std::vector<View> rows;
    rows.push_back(
        HStack(Alignment::center, 14,
               {AnalogClockFace{now, zone, true}.body({120, 120}), AnalogClockFace{now, zone, false}.body({120, 120}),
                AnalogClockFace{now, zone, true}.body({180, 90}),
                AnalogClockFace{now, *TimeZone::named("Asia/Tokyo"), true}.body({40, 40})})
            .padding(10)
            .background(RoundedRectangle(12).fill(Color(0.12, 0.13, 0.18))));
    for (bool withEvent : {false, true}) {
        std::vector<View> cards;
        for (auto size : WidgetSizes::allCases) {
            // The tile is built for the content size alone; the padding below puts the insets back
            // round it.
            const auto geometry = WidgetCardGeometry::of(WidgetSettingsPanel::previewSize(52, size, false));
            ClockTile tile{geometry.contentSize,
                           now,
                           zone,
                           withEvent
                               ? std::vector<std::string>{}
                               : std::vector<std::string>{"Asia/Tokyo", "America/New_York", "Asia/Kathmandu", "UTC"},
                           withEvent ? std::optional<ClockEvent>(alarm) : std::nullopt,
                           true};
            cards.push_back(tile.body()
                                .padding(EdgeInsets{geometry.verticalInset, geometry.horizontalInset,
                                                    geometry.verticalInset, geometry.horizontalInset})
                                .background(RoundedRectangle(12).fill(Color(0.12, 0.13, 0.18))));
        }
        rows.push_back(HStack(Alignment::center, 14, std::move(cards)));
    }
    // Cards draw in the dark scheme, where the primary colour is white.
    const View sheet = VStack(Alignment::leading, 14, std::move(rows))
                           .padding(20)
                           .background(Rectangle().fill(Color(0.3, 0.32, 0.4)))
                           .colorScheme(ColorScheme::dark);
    const Size size = sizeThatFits(sheet, Proposal{});
    ASSERT_TRUE(writePng(sheet, size, 3, analogPngPath("AnalogClockTiles")));
    Inspector inspector(sheet, size);
    // The sheet holds both rows, one with world clocks and one with the alarm. A text that is
    // found stands on at least one tile, while one that is not found stands on none.
    EXPECT_TRUE(inspector.find("9:47"));
    EXPECT_TRUE(inspector.find("Tokyo"));
    EXPECT_TRUE(inspector.find("Kathmandu")); // the third zone, on the large tile
    EXPECT_FALSE(inspector.find("UTC"));      // a fourth zone is never shown
}

} // namespace
} // namespace harbex
