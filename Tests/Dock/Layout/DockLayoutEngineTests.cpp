/*
 * Works through the layout engine's numbers: the bar at rest, the bump around the pointer, hit
 * testing and the window size that leaves room for it all. Positions are points along the dock's
 * axis. A layout starts from a flat row, centred or placed about a given centre, and the bump then
 * moves each point away from the pointer by the summed weight between them. Tests therefore often
 * lay out the flat row first, take a pointer position from it and compare the magnified row with
 * it. Expected values come from hand calculation, from a roomier view or from a separate numerical
 * integration.
 */
#include "Dock/Layout/DockLayoutEngine.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace harbex {
namespace docklayoutenginetests {

std::vector<DockSlot> appSlots(int count, double iconSize) {
    std::vector<DockSlot> slots;
    for (int i = 0; i < count; ++i) {
        DizeDoem item{.id = "/Applications/App" + std::to_string(i) + ".app", .name = "App"};
        slots.push_back({item.id, DockSlotContent::app(item), iconSize, true});
    }
    return slots;
}

// The default scales of 1 give a row without magnification.
DockMetrics metrics(double iconSize, double maxScale = 1, double highlightScale = 1) {
    DockMetrics m;
    m.iconSize = iconSize;
    m.maxScale = maxScale;
    m.highlightScale = highlightScale;
    return m;
}

// At rest each tile starts 68 points after the one before, 64 for the tile and 4 for the gap. The
// first starts 8.32 after the bar does, which is the end pad.
TEST(DockLayoutEngine, FiveSlotsAtSixtyFourMagnifyAboutThePointer) {
    const auto slots = appSlots(5, 64);
    const auto flat = DockLayoutEngine::layout(slots, metrics(64, 2), 600, std::nullopt, 1, std::nullopt);
    EXPECT_NEAR(flat.barStart, 122.4, 1e-9);
    EXPECT_NEAR(flat.barEnd, 477.6, 1e-9);
    const double baseStarts[] = {130.72, 198.72, 266.72, 334.72, 402.72};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(flat.frames[i].start, baseStarts[i], 1e-9) << i;

    // In a view with room for the whole bump (the same bar, 100 points further in).
    const auto bump = DockLayoutEngine::layout(slots, metrics(64, 2), 800, 398.72, 1, std::nullopt);
    struct Expected {
        double start, length, scale;
    };
    // The weight falls from 1 at the pointer to 0 at 4.25 × 64 = 272 points. The middle tile gains
    // the weight over its own 64 points, 63.28, so it becomes 127.28 long. The end tiles lie
    // evenly about the half-weight distance of 136 and gain exactly half, 32. The scale is the
    // length divided by 64.
    const Expected expected[] = {
        {106.35, 96.00, 1.50},  {209.12, 118.12, 1.85}, {335.08, 127.28, 1.99},
        {470.21, 118.12, 1.85}, {595.09, 96.00, 1.50},
    };
    ASSERT_EQ(bump.frames.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(bump.frames[i].start, expected[i].start, 0.005) << i;
        EXPECT_NEAR(bump.frames[i].length, expected[i].length, 0.005) << i;
        EXPECT_NEAR(bump.frames[i].scale, expected[i].scale, 0.005) << i;
    }
    // The end pads do not grow: 106.35 − 8.32 = 98.03, and the far end lies 8.32 + 2.56 after the
    // last tile.
    EXPECT_NEAR(bump.barStart, 98.03, 0.005);
    EXPECT_NEAR(bump.barEnd, 701.97, 0.005);
}

// When the bump does not fit, the row is moved rather than weakened. Each case is compared with
// the same bar in a very wide view, where nothing has to give way.
TEST(DockLayoutEngine, TheBumpKeepsItsStrengthAndTheTileUnderThePointerInTheView) {
    struct Case {
        const char* name;
        int count;
        double iconSize, maxScale, axisLength;
        std::optional<double> center;
        std::size_t pointerInSlot; // which slot's middle the pointer is over
    };
    // The centres 190 and 710 put the 355.2-point bar 12.4 points from one end of a 900-point
    // view, just clear of the 12-point margin that would move it.
    const Case cases[] = {
        {"the full bump would be 603.94 long", 5, 64, 2, 600, std::nullopt, 2},
        {"over the first tile of a bar near the start", 5, 64, 2, 900, 190, 0},
        {"over the last tile of a bar near the end", 5, 64, 2, 900, 710, 4},
        {"a small view", 5, 64, 2, 420, std::nullopt, 1},
        {"a full dock, over its first tile", 38, 46, 2.7, 1920, std::nullopt, 0},
        {"a full dock, over its last tile", 38, 46, 2.7, 1920, std::nullopt, 37},
        {"a full dock, over its middle", 38, 46, 2.7, 1920, std::nullopt, 19},
    };
    for (const auto& c : cases) {
        const auto slots = appSlots(c.count, c.iconSize);
        const DockMetrics m = metrics(c.iconSize, c.maxScale);
        const auto flat = DockLayoutEngine::layout(slots, m, c.axisLength, std::nullopt, 0, c.center);
        // Taken from the row at rest, since the pointer position is given in terms of the flat
        // bar.
        const double pointer = flat.frames[c.pointerInSlot].start + c.iconSize / 2;
        const auto bump = DockLayoutEngine::layout(slots, m, c.axisLength, pointer, 1, c.center);
        // The same bar with the pointer at the same place on it, in a view with room for everything.
        const double room = 20000;
        // Half the extra length moves the view's middle. Adding it to both the pointer and the
        // centre keeps the pointer over the same spot of the bar.
        const double away = (room - c.axisLength) / 2;
        const auto roomy = DockLayoutEngine::layout(slots, m, room, pointer + away, 1,
                                                    flat.barStart + away + (flat.barEnd - flat.barStart) / 2);
        ASSERT_EQ(bump.frames.size(), roomy.frames.size());
        // Starting from the bar's own start also checks that the first tile lies inside the bar.
        double previousEnd = bump.barStart;
        for (std::size_t i = 0; i < bump.frames.size(); ++i) {
            EXPECT_NEAR(bump.frames[i].length, roomy.frames[i].length, 1e-6) << c.name << ": the full strength, " << i;
            EXPECT_GE(bump.frames[i].start, previousEnd - 1e-9) << c.name << ": in order, without overlap";
            previousEnd = bump.frames[i].start + bump.frames[i].length;
        }
        const DockSlotFrame& under = bump.frames[c.pointerInSlot];
        // The weight is 1 only at the pointer itself, so even the tile beneath it falls a little
        // short of the full scale: 1.99 for a maximum of 2, where 1.9 is asked for.
        EXPECT_GT(under.scale, 1 + 0.9 * (c.maxScale - 1)) << c.name << ": the tile under the pointer grows fully";
        EXPECT_GE(under.start, -1e-9) << c.name << ": the tile under the pointer stays in the view";
        EXPECT_LE(under.start + under.length, c.axisLength + 1e-9) << c.name;
        // The room the bar may use: the view, or the flat bar's own extent where that already
        // reaches further.
        const double low = std::min(0.0, flat.barStart), high = std::max(c.axisLength, flat.barEnd);
        // The roomy layout gives the bar's full magnified length, which decides between staying
        // inside and covering both ends.
        if (roomy.barEnd - roomy.barStart <= high - low) {
            EXPECT_GE(bump.barStart, low - 1e-9) << c.name << ": a bar that fits grows inward";
            EXPECT_LE(bump.barEnd, high + 1e-9) << c.name;
        } else {
            EXPECT_LE(bump.barStart, low + 1e-9) << c.name << ": a longer bar runs past both ends";
            EXPECT_GE(bump.barEnd, high - 1e-9) << c.name;
        }
    }
    // Where there is room the whole bump shows, symmetric about the middle tile.
    const auto slots = appSlots(5, 64);
    const auto rest = DockLayoutEngine::layout(slots, metrics(64, 2), 2000, std::nullopt, 0, std::nullopt);
    const auto roomy =
        DockLayoutEngine::layout(slots, metrics(64, 2), 2000, rest.frames[2].start + 32, 1, std::nullopt);
    // The growth is equal on both sides, so the two ends still add up to the same sum although the
    // trailing inset puts the middle tile slightly off the bar's centre.
    EXPECT_NEAR(roomy.barStart + roomy.barEnd, rest.barStart + rest.barEnd, 1e-6);
    EXPECT_NEAR(roomy.barEnd - roomy.barStart, 603.94, 0.01);
}

TEST(DockLayoutEngine, TenTilesAtSeventySixMakeTheBarLength) {
    // 10 × 76 for the tiles, 9 × 4.75 for the gaps, 2 × 9.88 for the pads and 3.04 for the
    // trailing inset. The gap is a sixteenth of the icon.
    EXPECT_NEAR(DockLayoutEngine::baseLength(appSlots(10, 76), metrics(76)), 825.55, 0.005);
    // An empty bar is its two end pads and the trailing inset.
    EXPECT_NEAR(DockLayoutEngine::baseLength({}, metrics(76)), 2 * 9.88 + 3.04, 1e-9);
    // Small icons keep the minimum gaps and pads.
    EXPECT_NEAR(DockLayoutEngine::baseLength(appSlots(2, 16), metrics(16)), 32 + 2 + 10 + 0.64, 1e-9);
}

TEST(DockLayoutEngine, NoBumpWithoutCursorScaleOrAmount) {
    const auto slots = appSlots(5, 64);
    struct Case {
        const char* name;
        std::optional<double> cursor;
        double maxScale;
        double amount;
    };
    const Case cases[] = {
        {"no cursor", std::nullopt, 2, 1},
        {"scale 1", 298.72, 1, 1},
        {"scale within a thousandth", 298.72, 1.001, 1},
        {"amount 0", 298.72, 2, 0},
        {"amount within a thousandth", 298.72, 2, 0.001},
    };
    for (const auto& c : cases) {
        const auto layout =
            DockLayoutEngine::layout(slots, metrics(64, c.maxScale), 600, c.cursor, c.amount, std::nullopt);
        EXPECT_NEAR(layout.barStart, 122.4, 1e-9) << c.name;
        EXPECT_NEAR(layout.barEnd, 477.6, 1e-9) << c.name;
        for (const auto& frame : layout.frames) {
            // Compared exactly: a tile at rest keeps its own length, not a computed one close to
            // it.
            EXPECT_EQ(frame.length, 64) << c.name;
            EXPECT_EQ(frame.scale, 1) << c.name;
        }
    }
}

TEST(DockLayoutEngine, CentreKeepsTwelvePointsFromTheViewEnds) {
    const auto slots = appSlots(5, 64); // 355.2 long
    struct Case {
        double axisLength;
        double center;
        double barStart;
    };
    // Half the bar is 177.6. A centre of 100 would start it at −77.6, so it is held at 12; a
    // centre of 550 would end it at 727.6, so it is moved back to end at 588. When both margins
    // cannot hold, the start wins.
    const Case cases[] = {
        {600, 300, 300 - 177.6},      // fits around the centre
        {600, 100, 12},               // would run off the start
        {600, 189.6, 12},             // exactly 12 counts as too close
        {600, 550, 600 - 12 - 355.2}, // would run off the end
        {300, 150, 12},               // longer than the view: margin at the start
    };
    for (const auto& c : cases) {
        const auto layout = DockLayoutEngine::layout(slots, metrics(64), c.axisLength, std::nullopt, 0, c.center);
        EXPECT_NEAR(layout.barStart, c.barStart, 1e-9) << c.center;
        EXPECT_NEAR(layout.barEnd, c.barStart + 355.2, 1e-9) << c.center;
        EXPECT_NEAR(layout.frames[0].start, c.barStart + 8.32, 1e-9) << c.center;
    }
}

TEST(DockLayoutEngine, BumpInTheMiddleGrowsTheBarEquallyAtBothEnds) {
    const auto slots = appSlots(7, 64);
    const auto flat = DockLayoutEngine::layout(slots, metrics(64, 1.8), 800, std::nullopt, 1, std::nullopt);
    const double middle = flat.frames[3].start + 32;
    // The strength is (1.8 − 1) × 0.6 = 0.48. The bar grows by at most 0.48 × 272 = 130.6, from
    // 491.2 to under 622, so the 800-point view never has to move it.
    const auto bump = DockLayoutEngine::layout(slots, metrics(64, 1.8), 800, middle, 0.6, std::nullopt);
    for (int i = 0; i < 3; ++i) {
        const double leftShift = flat.frames[i].start - bump.frames[i].start;
        // Mirrored tiles are compared by their outer edges: the start on the left, the end on the
        // right.
        const double rightShift = bump.frames[6 - i].start + bump.frames[6 - i].length -
                                  (flat.frames[6 - i].start + flat.frames[6 - i].length);
        EXPECT_GT(leftShift, 0) << i;
        EXPECT_NEAR(leftShift, rightShift, 1e-9) << i;
    }
    // The bar's own ends differ by the trailing inset only, which moves with the last slot.
    EXPECT_NEAR(flat.barStart - bump.barStart, bump.barEnd - flat.barEnd, 1e-9);
    // The slot under the pointer grows to about 1 + k.
    EXPECT_NEAR(bump.frames[3].scale, 1 + 0.8 * 0.6, 0.02);
}

TEST(DockLayoutEngine, PointerFarBeforeTheBarShiftsTheWholeRow) {
    const auto slots = appSlots(5, 64);
    const auto flat = DockLayoutEngine::layout(slots, metrics(64, 2), 600, std::nullopt, 1, std::nullopt);
    // One point beyond the reach of 272 before the first tile, so the whole weight lies between
    // the pointer and the row.
    const double pointer = flat.frames[0].start - 4.25 * 64 - 1;
    const auto bump = DockLayoutEngine::layout(slots, metrics(64, 2), 600, pointer, 0.5, std::nullopt);
    // The weight over the full reach adds up to half of it, 2.125 × 64 = 136. At half strength
    // every point moves by the same 68, so no tile changes its length.
    const double shift = 0.5 * 2.125 * 64;
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(bump.frames[i].start, flat.frames[i].start + shift, 1e-9);
        EXPECT_NEAR(bump.frames[i].length, 64, 1e-9);
    }
    EXPECT_NEAR(bump.barStart, flat.barStart + shift, 1e-9);
    EXPECT_NEAR(bump.barEnd, flat.barEnd + shift, 1e-9);
}

// The bump integrated numerically, with the flat stretches left out: an
// independent account of where a point moves.
double movedByIntegration(double z, double pointer, double strength, double reach,
                          const std::vector<std::pair<double, double>>& flats) {
    const double from = std::min(z, pointer), to = std::max(z, pointer);
    // Integrate piece by piece between the flat stretches' ends, so that no
    // step straddles an edge of the weight.
    std::vector<double> cuts{from, to};
    for (const auto& [a, b] : flats) {
        // Edges at or beyond the ends are left out, since the two ends are cuts already.
        for (double edge : {a, b}) {
            if (edge > from && edge < to)
                cuts.push_back(edge);
        }
    }
    std::sort(cuts.begin(), cuts.end());
    double sum = 0;
    for (std::size_t piece = 0; piece + 1 < cuts.size(); ++piece) {
        const double a = cuts[piece], b = cuts[piece + 1];
        const double middle = (a + b) / 2;
        bool isFlat = false;
        for (const auto& [fa, fb] : flats)
            isFlat = isFlat || (middle > fa && middle < fb);
        // With a cut at each edge a piece lies wholly inside or wholly outside a flat stretch, so
        // its middle decides. A flat piece adds nothing, yet points beyond it still move by what
        // the other pieces add.
        if (isFlat)
            continue;
        const int steps = 4000;
        const double h = (b - a) / steps;
        for (int i = 0; i < steps; ++i) {
            // The middle of each step. The weight is a raised cosine: 1 at the pointer, one half
            // at half the reach and 0 at the reach, so stopping there leaves no jump.
            const double d = std::abs(a + (i + 0.5) * h - pointer);
            if (d < reach)
                sum += (1 + std::cos(std::numbers::pi * d / reach)) / 2 * h;
        }
    }
    // Points move away from the pointer on either side, and the pointer's own position stays where
    // it is.
    return z + strength * (z < pointer ? -sum : sum);
}

TEST(DockLayoutEngine, FlatSlotsKeepTheirLengthAndCarryNoBump) {
    auto slots = appSlots(6, 64);
    slots[2].magnifies = false; // under the pointer's reach, before it
    slots[4].magnifies = false; // after it
    const auto flat = DockLayoutEngine::layout(slots, metrics(64, 2), 700, std::nullopt, 1, std::nullopt);
    const double pointer = flat.frames[3].start + 20;
    // The integration knows nothing of the view's ends, so the view must not move the row. Each
    // side grows by at most 0.75 × 136 = 102 points, and the flat bar leaves 138.4 free at both
    // ends.
    const auto bump = DockLayoutEngine::layout(slots, metrics(64, 2), 700, pointer, 0.75, std::nullopt);

    std::vector<std::pair<double, double>> flats;
    for (int i : {2, 4})
        flats.emplace_back(flat.frames[i].start, flat.frames[i].start + 64);
    for (int i = 0; i < 6; ++i) {
        const double start = flat.frames[i].start;
        // The tolerance is wider than elsewhere because the expected value is a numerical sum.
        EXPECT_NEAR(bump.frames[i].start, movedByIntegration(start, pointer, 0.75, 4.25 * 64, flats), 1e-4) << i;
        if (slots[i].magnifies) {
            EXPECT_NEAR(bump.frames[i].start + bump.frames[i].length,
                        movedByIntegration(start + 64, pointer, 0.75, 4.25 * 64, flats), 1e-4)
                << i;
        } else {
            // A flat slot is moved by the bump around it but keeps its exact length.
            EXPECT_EQ(bump.frames[i].length, 64) << i;
            EXPECT_EQ(bump.frames[i].scale, 1) << i;
        }
    }
}

TEST(DockLayoutEngine, LayoutIntoAReusedRecordMatchesAFreshOne) {
    DockLayout reused;
    // Fills the record with nine frames first, so frames left over from it would show once only
    // four are needed.
    DockLayoutEngine::layout(appSlots(9, 48), metrics(48, 2), 900, 300, 1, std::nullopt, reused);
    const auto slots = appSlots(4, 64);
    DockLayoutEngine::layout(slots, metrics(64, 2), 600, 250, 0.5, 310, reused);
    EXPECT_EQ(reused, DockLayoutEngine::layout(slots, metrics(64, 2), 600, 250, 0.5, 310));
}

TEST(DockLayoutHitTest, GapsSplitHalfway) {
    const auto slots = appSlots(3, 64);
    const auto layout = DockLayoutEngine::layout(slots, metrics(64), 400, std::nullopt, 0, std::nullopt);
    // The gap between 64-point tiles, passed in because the layout's hit test takes the spacing
    // from its caller.
    const double s = 4;
    const auto& f = layout.frames;
    // The outer tiles reach half a gap beyond their edges, just as the inner ones do.
    const double firstEdge = f[0].start - s / 2;
    const double lastEdge = f[2].start + f[2].length + s / 2;
    const double firstGapMiddle = (f[0].start + f[0].length + f[1].start) / 2;
    struct Case {
        double position;
        std::optional<std::size_t> index;
    };
    // Each slot owns its start edge but not its end edge. nextafter gives the nearest smaller
    // number, so both sides of an edge are tested without a guessed distance.
    const Case cases[] = {
        {std::nextafter(firstEdge, -1e9), std::nullopt},
        {firstEdge, 0},
        {f[0].start + 10, 0},
        {std::nextafter(firstGapMiddle, -1e9), 0},
        {firstGapMiddle, 1}, // the middle of a gap belongs to the later slot
        {f[1].start + 60, 1},
        {f[2].start + f[2].length + 1, 2},
        {std::nextafter(lastEdge, -1e9), 2},
        {lastEdge, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layout.index(c.position, s), c.index) << c.position;
    // A layout without frames has no slot to hit.
    EXPECT_EQ(DockLayout{}.index(100, s), std::nullopt);

    const auto single = DockLayoutEngine::layout(appSlots(1, 64), metrics(64), 400, std::nullopt, 0, std::nullopt);
    EXPECT_EQ(single.index(single.frames[0].start + 63, s), 0u);
}

TEST(DockMetrics, WindowDepthLeavesRoomForTheLabel) {
    EXPECT_EQ(metrics(76, 1, 1.02).windowDepth(DockPlacement::bottom), 171);
    // On a side dock the label stands beside the tile, so its room of 56 points is replaced by
    // 280.
    EXPECT_EQ(metrics(76, 1, 1.02).windowDepth(DockPlacement::left), 171 - 56 + 280);
    // A magnified tile larger than the bounce: 4.48 + 10.24 + 128 + 56.
    EXPECT_EQ(metrics(64, 2).windowDepth(DockPlacement::top), 199);
    // Small icons keep the minimum edge gap and padding: 3 + 6 + 20.48 + 280.
    EXPECT_EQ(metrics(16).windowDepth(DockPlacement::right), 310);
}

// A dock at the top or bottom runs along the width of its window, one at the left or right along
// the height.
TEST(DockGeometry, AxisFollowsThePlacement) {
    EXPECT_EQ((DockGeometry{DockPlacement::bottom, {800, 120}}.axisLength()), 800);
    EXPECT_EQ((DockGeometry{DockPlacement::top, {800, 120}}.axisLength()), 800);
    EXPECT_EQ((DockGeometry{DockPlacement::left, {380, 900}}.axisLength()), 900);
    EXPECT_EQ((DockGeometry{DockPlacement::right, {380, 900}}.axisLength()), 900);
}

} // namespace docklayoutenginetests
} // namespace harbex
