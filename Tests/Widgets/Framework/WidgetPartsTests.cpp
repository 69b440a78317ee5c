/*
 * Checks the helpers that decide how widget parts look: which text fits, how wide bar segments
 * are, and which colours, arcs, fades and grain a card gets. They are called directly with fixed
 * inputs, and the text measure is passed in, so real font metrics do not affect which candidate is
 * chosen.
 */
#include "Widgets/Framework/AIFittingText.h"
#include "Widgets/Framework/WidgetCardLook.h"
#include "Widgets/Framework/WidgetParts.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

TEST(AIFittingTextTests, TheFirstCandidateThatFitsIsShown) {
    // Ten points a character.
    const AIFittingText::Measure measure = [](const std::string& text, const ui::Font&) { return 10.0 * text.size(); };
    const std::vector<std::string> candidates{"Memory used", "Memory", "Mem"};
    EXPECT_EQ(AIFittingText::fittingIndex(candidates, {}, 200, measure), 0u);
    // "Memory" measures exactly 60, and an exact fit counts. One point less moves on to "Mem",
    // which needs 30.
    EXPECT_EQ(AIFittingText::fittingIndex(candidates, {}, 60, measure), 1u);
    EXPECT_EQ(AIFittingText::fittingIndex(candidates, {}, 59, measure), 2u);
    EXPECT_EQ(AIFittingText::fittingIndex(candidates, {}, 5, measure), 2u) << "nothing fits: the shortest";
    // Index 0 of an empty list points at no candidate, so a caller has to handle the empty list
    // before using the result, as body does below.
    EXPECT_EQ(AIFittingText::fittingIndex({}, {}, 5, measure), 0u);
    const AIFittingText empty{{}, ui::Font{}};
    EXPECT_EQ(empty.body(40).node().text.string, "") << "an empty list shows one empty text";
}

TEST(WidgetPartsTests, PartsBarLeavesOutSliversAndKeepsTinyPartsVisible) {
    // The 0.003 part is dropped altogether instead of getting width 0, so the result has one
    // entry: 0.5 × 40 = 20.
    WidgetPartsBar bar{{{0.003, Color::red}, {0.5, Color::blue}}, 1};
    EXPECT_EQ(bar.segmentWidths(40), std::vector<double>{20});
    WidgetPartsBar tiny{{{0.005, Color::red}, {1.4, Color::blue}}, 1};
    // 0.005 × 40 is only 0.2 and is raised to 1.5, while 1.4 is cut to the full 40. The widths may
    // therefore add up to more than the bar.
    EXPECT_EQ(tiny.segmentWidths(40), (std::vector<double>{1.5, 40}));
}

TEST(WidgetCardLookTests, LayersInBothSchemesWithTheDefaults) {
    const WidgetCardLookSettings defaults;
    const auto dark = WidgetCardLayers::make(defaults, ui::ColorScheme::dark, 0);
    EXPECT_EQ(dark.tint, Color::black.opacity(0.7));
    EXPECT_EQ(dark.sheenStart, Color::white.opacity(0.05));
    EXPECT_NEAR(dark.sheenEnd.alpha, 0.01, 1e-12);
    EXPECT_NEAR(dark.edgeStops[0].alpha, 0.5, 1e-12);
    EXPECT_NEAR(dark.edgeStops[1].alpha, 0.15, 1e-12);
    // The last stop lies midway between the other two: (0.5 + 0.15) / 2 = 0.325.
    EXPECT_NEAR(dark.edgeStops[2].alpha, 0.325, 1e-12);
    EXPECT_NEAR(dark.shadow.alpha, 0.2, 1e-12);
    EXPECT_FALSE(dark.liftOpacity);
    const auto light = WidgetCardLayers::make(defaults, ui::ColorScheme::light, 0.5);
    // With the same settings, light scales the dark values down: the tint is 0.7 × 0.85 = 0.595,
    // each edge stop is 0.3 of its dark one, and the shadow is 0.6 of it.
    EXPECT_NEAR(light.tint.alpha, 0.595, 1e-12);
    EXPECT_EQ(light.tint.redComponent, 1.0);
    EXPECT_NEAR(light.edgeStops[0].alpha, 0.15, 1e-12);
    EXPECT_NEAR(light.edgeStops[1].alpha, 0.045, 1e-12);
    EXPECT_NEAR(light.edgeStops[2].alpha, 0.0975, 1e-12);
    EXPECT_NEAR(light.shadow.alpha, 0.12, 1e-12);
    EXPECT_EQ(light.liftOpacity, 0.5);
}

TEST(WidgetCardLookTests, StoredSettingsThatDoNotDecodeKeepTheirDefaults) {
    auto defaults = UserDefaults::inMemory("test");
    // Each key falls back on its own. An unknown style name and a string where a number belongs
    // give the defaults, while the valid grain of 0 beside them is still used.
    defaults->set(WidgetSettings::widgetCardStyle.name, std::string("marble"));
    defaults->set(WidgetSettings::widgetCardGrain.name, 0.0);
    defaults->set(WidgetSettings::widgetCardTint.name, std::string("dark"));
    const auto settings = WidgetCardLookSettings::read(*defaults);
    EXPECT_EQ(settings.style, WidgetCardStyle::glass);
    EXPECT_EQ(settings.tintDarkness, 0.7);
    EXPECT_FALSE(WidgetCardLayers::make(settings, ui::ColorScheme::dark, 0).grainOpacity) << "grain 0 is off";
    defaults->set(WidgetSettings::widgetCardStyle.name, std::string("plain"));
    EXPECT_EQ(WidgetCardLookSettings::read(*defaults).style, WidgetCardStyle::plain);
}

TEST(WidgetCardLookTests, GaugeArcsAndScrollFades) {
    EXPECT_DOUBLE_EQ(smallGaugeArc(0.003), 0.003);
    // A small value is lifted to 0.02, yet 0.003 above passes through unchanged, so the lower
    // limit does not apply to the very smallest values.
    EXPECT_DOUBLE_EQ(smallGaugeArc(0.01), 0.02);
    EXPECT_DOUBLE_EQ(smallGaugeArc(1.4), 1);
    EXPECT_EQ(SoftScrollOverflow::of(0, 300, 300), (SoftScrollOverflow{false, false}));
    // The fields say whether content is hidden before and after the visible part. At offset 0 with
    // 300 of 900 showing, only the end is cut off; at 600 the sum 600 + 300 reaches 900, so only
    // the start is.
    EXPECT_EQ(SoftScrollOverflow::of(0, 300, 900), (SoftScrollOverflow{false, true}));
    EXPECT_EQ(SoftScrollOverflow::of(300, 300, 900), (SoftScrollOverflow{true, true}));
    EXPECT_EQ(SoftScrollOverflow::of(600, 300, 900), (SoftScrollOverflow{true, false}));
}

TEST(WidgetCardLookTests, TheGrainIsA128PixelGreyImage) {
    const auto image = widgetGrainImage();
    // A binary PGM file: a 15-byte header, then one byte for each grey pixel, 15 + 16,384 = 16,399
    // bytes.
    ASSERT_EQ(image->bytes.size(), std::string("P5\n128 128\n255\n").size() + 128 * 128);
    EXPECT_EQ(widgetGrainImage(), image) << "made once per run";
}

} // namespace
} // namespace harbex
