/*
 * Checks the rules behind the settings window on plain values, with no window drawn: where a
 * dragged row lands, which sizes and places the window accepts, how a scroll offset is restored,
 * and how a deep link expires. The fixture installs a fresh in-memory store as the standard
 * defaults, so what a test writes there is what the settings code reads. Timers move only when a
 * test advances the manual clock. SettingsDeepLink is one shared object and outlives a test.
 */
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Settings/Window/SettingsDeepLink.h"
#include "Settings/Window/SettingsScrollMemory.h"
#include "Settings/Window/SettingsWindowFrame.h"
#include "Shell/SettingsReorder.h"

#include <gtest/gtest.h>
#include <string>

namespace harbex {
namespace {

class SettingsWindowRulesTests : public ::testing::Test {
protected:
    ManualClock clock;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory(UserDefaults::applicationDomain);
    void SetUp() override { UserDefaults::setStandard(defaults); }
    // Queued work is thrown away before the standard store is put back, so a timer left running
    // can't fire later against another store.
    void TearDown() override {
        MainQueue::shared().removeAllWork();
        UserDefaults::resetStandard();
    }
};

// --- Rows and drag reordering

struct Moves {
    std::vector<std::pair<std::set<std::size_t>, std::size_t>> calls;
};

// Gives row i a top of 100 + 34 * i, so c spans 168 to 198. The callback captures moves by
// reference, so moves must live as long as a move can be reported.
SettingsReorder<std::string>& rows(SettingsReorder<std::string>& reorder, Moves& moves, int count) {
    reorder.order.clear();
    for (int i = 0; i < count; ++i) {
        const std::string id(1, static_cast<char>('a' + i));
        reorder.order.push_back(id);
        reorder.record(id, Rect(0, 100 + 34.0 * i, 300, 30)); // 30 high, 4 apart
    }
    reorder.onMove = [&moves](const std::set<std::size_t>& from, std::size_t to) {
        moves.calls.emplace_back(from, to);
    };
    return reorder;
}

// The destination is the number of row midpoints above the pointer, the dragged row's own
// included. At y 160 the middles 115 and 149 are passed, giving 2. Since the dragged row leaves
// its old slot, from and from + 1 both put it back where it was, and onMove must stay silent.
TEST_F(SettingsWindowRulesTests, DropsWhereTheRowAlreadyIsMoveNothing) {
    struct Case {
        std::string dragged;
        double y;
        std::optional<std::size_t> moveTo; // none: no move
    };
    // Row midpoints: a 115, b 149, c 183.
    const std::vector<Case> cases{
        {"a", 120, std::nullopt}, // destination 1 = from + 1
        {"a", 110, std::nullopt}, // destination 0 = from
        {"a", 160, 2},            // below b's middle, above c's
        {"a", 400, 3},            // past the last row: to the end
        {"c", 90, 0},
        {"b", 150, std::nullopt}, // destination 2 = from + 1
    };
    for (const Case& c : cases) {
        SettingsReorder<std::string> reorder;
        Moves moves;
        rows(reorder, moves, 3);
        reorder.drag(c.dragged, c.y);
        EXPECT_DOUBLE_EQ(reorder.rowOpacity(c.dragged), 0.45);
        reorder.drop();
        if (c.moveTo) {
            ASSERT_EQ(moves.calls.size(), 1u) << c.dragged << " " << c.y;
            EXPECT_EQ(moves.calls[0].second, *c.moveTo);
        } else {
            EXPECT_TRUE(moves.calls.empty()) << c.dragged << " " << c.y;
        }
        EXPECT_FALSE(reorder.dragging.get());
        EXPECT_FALSE(reorder.destination.get());
    }
}

TEST_F(SettingsWindowRulesTests, MoveUpAndDownPassTheListsDestination) {
    SettingsReorder<std::string> reorder;
    Moves moves;
    rows(reorder, moves, 5);
    // One step down from index 2 passes 4, not 3: 3 is the slot just after c and would leave it in
    // place. The callback only records, so the order stays a to e for the later calls.
    reorder.move("c", +1);
    reorder.move("a", -1); // first row up: nothing
    reorder.move("e", +1); // last row down: nothing
    reorder.move("zz", +1);
    reorder.move("b", -1);
    ASSERT_EQ(moves.calls.size(), 2u);
    EXPECT_EQ(moves.calls[0], (std::pair<std::set<std::size_t>, std::size_t>{{2}, 4}));
    EXPECT_EQ(moves.calls[1], (std::pair<std::set<std::size_t>, std::size_t>{{1}, 0}));

    std::vector<std::string> list{"a", "b", "c", "d", "e"};
    // Destination 4 is counted before c is taken out. Removing c shifts d and e down, so c goes in
    // at 3, between them.
    moveElements(list, {2}, 4);
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b", "d", "c", "e"}));
}

TEST_F(SettingsWindowRulesTests, ALockedListNeitherDimsNorShowsALineNorMoves) {
    SettingsReorder<std::string> reorder;
    Moves moves;
    rows(reorder, moves, 3);
    reorder.isLocked = [] { return true; };
    reorder.drag("a", 160);
    EXPECT_DOUBLE_EQ(reorder.rowOpacity("a"), 1.0);
    EXPECT_FALSE(reorder.lineAbove("c"));
    reorder.drop();
    reorder.move("a", +1);
    EXPECT_TRUE(moves.calls.empty());
}

TEST_F(SettingsWindowRulesTests, TheDropLineSitsInTheMiddleOfTheGap) {
    SettingsReorder<std::string> reorder;
    Moves moves;
    rows(reorder, moves, 3);
    reorder.drag("a", 160);
    EXPECT_EQ(reorder.lineAbove("c"), -2.0); // 4 points apart: 2 above the top
    reorder.drag("a", 500);
    EXPECT_EQ(reorder.lineBelow("c"), 2.0);
    reorder.drop();

    // The drop past the end was recorded as a move of a to 3; left there, it would fail the empty
    // check below.
    moves.calls.clear();
    rows(reorder, moves, 1); // one row: never a line, never a move
    reorder.drag("a", 500);
    EXPECT_FALSE(reorder.lineBelow("a"));
    reorder.drop();
    EXPECT_TRUE(moves.calls.empty());
    EXPECT_EQ(SettingsMotion::forReduceMotion(true).duration, 0.15);
}

// --- The window's size and place

TEST_F(SettingsWindowRulesTests, RemembersOnlySizesTheWindowCanHave) {
    const Rect screen(0, 0, 1440, 875);
    // 600 is below the 680-point minimum width, so the whole stored size is dropped for the
    // default instead of being widened. The default height here is the screen's 875 less 24.
    defaults->set("settingsWindowSize", "{600, 500}");
    EXPECT_EQ(SettingsWindowFrame::currentSize(screen), (Size{720, 851}));
    defaults->set("settingsWindowSize", "{2000, 1500}");
    EXPECT_EQ(SettingsWindowFrame::currentSize(screen), (Size{1440, 875}));
    defaults->set("settingsWindowSize", 700);
    EXPECT_EQ(SettingsWindowFrame::currentSize(std::nullopt), (Size{720, 876}));
    defaults->set("settingsWindowSize", "{700, 600}");
    EXPECT_EQ(SettingsWindowFrame::currentSize(Rect(0, 0, 2560, 1400)), (Size{700, 600}));
    EXPECT_EQ(SettingsWindowFrame::defaultSize(Rect(0, 0, 2560, 1400)), (Size{720, 975}));

    // Writing clamps where reading rejects: 500 by 400 is stored as 680 by 460. Sides are rounded
    // to whole points, so 600.6 becomes 601.
    const std::vector<std::pair<Size, Size>> stored{
        {{500, 400}, {680, 460}}, {{700.4, 600.6}, {700, 601}}, {{680.4, 459.9}, {680, 460}}};
    for (const auto& [asked, expected] : stored) {
        SettingsWindowFrame::setCurrentSize(asked);
        EXPECT_EQ(SettingsWindowFrame::parseSize(*defaults->string("settingsWindowSize")), expected);
    }
}

TEST_F(SettingsWindowRulesTests, PlacesTheWindowAndKeepsItOnScreen) {
    const Rect screen(0, 0, 1440, 875);
    defaults->set("settingsWindowSize", "{700, 600}");
    defaults->set("settingsWindowPlace", "topRight");
    EXPECT_EQ(SettingsWindowFrame::placement(screen, screen), Rect(1440 - 700 - 12, 875 - 600 - 12, 700, 600));
    // The offset would carry x from 728 to 1228, so it stops at 740, the last x at which 700
    // points fit in 1440.
    defaults->set("settingsWindowOffsetX", 500.4);
    EXPECT_EQ(SettingsWindowFrame::placement(screen, screen).origin.x, 740);
    // An unknown place centres the window in the second rectangle: (1440 - 700) / 2 = 370 across,
    // and 100 + (775 - 600) / 2 = 187.5 up.
    defaults->set("settingsWindowPlace", "nowhere");
    defaults->set("settingsWindowOffsetX", 0);
    EXPECT_EQ(SettingsWindowFrame::placement(screen, Rect(0, 100, 1440, 775)).origin, (Point{370, 187.5}));
}

// --- Scroll memory

TEST_F(SettingsWindowRulesTests, RestoresToWhatThePageAllowsNow) {
    SettingsScrollMemory::Area area{
        .width = 500, .windowMaxX = 720, .topInset = 0, .documentHeight = 1000, .clipHeight = 400};
    // Saved beyond the end: the bottom.
    EXPECT_EQ(SettingsScrollMemory::restoredOrigin(area, 900), 600);
    // Shorter than the clip: the top, which it already shows.
    area.documentHeight = 300;
    EXPECT_EQ(SettingsScrollMemory::restoredOrigin(area, 900), std::nullopt);
    area.documentHeight = 1000;
    area.originY = 250.4; // within half a point: no scrolling
    EXPECT_EQ(SettingsScrollMemory::restoredOrigin(area, 250), std::nullopt);
    EXPECT_EQ(SettingsScrollMemory::offset(area), 250.4);
}

TEST_F(SettingsWindowRulesTests, NarrowSidebarHiddenAndNestedAreasAreIgnored) {
    using Area = SettingsScrollMemory::Area;
    const std::vector<Area> areas{
        {.width = 100, .windowMaxX = 700},                 // narrow
        {.width = 180, .windowMaxX = 202},                 // the sidebar
        {.width = 500, .windowMaxX = 720},                 // 0
        {.width = 400, .windowMaxX = 700, .nested = true}, // nested
        {.width = 400, .windowMaxX = 700, .hidden = true}, // hidden
        {.width = 101, .windowMaxX = 203},                 // 1
    };
    // The result holds indexes into the given list. A width of 100 and a right edge of 202 fail,
    // while 101 and 203 pass. The number in a key counts kept areas, so area 5 here is number 1.
    EXPECT_EQ(SettingsScrollMemory::counted(areas), (std::vector<std::size_t>{2, 5}));
    EXPECT_EQ(SettingsScrollMemory::key("dock", 1), "dock#1");
}

TEST_F(SettingsWindowRulesTests, ALiveResizeKeepsTheMiddleOfTheView) {
    SettingsScrollMemory::Area area{
        .width = 500, .windowMaxX = 720, .documentHeight = 1000, .clipHeight = 200, .originY = 300};
    // The middle of the view is 300 + 200 / 2 = 400, or 0.4 of the 1000-point page.
    const auto fraction = SettingsScrollMemory::anchor(area);
    ASSERT_EQ(fraction, 0.4);
    area.clipHeight = 400; // taller window: the middle moved down
    EXPECT_EQ(SettingsScrollMemory::followedOrigin(area, *fraction), 200);
    // 0.95 would give 950 - 200 = 750, past the last origin of 600; 0.05 gives 50 - 200 = -150,
    // above the top.
    area.originY = 0; // would pass either end: kept at it
    EXPECT_EQ(SettingsScrollMemory::followedOrigin(area, 0.95), 600);
    area.originY = 300;
    EXPECT_EQ(SettingsScrollMemory::followedOrigin(area, 0.05), 0);
}

// --- Deep links

TEST_F(SettingsWindowRulesTests, ADeepLinkSwitchesThePageAndGivesUpAfterTwoSeconds) {
    auto& link = SettingsDeepLink::shared();
    link.goToFirstMatch("auto hide");
    EXPECT_EQ(defaults->string("settingsTab"), "dock");
    EXPECT_EQ(link.target.get(), "dock.autoHide");
    clock.advance(1.0);
    // A new target gets its own two seconds. At 2.5 s the first timer, due at 2, has passed; at
    // 3.1 s the second, due at 3, has cleared the target.
    link.go(*SettingsIndex::entry("general.transfer"));
    clock.advance(1.5); // the first timer leaves the second target alone
    EXPECT_EQ(link.target.get(), "general.transfer");
    clock.advance(0.6);
    EXPECT_FALSE(link.target.get());

    link.arrived("dock.size");
    clock.advance(1.0);
    link.arrived("dock.mode"); // moves the flash at once
    clock.advance(1.0);
    EXPECT_EQ(link.highlighted.get(), "dock.mode");
    clock.advance(0.7);
    EXPECT_FALSE(link.highlighted.get());
    link.goToFirstMatch("zebra");
    EXPECT_FALSE(link.target.get());
}

TEST_F(SettingsWindowRulesTests, RevealScrollsOnlyRowsNearTheEdges) {
    EXPECT_EQ(revealOrigin(300, 40, 0, 600, 0, 2000), std::nullopt);
    // The row is centred: 1000 + 40 / 2 - 600 / 2 = 720. The next call would want 1670 and the
    // last -280, so both are clamped.
    EXPECT_EQ(revealOrigin(1000, 40, 0, 600, 0, 2000), 720);
    EXPECT_EQ(revealOrigin(1950, 40, 0, 600, 0, 2000), 1400); // never past the end
    EXPECT_EQ(revealOrigin(10, 20, 400, 600, 20, 2000), -20); // never above the inset
}

} // namespace
} // namespace harbex
