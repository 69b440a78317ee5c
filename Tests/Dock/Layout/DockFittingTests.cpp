/*
 * Covers how the dock is made to fit its screen and how its settings are written and watched.
 * Fitting goes in two stages: fitWidgets() shrinks widgets step by step, measuring the bar through
 * a callback, and fittedIconSize() then scales the icons if the bar is still too long. BarModel
 * stands in for the bar in that callback and records each set of sizes it is asked about. The
 * settings tests run on in-memory defaults, where each write builds on the ones before it.
 */
#include "Dock/Layout/DockFitting.h"
#include "Dock/Layout/DockMetrics.h"
#include "Dock/Layout/DockSettingsWatch.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace harbex {
namespace {

// Without a date the configuration keeps its default, which fitting treats as never sized. Each
// configuration has an id of its own, and the size maps are keyed by it.
WidgetConfiguration widget(WidgetSize size, std::optional<double> sizedAt) {
    WidgetConfiguration configuration;
    configuration.kind = DockWidgetKind::aiUsage;
    configuration.size = size;
    if (sizedAt)
        configuration.sizedAt = Date(*sizedAt);
    return configuration;
}

// A bar of `appsLength` plus each widget at its size and one gap, at 64-point icons.
struct BarModel {
    double appsLength;
    // The sizes in the order they were asked about, which shows each shrinking step.
    std::vector<DockFitting::WidgetSizeMap> seen;

    // At 64-point icons the gap is 4, so a small widget adds 68 points, a medium one 144.8 and a
    // large one 247.2.
    double operator()(const DockFitting::WidgetSizeMap& sizes) {
        seen.push_back(sizes);
        DockMetrics metrics;
        metrics.iconSize = 64;
        double length = appsLength;
        for (const auto& [id, size] : sizes)
            length += metrics.widgetLength(size) + metrics.spacing();
        return length;
    }
};

constexpr double limit = 1440 - DockFitting::screenMargin;

// The callback measures once before anything shrinks and once after each step. Shrinking goes by
// age: the oldest widget goes all the way to small before the next one is touched.
TEST(DockFitting, ShrinksTheOldestSizedWidgetOneStepAtATimeAndNeverTheLatest) {
    const std::vector<WidgetConfiguration> widgets{
        widget(WidgetSize::large, std::nullopt),                        // never sized: the distant past
        widget(WidgetSize::large, 100), widget(WidgetSize::large, 200), // sized last: protected
    };
    ASSERT_EQ(limit, 1416);
    // The lambda refers to this model, so the record is made here and not in some copy of it.
    BarModel model{900, {}};
    const auto sizes =
        DockFitting::fitWidgets(widgets, limit, [&](const DockFitting::WidgetSizeMap& s) { return model(s); });

    // 1641.6 → 1539.2 (first to medium) → 1462.4 (first to small) → 1360 (second to medium): fits.
    ASSERT_EQ(model.seen.size(), 4u);
    const WidgetSize expectedFirst[] = {WidgetSize::large, WidgetSize::medium, WidgetSize::small, WidgetSize::small};
    const WidgetSize expectedSecond[] = {WidgetSize::large, WidgetSize::large, WidgetSize::large, WidgetSize::medium};
    for (std::size_t i = 0; i < model.seen.size(); ++i) {
        EXPECT_EQ(model.seen[i].at(widgets[0].id), expectedFirst[i]) << i;
        EXPECT_EQ(model.seen[i].at(widgets[1].id), expectedSecond[i]) << i;
        EXPECT_EQ(model.seen[i].at(widgets[2].id), WidgetSize::large) << i;
    }
    // The result is the last set measured, the first that fits.
    EXPECT_EQ(sizes, model.seen.back());
}

// The older widget is already small and the other is protected, so no step is left. One
// measurement is made and the sizes come back unchanged although the bar is too long.
TEST(DockFitting, WhenOnlyTheProtectedWidgetIsLeftTheIconsShrink) {
    const std::vector<WidgetConfiguration> widgets{widget(WidgetSize::small, 50), widget(WidgetSize::large, 300)};
    BarModel model{1400, {}};
    const auto sizes =
        DockFitting::fitWidgets(widgets, limit, [&](const DockFitting::WidgetSizeMap& s) { return model(s); });
    EXPECT_EQ(model.seen.size(), 1u);
    EXPECT_EQ(sizes.at(widgets[1].id), WidgetSize::large);
    // Measuring here adds to the model's record, so it has to follow the count above.
    const double length = model(sizes);                            // 1400 + 68 + 247.2
    EXPECT_EQ(DockFitting::fittedIconSize(64, length, limit), 52); // ⌊1416 × 64 ÷ 1715.2⌋
}

// Of the two widgets dated 20 the earlier in the list wins. If no widget was ever sized, none is
// protected.
TEST(DockFitting, ProtectedWidgetIsTheLatestSizedFirstOfEqualDates) {
    const std::vector<WidgetConfiguration> widgets{widget(WidgetSize::large, 10), widget(WidgetSize::large, 20),
                                                   widget(WidgetSize::large, 20)};
    EXPECT_EQ(DockFitting::protectedWidget(widgets), widgets[1].id);
    const std::vector<WidgetConfiguration> undated{widget(WidgetSize::large, std::nullopt)};
    EXPECT_EQ(DockFitting::protectedWidget(undated), std::nullopt);
}

TEST(DockFitting, IconSizeFitsTheLimitButNeverBelowSixteen) {
    // A bar exactly at the limit keeps its icons. Half a point over gives 1416 × 64 ÷ 1416.5 =
    // 63.98, rounded down to 63; a length of 10000 would give 9 and is held at 16.
    struct Case {
        double iconSize, length, expected;
    } cases[] = {
        {64, 1000, 64}, {64, 1416, 64}, {64, 1416.5, 63}, {64, 1647.2, 55}, {80, 2000, 56}, {64, 10000, 16},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DockFitting::fittedIconSize(c.iconSize, c.length, limit), c.expected) << c.length;
}

// The scale is 1 plus the percentage, held between 1 and 1.5: 20 gives 1.2, while 50 and 80 both
// give 1.5.
TEST(DockFitting, HighlightScaleFromPercent) {
    struct Case {
        double percent, scale;
    } cases[] = {{80, 1.5}, {50, 1.5}, {20, 1.2}, {0, 1}, {-5, 1}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(DockFitting::highlightScale(c.percent), c.scale) << c.percent;
}

TEST(DockIconSize, SetClampsAndSkipsEqualWrites) {
    auto defaults = UserDefaults::inMemory("DockIconSizeTests");
    defaults->set("iconSize", 64.0);
    // The cases run in order on the same defaults. 10 is stored as 24, so asking for 24 next
    // writes nothing; the comparison is made after clamping to 24–128.
    struct Case {
        double requested;
        bool writes;
        double stored;
    } cases[] = {{10, true, 24}, {24, false, 24}, {200, true, 128}, {128.0, false, 128}, {70.5, true, 70.5}};
    for (const auto& c : cases) {
        EXPECT_EQ(DockIconSize::set(*defaults, c.requested), c.writes) << c.requested;
        EXPECT_EQ(defaults->doubleValue("iconSize"), c.stored) << c.requested;
    }
}

TEST(DockSettingsWatch, OnlyRealChangesOfDockKeysCount) {
    auto defaults = UserDefaults::inMemory("DockSettingsWatchTests");
    defaults->set("iconSize", 64.0);
    DockSettingsWatch watch(defaults);
    int changes = 0;
    // The dock's pass reads its own keys, never the system's or the settings window's.
    watch.record([&] {
        (void)DockSettings::iconSize.get(*defaults);
        (void)DockSettings::autoHide.get(*defaults);
    });
    // The keys read during record() are the ones whose changes reach this callback.
    watch.start([&] { ++changes; });

    struct Case {
        std::string key;
        PlistValue value;
        bool changes;
    };
    // Order matters: 64 equals the value stored at the start, 72 differs from it, and the second
    // write of autoHide repeats the first.
    const Case cases[] = {
        {"settingsTab", PlistValue(std::string("profiles")), false},
        {"settingsWindowSize", PlistValue(std::string("{800, 600}")), false},
        {"NSWindow Frame Settings", PlistValue(std::string("1 2 3 4")), false},
        {"iconSize", PlistValue(64.0), false},
        {"iconSize", PlistValue(72.0), true},
        {"autoHide", PlistValue(true), true},
        {"autoHide", PlistValue(true), false},
    };
    for (const auto& c : cases) {
        const int before = changes;
        defaults->set(c.key, c.value);
        EXPECT_EQ(changes - before, c.changes ? 1 : 0) << c.key;
    }
    const auto keys = watch.keys();
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "NSGlassTintAmount"), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "iconSize"), 1);
}

} // namespace
} // namespace harbex
