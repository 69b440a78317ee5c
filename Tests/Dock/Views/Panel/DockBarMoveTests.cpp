/*
 * Checks how the dock's bar is dragged to a free position, and how its icon size eases to a new
 * value. A move runs through press, then dragged or step for each pointer position, then release,
 * which hands back the last drag if there was one. press decides whether the bar may move at all;
 * a refused press under a locked layout is still remembered for the notice. Both classes are
 * driven with explicit points and dates, without a window or a real clock.
 */
#include "Dock/Views/Panel/DockBarMove.h"
#include "Dock/Views/Panel/DockIconSizeAnimation.h"

#include <cmath>
#include <gtest/gtest.h>

namespace harbex {
namespace {

DockBarMove::Settings freeOn() {
    DockBarMove::Settings settings;
    settings.freePosition = true;
    return settings;
}

TEST(DockBarMove, APressStartsAMoveOnlyWhereTheSettingsAndModifiersAllow) {
    using Press = DockBarMove::Press;
    // Builds a press on the dock's own panel unless told otherwise, so that a row in the table
    // names only what matters to it.
    auto press = [](bool command, bool control, bool empty, bool onPanel = true) {
        Press p;
        p.at = {700, 40};
        p.commandHeld = command;
        p.controlHeld = control;
        p.overEmptyBarSpace = empty;
        p.onPanel = onPanel;
        return p;
    };
    // The rows with settings that forbid a move hold Command over empty bar space, which would
    // otherwise be allowed, so the setting alone causes the refusal. Command opens up icons as
    // well, but Control overrules it.
    struct Case {
        const char* what;
        Press press;
        DockBarMove::Settings settings;
        bool moves;
    } cases[] = {
        {"empty bar space", press(false, false, true), freeOn(), true},
        {"an icon without Command", press(false, false, false), freeOn(), false},
        {"an icon with Command", press(true, false, false), freeOn(), true},
        {"Control held", press(true, true, true), freeOn(), false},
        {"another window", press(true, false, true, false), freeOn(), false},
        {"free position off", press(true, false, true), {}, false},
        {"beside the macOS Dock", press(true, false, true), {false, true, true, false}, false},
        {"suppressed", press(true, false, true), {false, true, false, true}, false},
        {"locked", press(true, false, true), {true, true, false, false}, false},
    };
    for (const auto& c : cases) {
        // A fresh object for each row, so no earlier press can leave a move armed.
        DockBarMove move;
        EXPECT_EQ(move.press(c.press, c.settings), c.moves) << c.what;
        EXPECT_EQ(move.isMoving(), c.moves) << c.what;
    }
}

TEST(DockBarMove, ALockedPressShowsTheNoticeOnceItMovesMoreThanSixPoints) {
    DockBarMove::Settings locked = freeOn();
    locked.layoutLocked = true;
    DockBarMove move;
    bool notice = false;
    ASSERT_FALSE(move.press({{100, 100}}, locked));
    EXPECT_FALSE(move.dragged({105, 100}, notice));
    EXPECT_FALSE(notice) << "5 points";
    // The distance counts from the press, not from the last position: 107 is 7 points from 100 but
    // only 2 from the previous 105. notice is written on every call, so it falls back to false on
    // the next one.
    move.dragged({107, 100}, notice);
    EXPECT_TRUE(notice) << "7 points";
    move.dragged({120, 100}, notice);
    EXPECT_FALSE(notice) << "once a press";

    std::optional<DockBarMove::Drag> ended;
    move.press({{100, 100}}, locked);
    move.dragged({105, 100}, notice);
    // False because a locked press never armed a move, yet the call still forgets the press; 10
    // points of travel afterwards show nothing.
    EXPECT_FALSE(move.release(ended));
    move.dragged({110, 100}, notice);
    EXPECT_FALSE(notice) << "the release ends the press";

    DockBarMove::Press onNotice{{100, 100}};
    onNotice.overNotice = true;
    move.press(onNotice, locked);
    move.dragged({140, 100}, notice);
    EXPECT_FALSE(notice) << "a press on the notice itself";
}

// A 1440 × 900 screen with a bottom dock at s = 64 whose bar runs 600…840.
DockBarMove::Lie bottomDock(DockPlacement edge) {
    DockBarMove::Lie lie;
    // edge is the side the bar is being taken to, while shown stays at the bottom, where the dock
    // still is. y grows upwards from the screen's lower edge, and the bar's middle is (600 + 840)
    // / 2 = 720.
    lie.edge = edge;
    lie.shown = DockPlacement::bottom;
    lie.metrics.iconSize = 64;
    lie.screen = Rect(0, 0, 1440, 900);
    lie.dock = Rect(0, 0, 1440, 200);
    lie.barStart = 600;
    lie.barEnd = 840;
    return lie;
}

TEST(DockBarMove, TheBarKeepsTheGrabbedPointOnItsEdgeAndItsMiddleOnAnother) {
    DockBarMove move;
    ASSERT_TRUE(move.press({{650, 30}, true, true}, freeOn()));
    EXPECT_FALSE(move.drag()) << "nothing moves before the first drag";
    // The first step fixes the grabbed point: 70 left of the bar's middle and 30 - 4.48 = 25.52
    // above its lower edge. Later steps on this edge subtract the same amounts.
    move.step({650, 30}, bottomDock(DockPlacement::bottom));
    ASSERT_TRUE(move.drag());
    EXPECT_DOUBLE_EQ(move.drag()->grabAlong, 650 - 720);
    EXPECT_NEAR(move.drag()->grabDepth, 30 - 4.48, 1e-9);
    EXPECT_NEAR(move.drag()->anchor.x, 720, 1e-9) << "the bar has not moved";
    EXPECT_NEAR(move.drag()->anchor.y, 4.48, 1e-9);
    // The grab is kept: 750 + 70 = 820.
    move.step({750, 50}, bottomDock(DockPlacement::bottom));
    EXPECT_NEAR(move.drag()->anchor.x, 820, 1e-9);

    // Up into the left part: the left edge, the pointer on the bar's middle.
    move.step({100, 450}, bottomDock(DockPlacement::left));
    EXPECT_EQ(move.drag()->placement, DockPlacement::left);
    // The bar's thickness, 64 + 20.48 = 84.48. Half of it is 42.24, so a pointer at x = 100 puts
    // the anchor at 57.76.
    const double b = 64 + 2 * 10.24;
    EXPECT_DOUBLE_EQ(move.drag()->grabAlong, 0);
    EXPECT_NEAR(move.drag()->anchor.x, 100 - b / 2, 1e-9);
    EXPECT_NEAR(move.drag()->anchor.y, 450, 1e-9);

    // Back on the bottom: its middle again, not the point first grabbed.
    move.step({700, 40}, bottomDock(DockPlacement::bottom));
    EXPECT_DOUBLE_EQ(move.drag()->grabAlong, 0);
    EXPECT_NEAR(move.drag()->anchor.x, 700, 1e-9);

    std::optional<DockBarMove::Drag> ended;
    // Releasing hands over the last drag and clears the state, so the object is ready for another
    // press.
    EXPECT_TRUE(move.release(ended));
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->placement, DockPlacement::bottom);
    EXPECT_FALSE(move.isMoving());
    EXPECT_FALSE(move.drag());
}

TEST(DockBarMove, OptionSnapsTheAnchorToTwelfthsAndTheScreensEdges) {
    DockBarMove move;
    ASSERT_TRUE(move.press({{700, 30}, true, true}, freeOn()));
    DockBarMove::Lie lie = bottomDock(DockPlacement::bottom);
    lie.snaps = true;
    move.step({700, 30}, lie); // grabs 20 left of the middle
    EXPECT_DOUBLE_EQ(move.drag()->anchor.x, 720) << "the nearest twelfth (6 × 120)";
    EXPECT_NEAR(move.drag()->anchor.y, 4.48, 1e-9) << "the screen's edge gap";
    // Unsnapped, the anchor would be at 745 + 20 = 765 and 300 - 25.52 = 274.48. The nearest
    // twelfths are 720, as 840 is farther off, and 4 × 75 = 300.
    move.step({745, 300}, lie);
    EXPECT_DOUBLE_EQ(move.drag()->anchor.x, 720);
    EXPECT_DOUBLE_EQ(move.drag()->anchor.y, 300) << "four twelfths of 900 up";
}

TEST(DockBarMove, AReleaseWithoutADragSavesNothing) {
    DockBarMove move;
    ASSERT_TRUE(move.press({{700, 30}, true, true}, freeOn()));
    std::optional<DockBarMove::Drag> ended;
    // The return value tells whether a move was armed, and ended whether there is a position to
    // save; a plain click gives true with nothing in ended.
    EXPECT_TRUE(move.release(ended)) << "the move was armed";
    EXPECT_FALSE(ended);
    EXPECT_FALSE(move.release(ended)) << "nothing left to end";
}

TEST(DockIconSizeAnimation, ANewSizeArrivesInAboutFourTenthsOfASecondThenSnaps) {
    DockIconSizeAnimation animation;
    Date now(1000);
    EXPECT_DOUBLE_EQ(animation.shownFor(48, true, now), 48) << "the first size shows at once";
    EXPECT_DOUBLE_EQ(animation.shownFor(64, true, now), 48) << "a new size starts from the shown one";
    EXPECT_TRUE(animation.isRunning());
    int frames = 0;
    double previous = 48;
    // The clock moves on by one frame inside the condition. The step that reaches the target
    // returns false, so it is not counted in frames, and the check below adds it back.
    while (animation.step(now = now + 1.0 / 60)) {
        ++frames;
        ASSERT_GT(*animation.shown(), previous);
        previous = *animation.shown();
        // Bounds the loop at 120 frames, or 2 s, should the size keep creeping without arriving.
        ASSERT_LT(frames, 120);
    }
    EXPECT_DOUBLE_EQ(*animation.shown(), 64);
    EXPECT_NEAR((frames + 1) / 60.0, 0.4, 0.05);
    EXPECT_FALSE(animation.isRunning());

    // One long frame counts as 0.05 s at most: 1 − e^(−0.05/0.07) of the way.
    animation.shownFor(48, true, now);
    // The 2 s gap is cut to 0.05 s, which covers about 51 % of the way from 64 to 48 and leaves
    // the size near 55.8. Without the limit a stall would make the icons jump.
    animation.step(now + 2);
    EXPECT_NEAR(*animation.shown(), 64 - 16 * (1 - std::exp(-0.05 / 0.07)), 1e-9);

    // Passing false drops the animation that is still on its way to 48 and shows the new size
    // directly.
    EXPECT_DOUBLE_EQ(animation.shownFor(30, false, now), 30) << "a hidden or dragged dock takes the size at once";
    EXPECT_FALSE(animation.isRunning());
}

} // namespace
} // namespace harbex
