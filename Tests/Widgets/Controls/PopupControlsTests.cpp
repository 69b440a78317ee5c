/*
 * Checks the logic behind popup hints and text fields without drawing anything. Placement and text
 * rectangles are tested as plain calculations, and the hover state runs against a manual clock and
 * a presenter that only records its calls.
 */
#include "Foundation/MainQueue.h"
#include "Widgets/Controls/PopupControls.h"
#include "Widgets/Controls/PopupTooltip.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {
// Keeps each shown text and counts hides, so a test can tell a repeated hide from a single one.
struct RecordingTooltips : TooltipPresenter {
    std::vector<std::string> shown;
    int hides = 0;
    void show(const std::string& text, std::optional<Rect>) override { shown.push_back(text); }
    void hide() override { ++hides; }
};
} // namespace

TEST(TooltipPlacementTable, AboveTheControlBelowAtTheTopAndInsideTheSides) {
    const Rect screen{{0, 25}, {1440, 875}}; // below a 25-point top bar
    const Size hint{80, 24};
    struct Row {
        const char* name;
        Rect anchor;
        Point origin;
    };
    // The hint is centred with a gap of 2: x = 520 - 40 = 480, y = 400 - 24 - 2 = 374. Near the
    // top, 30 - 26 = 4 lies above the screen's 25, so it goes below at 50 + 2 = 52. The sides keep
    // a margin of 4: 1440 - 80 - 4 = 1356.
    for (const Row& row : {
             Row{"above", {{500, 400}, {40, 20}}, {480, 374}},
             Row{"below at the top", {{500, 30}, {40, 20}}, {480, 52}},
             Row{"left edge", {{0, 400}, {20, 20}}, {4, 374}},
             Row{"right edge", {{1430, 400}, {10, 20}}, {1356, 374}},
         }) {
        EXPECT_EQ(TooltipPlacement::origin(row.anchor, hint, screen), row.origin) << row.name;
    }
    // A hint wider than the screen keeps the right margin.
    EXPECT_EQ(TooltipPlacement::origin({{500, 400}, {40, 20}}, {1440, 24}, screen).x, -4);
}

TEST(PopupTooltipHover, OnlyARestOfSevenTenthsShowsAndLeavingOrTappingHides) {
    ManualClock clock;
    RecordingTooltips tooltips;
    PopupTooltipState state("Open Activity Monitor", tooltips, [] {
        return std::optional<Rect>(Rect{{0, 0}, {22, 22}});
    });
    state.hover(true);
    clock.advance(0.5);
    state.hover(false); // crossed in under 0.7 s
    clock.advance(1);
    EXPECT_TRUE(tooltips.shown.empty());
    state.hover(true);
    clock.advance(0.7);
    EXPECT_EQ(tooltips.shown, (std::vector<std::string>{"Open Activity Monitor"}));
    // Hides so far are taken as a baseline, since leaving early may already have added some.
    const int hides = tooltips.hides;
    state.tapped();
    EXPECT_EQ(tooltips.hides, hides + 1);
    EXPECT_TRUE(state.hovering()); // a tap does not change the hover
    state.disappeared();
    EXPECT_EQ(tooltips.hides, hides + 2);

    // A control no longer on screen shows nothing.
    PopupTooltipState gone("x", tooltips, [] { return std::optional<Rect>(); });
    gone.hover(true);
    clock.advance(1);
    EXPECT_EQ(tooltips.shown.size(), 1u);
}

TEST(CenteredTextRect, CentredOnWholePointsNeverAboveTheTop) {
    // 15.2 rounds up to 16, and (30 - 16) / 2 = 7 puts the top at 17. With a height of 12 the
    // offset would be -2, so it stays at 10. A text height of 0 falls back to 16.
    EXPECT_EQ(centeredTextRect({{0, 10}, {100, 30}}, 15.2), (Rect{{0, 17}, {100, 16}}));
    EXPECT_EQ(centeredTextRect({{0, 10}, {100, 12}}, 15.2), (Rect{{0, 10}, {100, 16}}));
    EXPECT_EQ(centeredTextRect({{0, 0}, {100, 20}}, 0), (Rect{{0, 2}, {100, 16}}));
}
