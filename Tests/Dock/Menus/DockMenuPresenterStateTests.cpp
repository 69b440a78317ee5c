/*
 * Drives the menu presenter without a screen, through pointer, key and click calls, and checks
 * which submenus open, when they close and when a chosen action runs. Time passes only as the
 * tests advance a manual clock, so both sides of a delay can be checked exactly. Submenu positions
 * come from a callback in the fixture, and the pointer paths in the tests are chosen to fit those
 * positions.
 */
#include "Dock/Menus/DockMenuPresenterState.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace harbex;

namespace {

DockMenuItem parent(std::string title, std::vector<std::string> children) {
    DockMenuItem item;
    item.title = std::move(title);
    for (auto& child : children)
        item.submenu.push_back(DockMenuItem{.title = child});
    return item;
}

} // namespace

// Root rows: 0 "Sort By" ▸, 1 "View As" ▸, 2 "Open", 3 "!Gone".
// Submenu panels open to the right of the root, which spans x 0–200.
class DockMenuPresenterStateTests : public ::testing::Test {
protected:
    // Declared before the presenter state, so it is there when that is constructed and is
    // destroyed after it.
    ManualClock clock;
    DockMenuPresenterState state;
    std::vector<std::string> chosen;
    int closes = 0;

    void SetUp() override {
        auto menu = std::make_shared<DockMenu>();
        menu->push_back(parent("Sort By", {"Name", "Kind"}));
        menu->push_back(parent("View As", {"Grid", "List"}));
        DockMenuItem open{.title = "Open"};
        open.action = [this] { chosen.push_back("Open"); };
        menu->push_back(open);
        menu->push_back(DockMenuItem{.title = "Gone", .enabled = false});
        // The row's id times a height of 26 gives the panel's top, whatever the level: row 0 gets
        // x 202 to 382 and y 0 to 60, and row 1 starts at y 26.
        state.placeSubmenu = [](int, int rowID) { return Rect{{202, rowID * 26.0}, {180, 60}}; };
        state.onClose = [this] { ++closes; };
        state.open(menu);
    }
    // A chosen action waits on the main queue and captures the fixture, so leftover work must be
    // dropped before the fixture is destroyed.
    void TearDown() override { MainQueue::shared().removeAllWork(); }
    std::string highlighted(int level) {
        const DockMenuRow* row = state.model(level)->highlightedRow();
        return row ? row->item->title : "none";
    }
};

TEST_F(DockMenuPresenterStateTests, aSubmenuOpensAfterTheDelayUnlessThePointerMovesOn) {
    state.pointerEntered(0, 0);
    clock.advance(0.14);
    EXPECT_EQ(state.openSubmenuCount(), 0);
    state.pointerEntered(0, 2); // moved on before the delay ran out
    // A whole second shows that the pending opening was cancelled and not merely postponed.
    clock.advance(1);
    EXPECT_EQ(state.openSubmenuCount(), 0);

    state.pointerEntered(0, 1);
    clock.advance(DockMenuPresenterState::openDelay);
    ASSERT_EQ(state.openSubmenuCount(), 1);
    EXPECT_EQ(state.submenu(0)->rowID, 1);
}

TEST_F(DockMenuPresenterStateTests, theSubmenuStaysOpenWhileThePointerHeadsIntoIt) {
    state.pointerEntered(0, 0);
    clock.advance(0.15);
    ASSERT_EQ(state.openSubmenuCount(), 1);

    // Diagonally right and down across "View As" towards the open panel.
    for (Point p : {Point{150, 10}, Point{160, 18}, Point{170, 26}, Point{180, 34}})
        state.pointerMoved(p);
    // The path falls 0.8 points for each point to the right. Continued from (180, 34), it meets
    // the panel's edge at x 202 near y 52, within its 0 to 60, so entering the sibling row starts
    // a grace period instead of closing the submenu.
    state.pointerEntered(0, 1);
    clock.advance(0.29);
    EXPECT_EQ(state.submenu(0)->rowID, 0) << "the grace keeps it open";
    state.pointerEntered(1, 0); // arrived in the submenu
    // Well past the grace, which shows that arriving in the submenu called off the pending change.
    clock.advance(1);
    EXPECT_EQ(state.submenu(0)->rowID, 0);
    EXPECT_EQ(highlighted(0), "Sort By") << "the path to the open submenu stays highlighted";
}

TEST_F(DockMenuPresenterStateTests, stoppingOnASiblingOpensItsSubmenuWhenTheGraceEnds) {
    state.pointerEntered(0, 0);
    clock.advance(0.15);
    for (Point p : {Point{150, 10}, Point{170, 26}})
        state.pointerMoved(p);
    state.pointerEntered(0, 1);
    // Once the grace ends the sibling's submenu is already open; no further opening delay is
    // added.
    clock.advance(DockMenuPresenterState::closeGrace);
    ASSERT_EQ(state.openSubmenuCount(), 1);
    EXPECT_EQ(state.submenu(0)->rowID, 1);
}

TEST_F(DockMenuPresenterStateTests, movingAwayFromTheSubmenuClosesItAtOnce) {
    state.pointerEntered(0, 0);
    clock.advance(0.15);
    for (Point p : {Point{150, 30}, Point{120, 60}}) // left and down, away from the panel
        state.pointerMoved(p);
    // The clock is not advanced after this, so the submenu has to close within the call itself.
    state.pointerEntered(0, 2);
    EXPECT_EQ(state.openSubmenuCount(), 0);
}

TEST_F(DockMenuPresenterStateTests, keyboardNavigatesLevelsAndChooses) {
    // key() returns whether the key was consumed, so unhandled keys can be passed on.
    EXPECT_TRUE(state.key(DockMenuPresenterState::Key::down));
    EXPECT_EQ(highlighted(0), "Sort By");
    EXPECT_TRUE(state.key(DockMenuPresenterState::Key::up));
    EXPECT_EQ(highlighted(0), "Open") << "wraps, skipping the disabled row";
    EXPECT_TRUE(state.key(DockMenuPresenterState::Key::left)) << "consumed at the root";
    EXPECT_FALSE(state.key(DockMenuPresenterState::Key::other));

    // From "Open" the first press wraps past the disabled row to "Sort By" and the second reaches
    // "View As".
    state.key(DockMenuPresenterState::Key::down);
    state.key(DockMenuPresenterState::Key::down);
    ASSERT_EQ(highlighted(0), "View As");
    // Opening by key needs no delay and highlights the first child, unlike opening by pointer.
    state.key(DockMenuPresenterState::Key::right);
    ASSERT_EQ(state.openSubmenuCount(), 1);
    EXPECT_EQ(highlighted(1), "Grid");
    state.key(DockMenuPresenterState::Key::left);
    EXPECT_EQ(state.openSubmenuCount(), 0);

    state.key(DockMenuPresenterState::Key::up);
    ASSERT_EQ(highlighted(0), "Sort By");
    state.key(DockMenuPresenterState::Key::up);
    // The menu closes first and the action follows later, so the action finds the menu already
    // gone.
    state.key(DockMenuPresenterState::Key::choose);
    EXPECT_FALSE(state.isOpen());
    EXPECT_TRUE(chosen.empty()) << "the action runs on the next turn of the main queue";
    clock.runDue();
    EXPECT_EQ(chosen, std::vector<std::string>{"Open"});
}

TEST_F(DockMenuPresenterStateTests, escapeAndAClickElsewhereClose) {
    state.key(DockMenuPresenterState::Key::escape);
    EXPECT_FALSE(state.isOpen());
    EXPECT_EQ(closes, 1);

    // Called by hand to open a fresh menu on the same state, which shows that it can be reopened
    // after closing.
    SetUp();
    state.pointerEntered(0, 0);
    clock.advance(0.15);
    state.clickedOutside();
    EXPECT_FALSE(state.isOpen());
    EXPECT_EQ(state.openSubmenuCount(), 0);
    EXPECT_FALSE(state.key(DockMenuPresenterState::Key::down)) << "keys pass on once closed";
}

TEST_F(DockMenuPresenterStateTests, choosingADisabledRowDoesNothing) {
    // Row 3 is the disabled "Gone", tapped directly on the root level's model.
    state.model(0)->tapped(3);
    EXPECT_TRUE(state.isOpen());
    state.key(DockMenuPresenterState::Key::choose); // nothing highlighted
    EXPECT_TRUE(state.isOpen());
}
