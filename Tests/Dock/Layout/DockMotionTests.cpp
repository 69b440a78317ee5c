/*
 * Checks the dock's time-driven behaviour at chosen times, with no real clock or window: easing
 * the magnification, hiding and revealing the dock with its labels, and arming the removal of a
 * tile dragged away. The objects under test hold their own state and start times, so a test sets
 * something going and then passes later times to step or advance, which report what has changed.
 * Times within a test never run backwards. Whether a point or a tile qualifies for removal is
 * checked separately through static functions that need no time.
 */
#include "Dock/Layout/DockAutoHide.h"
#include "Dock/Layout/DockDragOff.h"
#include "Dock/Layout/DockMagnification.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace harbex {
namespace dockmotiontests {

// Virtual time from the epoch, so that the deadlines add up exactly.
const Date t0(0.0);

TEST(DockMagnification, EasesFromZeroToOneInSmoothSteps) {
    DockMagnification magnification;
    EXPECT_TRUE(magnification.setTarget(1, 0, t0));
    struct Case {
        // A full way takes 0.15 s and follows 3x² - 2x³. After 0.0375 s x is 0.25, which gives
        // 0.1875 - 0.03125 = 0.15625. Past the end the amount stays at 1.
        double after, amount;
    } cases[] = {{0, 0}, {0.0375, 0.15625}, {0.075, 0.5}, {0.15, 1}, {0.3, 1}};
    for (const auto& c : cases)
        EXPECT_NEAR(magnification.step(t0 + c.after), c.amount, 1e-9) << c.after;
    EXPECT_FALSE(magnification.isEasing());
}

TEST(DockMagnification, AReversalStartsFromTheAmountReached) {
    DockMagnification magnification;
    magnification.setTarget(1, 0, t0);
    magnification.step(t0 + 0.05);
    // The second argument is the amount the new ease starts from, here 0.4, whatever the last step
    // returned. The time shrinks with the way: 0.4 × 0.15 = 0.06 s, so 0.03 s later the ease is
    // half done, at 0.2.
    magnification.setTarget(0, 0.4, t0 + 0.05);
    EXPECT_NEAR(magnification.step(t0 + 0.08), 0.2, 1e-9);
    EXPECT_TRUE(magnification.isEasing());
    EXPECT_EQ(magnification.step(t0 + 0.1101), 0); // 0.4 of the way: 0.06 s
    EXPECT_FALSE(magnification.isEasing());
}

TEST(DockMagnification, TheSameTargetNeverRestarts) {
    DockMagnification magnification;
    magnification.setTarget(1, 0, t0);
    const double midway = magnification.step(t0 + 0.05);
    // True because the ease is still running, yet the start time stays at t0. That is why the
    // amount is 0.5 at 0.075 s, half of the original 0.15 s.
    EXPECT_TRUE(magnification.setTarget(1, midway, t0 + 0.05));
    EXPECT_NEAR(magnification.step(t0 + 0.075), 0.5, 1e-9);
    magnification.step(t0 + 0.2);
    // Once the target is reached, setting it again starts nothing and returns false.
    EXPECT_FALSE(magnification.setTarget(1, 1, t0 + 0.3));
    EXPECT_EQ(magnification.step(t0 + 0.3), 1);
}

TEST(DockMagnification, ATinyWayIsDoneOnTheNextStep) {
    DockMagnification magnification;
    magnification.setTarget(1, 0, t0);
    magnification.step(t0 + 1);
    EXPECT_TRUE(magnification.setTarget(0.995, 1, t0 + 1)); // 0.00075 s
    // Stepping at the very time the ease was set already gives the target, so so short a way needs
    // no later frame.
    EXPECT_EQ(magnification.step(t0 + 1), 0.995);
    EXPECT_FALSE(magnification.isEasing());
    // Already there: nothing to step.
    EXPECT_FALSE(magnification.setTarget(0.995, 0.995, t0 + 2));
}

TEST(DockAutoHide, HidesAfterTheDelayUnlessThePointerComesBack) {
    const auto mayHide = [] { return true; };
    DockAutoHide autoHide;
    autoHide.scheduleHide(t0);
    autoHide.scheduleHide(t0 + 0.2); // does not postpone
    // 0.35 s from the first call. A restart would have given 0.55, and a pointer that keeps
    // causing schedules could hold the dock open.
    EXPECT_EQ(autoHide.nextDeadline()->secondsSince1970, (t0 + 0.35).secondsSince1970);
    EXPECT_FALSE(autoHide.advance(t0 + 0.34, mayHide).revealed);
    // The returned flag says that the revealed state has changed, not that the dock is showing:
    // here it is true because the dock has just hidden.
    EXPECT_TRUE(autoHide.advance(t0 + 0.35, mayHide).revealed);
    EXPECT_FALSE(autoHide.isRevealed());
    EXPECT_FALSE(autoHide.labelsAllowed());

    DockAutoHide kept;
    kept.scheduleHide(t0);
    kept.cancelHide(); // back in the hover zone
    kept.advance(t0 + 1, mayHide);
    EXPECT_TRUE(kept.isRevealed());
}

TEST(DockAutoHide, SomethingShowingKeepsTheDockUntilTheNextSchedule) {
    bool popupOpen = true;
    const auto mayHide = [&] { return !popupOpen; };
    DockAutoHide autoHide;
    autoHide.scheduleHide(t0);
    // mayHide refuses at the deadline, and the request is then dropped rather than kept for
    // another try. Closing the popup alone therefore hides nothing; a new scheduleHide has to
    // follow, with a full 0.35 s of its own.
    autoHide.advance(t0 + 0.35, mayHide);
    EXPECT_TRUE(autoHide.isRevealed());
    EXPECT_FALSE(autoHide.hidePending());
    popupOpen = false;
    autoHide.scheduleHide(t0 + 2);
    autoHide.advance(t0 + 2.34, mayHide);
    EXPECT_TRUE(autoHide.isRevealed());
    autoHide.advance(t0 + 2.3501, mayHide);
    EXPECT_FALSE(autoHide.isRevealed());
}

TEST(DockAutoHide, RevealsAfterRestingOnTheEdgeAndLabelsFollow) {
    const auto mayHide = [] { return true; };
    DockAutoHide autoHide(false);
    autoHide.scheduleReveal(t0);
    autoHide.cancelReveal(); // left the edge within 0.12 s
    autoHide.advance(t0 + 1, mayHide);
    EXPECT_FALSE(autoHide.isRevealed());

    autoHide.scheduleReveal(t0 + 2);
    EXPECT_FALSE(autoHide.advance(t0 + 2.11, mayHide).revealed);
    // The reveal is due at 2 + 0.12 = 2.12. Labels follow 0.26 s after the advance that revealed
    // the dock, so at 2.1201 + 0.26 = 2.3801, between the two label checks below.
    const auto revealed = autoHide.advance(t0 + 2.1201, mayHide);
    EXPECT_TRUE(revealed.revealed);
    EXPECT_TRUE(revealed.revealedByPointer);
    EXPECT_FALSE(autoHide.labelsAllowed());
    EXPECT_FALSE(autoHide.advance(t0 + 2.38, mayHide).labels);
    EXPECT_TRUE(autoHide.advance(t0 + 2.3802, mayHide).labels);
    EXPECT_TRUE(autoHide.labelsAllowed());
}

TEST(DockAutoHide, HidingWithinTheLabelDelayKeepsLabelsOff) {
    DockAutoHide autoHide(false);
    autoHide.setRevealed(true, t0);
    // Hiding also drops the pending label deadline. If it were kept, the advance below would allow
    // labels on a hidden dock.
    autoHide.setRevealed(false, t0 + 0.1);
    autoHide.advance(t0 + 1, [] { return true; });
    EXPECT_FALSE(autoHide.labelsAllowed());
    EXPECT_FALSE(autoHide.nextDeadline());
}

TEST(DockDragOff, DistanceAndInsideAtSixtyFour) {
    EXPECT_NEAR(DockDragOff::distance(64), 222.4, 1e-9);
    // The bar runs from 500 to 940. Along it the limits are 222.4 beyond either end, so from 277.6
    // to 1162.4. In depth the limit is 311.36, which is 222.4 + 88.96, and -500 still counts as
    // inside.
    struct Case {
        double along, depth;
        bool inside;
    } cases[] = {
        {720, 300, true},       {720, 311.36, true},   {720, 312, false},        {720, -500, true},
        {500 - 222.4, 0, true}, {500 - 223, 0, false}, {940 + 222.4, 100, true}, {940 + 223, 100, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DockDragOff::isInside({c.along, c.depth}, 500, 940, 64), c.inside) << c.along << "," << c.depth;
}

TEST(DockDragOff, ArmsOnlyAfterStayingOutside) {
    DockDragOff watch;
    const DockCoordinates out{720, 350}, in{720, 100};
    EXPECT_EQ(watch.step(out, 500, 940, 64, t0), DockDragOff::Change::none);
    EXPECT_EQ(watch.step(out, 500, 940, 64, t0 + 0.34), DockDragOff::Change::none);
    // Armed is reported on the one step that reaches 0.35 s outside; later steps outside give none
    // while isArmed stays true. Coming back in gives disarmed at once, without a delay.
    EXPECT_EQ(watch.step(out, 500, 940, 64, t0 + 0.35), DockDragOff::Change::armed);
    EXPECT_TRUE(watch.isArmed());
    EXPECT_EQ(watch.step(out, 500, 940, 64, t0 + 0.5), DockDragOff::Change::none);
    EXPECT_EQ(watch.step(in, 500, 940, 64, t0 + 0.6), DockDragOff::Change::disarmed);
    // The delay starts again on the next exit.
    EXPECT_EQ(watch.step(out, 500, 940, 64, t0 + 1), DockDragOff::Change::none);
    EXPECT_EQ(watch.step(out, 500, 940, 64, t0 + 1.34), DockDragOff::Change::none);
    EXPECT_EQ(watch.step(out, 500, 940, 64, t0 + 1.3501), DockDragOff::Change::armed);
    watch.reset();
    EXPECT_FALSE(watch.isArmed());
}

TEST(DockDragOff, WhichTilesAreRemovable) {
    // The value tells whether the app is pinned. std::less<> lets find take a string_view without
    // building a string first.
    const std::map<std::string, bool, std::less<>> items{{"/Applications/Pinned.app", true},
                                                         {"/Applications/Running.app", false},
                                                         {"/System/Library/CoreServices/Finder.app", true}};
    // An empty optional means the dock has no such item, which is different from false for an item
    // that merely runs.
    const auto pinned = [&](std::string_view id) -> std::optional<bool> {
        const auto found = items.find(id);
        if (found == items.end())
            return std::nullopt;
        return found->second;
    };
    // Folders pass by their prefix, while a widget also needs a well-formed UUID. An app has to be
    // pinned, and the Finder stays although the map says it is pinned.
    struct Case {
        std::string id;
        bool removable;
    } cases[] = {
        {"folder:downloads", true},
        {"widget:6F9619FF-8B86-D011-B42D-00C04FC964FF", true},
        {"widget:not-a-uuid", false},
        {"launcher", false},
        {"trash", false},
        {"/System/Library/CoreServices/Finder.app", false},
        {"/Applications/Pinned.app", true},
        {"/Applications/Running.app", false},
        {"/Applications/Unknown.app", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DockDragOff::isRemovable(c.id, pinned), c.removable) << c.id;
}

} // namespace dockmotiontests
} // namespace harbex
