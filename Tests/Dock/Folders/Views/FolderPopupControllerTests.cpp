/*
 * Tests the controller that joins the toggle rules, the card views and the panel showing them.
 * Tests call toggle() as a click on a dock tile would and play the outside world through the
 * host's callbacks for mouse downs and cancelling. The popup counts as closed at once, while the
 * panel and its view go only after the exit animation, so tests run the clock on with settle()
 * before checking that they are gone. Placement is checked on its own through panelFrame(), with a
 * y axis that points down.
 */
#include "Dock/Folders/Views/AppFolderView.h"
#include "Dock/Folders/Views/FinderFolderView.h"
#include "Dock/Folders/Views/FolderCard.h"
#include "Dock/Model/DockTrace.h"
#include "FolderViewsWorld.h"
#include "Foundation/Log.h"
#include "UI/Qt/Inspector.h"

#include <gtest/gtest.h>

namespace harbex::testing {

class FolderPopupControllerTests : public FolderViewsWorld {};

TEST_F(FolderPopupControllerTests, ASecondClickWithinTheDoubleClickIntervalIsIgnoredALaterOneCloses) {
    makeController();
    const std::string token = appFolder("Travel", {"Maps", "Photos"});
    std::vector<bool> visibility;
    controller->onVisibilityChange = [&](bool shown) { visibility.push_back(shown); };

    EXPECT_TRUE(controller->toggle(token, bottomTile(), DockPlacement::bottom, visible));
    EXPECT_TRUE(host->visible);
    ASSERT_NE(controller->appView(), nullptr);
    clock.advance(0.3);
    // Returns false like a closing click does, so isOpen() is needed to tell the ignored click
    // from a real close.
    EXPECT_FALSE(controller->toggle(token, bottomTile(), DockPlacement::bottom, visible));
    EXPECT_TRUE(controller->isOpen()) << "the second click of a double click";
    clock.advance(0.3);
    // 0.6 s after the opening click, past the double-click interval, so this click counts and
    // closes.
    EXPECT_FALSE(controller->toggle(token, bottomTile(), DockPlacement::bottom, visible));
    EXPECT_FALSE(controller->isOpen());
    // The ignored click reports nothing; each change is reported once.
    EXPECT_EQ(visibility, (std::vector<bool>{true, false}));
    settle(0.3);
    EXPECT_FALSE(host->visible) << "the panel leaves after its exit animation";
    EXPECT_EQ(controller->appView(), nullptr);
}

// With the dock's trace switched on, the popup's clicks on its tile write their lines there.
TEST_F(FolderPopupControllerTests, TheTilesClicksWriteTheDocksTrace) {
    makeController();
    const std::string token = appFolder("Travel", {"Maps", "Photos"});
    // The switch lives in the standard defaults and not in the fixture, so it is removed again at
    // the end; left on, it would reach later tests.
    UserDefaults::standard()->set(DockSettings::debugTrace.name, true);
    auto capture = Log::captureForTesting();
    ASSERT_TRUE(controller->toggle(token, bottomTile(), DockPlacement::bottom, visible));
    clock.advance(0.3);
    controller->toggle(token, bottomTile(), DockPlacement::bottom, visible);
    clock.advance(0.3);
    controller->toggle(token, bottomTile(), DockPlacement::bottom, visible);
    std::vector<std::string> lines;
    for (const auto& entry : capture.entries())
        if (entry.category == "Trace")
            lines.push_back(entry.message);
    // The opening click writes no line: of three clicks only the ignored and the closing one
    // appear.
    EXPECT_EQ(lines, (std::vector<std::string>{"folder " + token + ": second click of a double click, ignored",
                                               "folder " + token + ": closed by its tile"}));
    UserDefaults::standard()->remove(DockSettings::debugTrace.name);
    settle(0.3);
}

TEST_F(FolderPopupControllerTests, AReToggleRightAfterAMonitorCloseStaysClosedAndAnotherFolderSwitchesAtOnce) {
    makeController();
    const std::string travel = appFolder("Travel", {"Maps", "Photos"});
    const std::string work = appFolder("Work", {"Mail", "Calendar", "Notes"});
    ASSERT_TRUE(controller->toggle(travel, bottomTile(), DockPlacement::bottom, visible));

    // A magnified tile grew past the remembered rectangle: the monitor closes first.
    host->onMouseDown({FolderPopupMouseDown::Where::dockPanel, {700 - 20, 850}});
    EXPECT_FALSE(controller->isOpen());
    clock.advance(0.2);
    EXPECT_FALSE(controller->toggle(travel, bottomTile(), DockPlacement::bottom, visible));
    EXPECT_FALSE(controller->isOpen());
    clock.advance(0.2);
    // 0.4 s have passed since the close, more than the guard. The refused click halfway did not
    // start the guard again, or this one would be refused too.
    EXPECT_TRUE(controller->toggle(travel, bottomTile(), DockPlacement::bottom, visible));

    const Rect workTile(780, 836, 64, 64);
    EXPECT_TRUE(controller->toggle(work, workTile, DockPlacement::bottom, visible));
    EXPECT_EQ(controller->token(), work);
    // Lets the first card's exit animation run out while the second card is open. If its end hid
    // the panel regardless, the popup would be open with nothing on screen.
    settle(0.3);
    EXPECT_TRUE(host->visible) << "the first card's exit does not take the second card's panel away";
    EXPECT_EQ(controller->appView()->order.get().size(), 3u);
}

TEST_F(FolderPopupControllerTests, OutsideMouseDownsCloseExceptOnTheTileThePreviewAndTheSettings) {
    makeController();
    const std::string token = appFolder("Travel", {"Maps", "Photos"});
    struct Case {
        FolderPopupMouseDown down;
        bool closes;
    };
    const Rect tile = bottomTile();
    // The zone reaches 6 points beyond the tile and includes its border, also diagonally at a
    // corner; 7 points is outside. Clicks in the preview or in a window that keeps popups open do
    // not close either.
    const Case cases[] = {
        {{FolderPopupMouseDown::Where::dockPanel, {tile.maxX() + 6, tile.midY()}}, false},
        {{FolderPopupMouseDown::Where::dockPanel, {tile.minX() - 6, tile.minY() - 6}}, false},
        {{FolderPopupMouseDown::Where::dockPanel, {tile.maxX() + 7, tile.midY()}}, true},
        {{FolderPopupMouseDown::Where::previewWindow, {10, 10}}, false},
        {{FolderPopupMouseDown::Where::keepsPopupsOpen, {10, 10}}, false},
        {{FolderPopupMouseDown::Where::otherWindow, {10, 10}}, true},
        {{FolderPopupMouseDown::Where::otherApplication, {10, 10}}, true},
    };
    for (const auto& c : cases) {
        // A second is longer than both the double-click interval and the reopen guard, so no case
        // is affected by the one before.
        clock.advance(1);
        // A case that leaves the popup open passes it on to the next one; toggling it then would
        // close it, so toggle() runs only when it is closed.
        ASSERT_TRUE(controller->isOpen() || controller->toggle(token, tile, DockPlacement::bottom, visible));
        host->onMouseDown(c.down);
        EXPECT_EQ(!controller->isOpen(), c.closes) << int(c.down.where) << " at " << c.down.pointer.x;
        settle(0.3);
    }
}

TEST_F(FolderPopupControllerTests, ClosingHidesThePreviewAndAClosedPopupCallsNothing) {
    makeController();
    int calls = 0;
    controller->onVisibilityChange = [&](bool) { ++calls; };
    controller->close();
    // Closing a popup that was never opened must not report "hidden", as no "shown" came before
    // it.
    EXPECT_EQ(calls, 0);

    ASSERT_TRUE(controller->toggle(appFolder("Travel", {"Maps"}), bottomTile(), DockPlacement::bottom, visible));
    preview.show({"/tmp/a.png"}, 0);
    host->onCancel(); // Escape
    EXPECT_FALSE(preview.isVisible());
    // One call for opening and one for closing. The extra close() below adds none.
    EXPECT_EQ(calls, 2);
    settle(0.3);
    controller->close();
    EXPECT_EQ(calls, 2);
}

TEST_F(FolderPopupControllerTests, AnUnknownTokenOpensNothing) {
    makeController();
    // Three ways to fail: an id that cannot be parsed, a name without the folder prefix, and a
    // valid id that no folder has.
    for (const char* token : {"folder:not-a-uuid", "Maps", "folder:6F1E8F1C-0A8B-4B7E-9E6A-2D2B7F0C9A11"})
        EXPECT_FALSE(controller->toggle(token, bottomTile(), DockPlacement::bottom, visible)) << token;
    EXPECT_FALSE(host->visible);
}

TEST_F(FolderPopupControllerTests, TheCardSitsBesideItsTileOnEveryEdge) {
    const Size size{400, 300};
    const Rect v(0, 25, 1440, 790); // y down: the menu bar above, a bottom dock below
    struct Case {
        DockPlacement placement;
        Rect tile;
        Rect frame;
    };
    // The frame includes a clear margin of 48 around the card, so overlapping the tile by 38
    // leaves the visible gap of 10. In the corner case the centred frame would end at 1620 and is
    // moved back to 1440 + 40 = 1480. Only the axis along the dock is limited: the bottom cards
    // reach down to 874, past the grown frame's end at 855.
    const Case cases[] = {
        // Above a bottom tile: the card's visible edge 10 pt over the tile, centred on it.
        {DockPlacement::bottom, Rect(700, 836, 64, 64), Rect(532, 836 + 38 - 300, 400, 300)},
        // Right of a left tile, centred vertically.
        {DockPlacement::left, Rect(0, 400, 64, 64), Rect(64 - 38, 432 - 150, 400, 300)},
        // Left of a right tile.
        {DockPlacement::right, Rect(1376, 400, 64, 64), Rect(1376 + 38 - 400, 432 - 150, 400, 300)},
        // Below a top tile.
        {DockPlacement::top, Rect(700, 25, 64, 64), Rect(532, 89 - 38, 400, 300)},
        // A bottom tile at the screen's corner: the card keeps on the screen grown by 40 pt.
        {DockPlacement::bottom, Rect(1400, 836, 40, 40), Rect(1480 - 400, 836 + 38 - 300, 400, 300)},
    };
    for (const auto& c : cases) {
        const Rect f = FolderPopupController::panelFrame(c.tile, size, c.placement, v);
        EXPECT_DOUBLE_EQ(f.minX(), c.frame.minX()) << int(c.placement);
        EXPECT_DOUBLE_EQ(f.minY(), c.frame.minY()) << int(c.placement);
    }
    // A card taller than the screen on a left dock is pinned to the top of the grown frame.
    const Rect tall = FolderPopupController::panelFrame(Rect(0, 400, 64, 64), {400, 900}, DockPlacement::left, v);
    // Centring gives 432 - 450 = -18, above the grown frame, whose top is 25 - 40 = -15. With 900
    // points in a frame of 870 one end has to stick out, and it is the lower one.
    EXPECT_DOUBLE_EQ(tall.minY(), v.minY() - 40);
}

TEST_F(FolderPopupControllerTests, TheBrowserCardIsPlacedAtItsFittingSizeAndListsItsFolder) {
    makeController();
    const std::string token = finderFolder(filledFolder());
    ASSERT_TRUE(controller->toggle(token, bottomTile(), DockPlacement::bottom, visible));
    ASSERT_NE(controller->finderView(), nullptr);
    const Size limit = folderCardLimit(visible);
    const Rect frame = host->frame;
    // The content is at most 760 by 520 and shrinks with the screen's limit; each side adds 18 of
    // padding and 48 of margin. The frame is checked before the listing is ready, so it does not
    // depend on the entries.
    EXPECT_DOUBLE_EQ(frame.size.width, std::min(limit.width, 760.0) + 2 * (18 + 48));
    EXPECT_DOUBLE_EQ(frame.size.height, std::min(limit.height, 520.0) + 2 * (18 + 48));
    EXPECT_DOUBLE_EQ(frame.maxY(), bottomTile().minY() + 38);
    EXPECT_DOUBLE_EQ(controller->cardAim().x, 0.5) << "the card grows out of its tile";
    const double cardHeight = frame.size.height - 2 * FolderCard::margin;
    // The aim is in units of the card, where 1 is its lower edge. The tile's centre lies 42 points
    // below that: a gap of 48 - 38 = 10 plus half the tile's height of 64.
    EXPECT_DOUBLE_EQ(controller->cardAim().y, 1 + (32 + (48 - 38)) / cardHeight) << "just below the card, at the tile";
    // Hidden, the card is drawn at an eighth of its size about that point, and transparent.
    const ui::View hidden = FolderCard::body(ui::EmptyView().frame(200, 100), false, controller->cardAim());
    ui::Inspector inspector(hidden, {400, 300});
    const auto card = inspector.get(ui::TestId{"folder.card"});
    const ui::LayoutNode* scaled = &inspector.node(card);
    // Follows the first children down to the node that carries the scale. If none does, the walk
    // ends at a leaf with scale 1 and the next expectation fails.
    while (scaled->node->decoration.scale == 1 && !scaled->children.empty())
        scaled = &scaled->children.front();
    EXPECT_DOUBLE_EQ(scaled->node->decoration.scale, 0.12);
    EXPECT_EQ(scaled->node->decoration.scaleAnchor, controller->cardAim());
    EXPECT_DOUBLE_EQ(scaled->node->decoration.opacity, 0);
    ASSERT_TRUE(clock.runUntil(
        [&] { return controller->finderView()->listing.state.get().kind == FolderListing::State::Kind::ready; }, 2));
    EXPECT_EQ(controller->finderView()->shown().size(), 9u);
}

} // namespace harbex::testing
