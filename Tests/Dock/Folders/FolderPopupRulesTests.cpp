/*
 * Checks the rules for opening, closing and placing a folder popup without any window: times are
 * passed in as Date values and effects are recorded as strings. The toggle tests feed clicks to a
 * FolderPopupToggle whose callbacks append to one event list, so the effects and their order are
 * compared together. The placement test hands rectangles straight to the geometry functions, in
 * coordinates whose y axis points up.
 */
#include "Dock/Folders/FolderPopupRules.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace harbex;

namespace {

// The callbacks capture this, so a PopupWorld must stay where it was built: the toggle of a copy
// would still write into the first one's events.
struct PopupWorld {
    std::vector<std::string> events;
    FolderPopupToggle toggle{{
                                 [](const std::string& token) { return token != "folder:gone"; },
                                 [this](const std::string& token, Rect) { events.push_back("present " + token); },
                                 [this] { events.push_back("dismiss"); },
                                 [this](const std::string& line) { events.push_back(line); },
                                 [this](bool shown) { events.push_back(shown ? "shown" : "hidden"); },
                             },
                             0.5};
};

const Rect tile(100, 0, 50, 50);

} // namespace

TEST(FolderPopupToggle, SecondClickWithinTheDoubleClickIntervalIsIgnoredLaterCloses) {
    PopupWorld world;
    EXPECT_TRUE(world.toggle.toggle("folder:a", tile, Date(10)));
    // 0.4 s is inside the 0.5 s interval. The result tells whether this call opened a popup, not
    // whether one is open, hence false while folder:a stays up.
    EXPECT_FALSE(world.toggle.toggle("folder:a", tile, Date(10.4)));
    EXPECT_EQ(world.toggle.token(), "folder:a");
    EXPECT_FALSE(world.toggle.toggle("folder:a", tile, Date(10.6)));
    EXPECT_FALSE(world.toggle.isOpen());
    EXPECT_EQ(world.events, (std::vector<std::string>{"present folder:a", "shown",
                                                      "folder folder:a: second click of a double click, ignored",
                                                      "folder folder:a: closed by its tile", "hidden", "dismiss"}));
}

TEST(FolderPopupToggle, ReopenWithinAGuardAfterAMonitorCloseStaysClosed) {
    PopupWorld world;
    ASSERT_TRUE(world.toggle.toggle("folder:a", tile, Date(10)));
    world.toggle.close(Date(20)); // the outside-click monitor
    // The guard runs from the close at 20: 0.34 s later the same folder is refused, while a gap of
    // 0.35 s below lets it open again.
    EXPECT_FALSE(world.toggle.toggle("folder:a", tile, Date(20.34)));
    EXPECT_FALSE(world.toggle.isOpen());
    EXPECT_TRUE(world.toggle.toggle("folder:b", tile, Date(20.1))); // another folder opens at once
    world.toggle.close(Date(30));
    EXPECT_TRUE(world.toggle.toggle("folder:b", tile, Date(30.35)));
}

TEST(FolderPopupToggle, AnotherFolderSwitchesInOneToggle) {
    PopupWorld world;
    ASSERT_TRUE(world.toggle.toggle("folder:a", tile, Date(10)));
    world.events.clear();
    EXPECT_TRUE(world.toggle.toggle("folder:b", tile, Date(10.1)));
    EXPECT_EQ(world.toggle.token(), "folder:b");
    // The old popup is reported hidden and dismissed before the new one is presented, so the last
    // visibility reported is "shown".
    EXPECT_EQ(world.events, (std::vector<std::string>{"hidden", "dismiss", "present folder:b", "shown"}));
}

TEST(FolderPopupToggle, UnresolvedTokenOpensNothingAndCloseWhenClosedCallsNothing) {
    PopupWorld world;
    ASSERT_TRUE(world.toggle.toggle("folder:a", tile, Date(10)));
    // A token that does not resolve still closes the popup that was open, and the call returns
    // false.
    EXPECT_FALSE(world.toggle.toggle("folder:gone", tile, Date(11)));
    EXPECT_FALSE(world.toggle.isOpen());
    world.events.clear();
    world.toggle.close(Date(12));
    EXPECT_TRUE(world.events.empty());
}

TEST(FolderPopupToggle, DockMouseDownNearTheTileIsLeftToTheTile) {
    PopupWorld world;
    EXPECT_FALSE(world.toggle.closesOnDockMouseDown({500, 500})); // closed: nothing to close
    ASSERT_TRUE(world.toggle.toggle("folder:a", tile, Date(10)));
    EXPECT_FALSE(world.toggle.closesOnDockMouseDown({94, 25}));
    // The tile spans x 100 to 150 and y 0 to 50, so this point lies exactly 6 beyond both edges:
    // the border of the tolerated zone belongs to it.
    EXPECT_FALSE(world.toggle.closesOnDockMouseDown({156, 56}));
    EXPECT_TRUE(world.toggle.closesOnDockMouseDown({93.9, 25}));
    EXPECT_TRUE(world.toggle.closesOnDockMouseDown({200, 25}));
}

TEST(FolderPopupPlacement, EachEdgeAndTheClamps) {
    const Rect screen(0, 0, 1440, 900);
    struct Case {
        DockPlacement placement;
        Rect tile;
        Size panel;
        Point expected;
    };
    // For the bottom tile x is its centre minus half the panel, 730 - 200 = 530, and y is its top
    // edge less an overlap of 38, 60 - 38 = 22. In the corner case 30 - 200 = -170 is raised to
    // -40.
    const std::vector<Case> cases = {
        {DockPlacement::bottom, {700, 0, 60, 60}, {400, 300}, {530, 22}},
        {DockPlacement::left, {0, 400, 60, 60}, {400, 300}, {22, 280}},
        {DockPlacement::right, {1380, 400, 60, 60}, {400, 300}, {1018, 280}},
        {DockPlacement::top, {700, 840, 60, 60}, {400, 300}, {530, 578}},
        // Near the screen's corner the card slides inwards, 40 pt of margin allowed off screen.
        {DockPlacement::bottom, {0, 0, 60, 60}, {400, 300}, {-40, 22}},
        // A card taller than the grown frame is pinned to its top.
        {DockPlacement::left, {0, 400, 60, 60}, {400, 1200}, {22, 940 - 1200}},
        {DockPlacement::right, {1380, 400, 60, 60}, {400, 1200}, {1018, 940 - 1200}},
    };
    for (const auto& c : cases) {
        const Point origin = folderPopupOrigin(c.tile, c.panel, c.placement, screen);
        EXPECT_DOUBLE_EQ(origin.x, c.expected.x) << static_cast<int>(c.placement);
        EXPECT_DOUBLE_EQ(origin.y, c.expected.y) << static_cast<int>(c.placement);
    }
    // The limit is 80% of the width and 75% of the height: 1440 gives 1152 and 900 gives 675.
    EXPECT_EQ(folderCardLimit(screen), (Size{1152, 675}));
}
