/*
 * Checks where a dock is placed when it sits beside the macOS Dock. The measurement combines the
 * system Dock's orientation and tile size, a screen handed in by a provider, and, when permitted,
 * the Dock's list frame from Accessibility. Resulting points have their origin at the bottom left,
 * whereas Accessibility frames count from the top. Measuring also stores the spot, and a refresh
 * posts a notification when the spot has moved.
 */
#include "Dock/System/BesideMacDock.h"
#include "DockSystemTestSupport.h"
#include "Foundation/NotificationCenter.h"
#include "Platform/Permissions.h"

using namespace harbex;
using namespace harbex::testing;

class BesideMacDockTests : public DockSystemFixture {
protected:
    void SetUp() override {
        DockSystemFixture::SetUp();
        defaults->set("moveBesideMacDock", true);
        defaults->set("dockMode", "alongside");
        // A 2× screen of 1000 × 800 points with a 25-point menu bar.
        BesideMacDock::setScreenProvider([] {
            // The full frame is used to flip Accessibility coordinates, the second one to find the
            // middle along a side. At scale 2 the gap becomes 45 / 2 = 22.5 points, the number
            // used in the tests below.
            return BesideMacDock::Screen{Rect(0, 0, 1000, 800), Rect(0, 0, 1000, 775), 2};
        });
    }
    void TearDown() override {
        // The simulated Dock is added to the shared workspace, so it is ended here before the next
        // test. Without one the loop does nothing.
        for (const auto& dock : Workspace::shared().runningApplicationsWithIdentifier("com.apple.dock"))
            Workspace::shared().forceTerminate(dock);
        clock.runDue();
        DockSystemFixture::TearDown();
    }
    // The Accessibility path in BesideMacDock asks the shared workspace for the Dock.
    void macDockListAt(Rect frame) {
        SimulatedWorld::shared().setDockElements({DockListElement{"AXList", frame, {}}});
        SimulatedWorld::shared().setPermission(Permission::accessibility, PermissionStatus::allowed);
        // Added only if it is not running yet, so that a test can call this again just to move the
        // list.
        if (Workspace::shared().runningApplicationsWithIdentifier("com.apple.dock").empty())
            Workspace::shared().addSimulatedApplication(resolved("/System/Library/CoreServices/Dock.app"));
        clock.runDue();
    }
};

TEST_F(BesideMacDockTests, TheModeIsActiveOnlyBesideAndNeverWhenReplacing) {
    struct Case {
        bool beside;
        const char* mode;
        bool active;
    };
    // Both conditions count: replacing is inactive even with the setting on, and without the
    // setting the mode does not matter.
    for (const Case& c : {Case{true, "alongside", true}, Case{true, "widgetsOnly", true}, Case{true, "replace", false},
                          Case{false, "alongside", false}}) {
        defaults->set("moveBesideMacDock", c.beside);
        defaults->set("dockMode", c.mode);
        EXPECT_EQ(BesideMacDock::isActive(), c.active) << c.beside << " " << c.mode;
    }
}

TEST_F(BesideMacDockTests, ThicknessAndGapFollowTheTileSizeAndTheScreen) {
    EXPECT_DOUBLE_EQ(BesideMacDock::macDockThickness(16), 31);
    // Thickness is not proportional to the tile: a tile four times as large gives 88.96, not 4 ×
    // 31 = 124.
    EXPECT_DOUBLE_EQ(BesideMacDock::macDockThickness(64), 88.96);
    EXPECT_DOUBLE_EQ(BesideMacDock::gap(1), 45);
    // Scales below 1 count as 1; dividing by 0.5 would have given 90.
    EXPECT_DOUBLE_EQ(BesideMacDock::gap(0.5), 45);
    EXPECT_DOUBLE_EQ(BesideMacDock::gap(2), 22.5);
}

TEST_F(BesideMacDockTests, TheMeasurementFindsTheMacOSDocksEdgeAndTheSpotBesideIt) {
    struct Case {
        std::optional<PlistValue> orientation;
        DockPlacement edge;
        Point point;
    };
    // Taken from the function itself, so this test checks only how the thickness enters the point.
    const double thickness = BesideMacDock::macDockThickness(48);
    const double middle = (0 + 775) / 2.0; // without Accessibility: between the screen's bottom and the menu bar
    setSystemDock("tilesize", 48.0);
    // Left adds thickness and gap to 0, and right takes them from the width of 1000. An
    // unsupported edge, a value that is not text and a missing value all fall back to the bottom.
    for (const Case& c : {Case{PlistValue("left"), DockPlacement::left, {thickness + 22.5, middle}},
                          Case{PlistValue("right"), DockPlacement::right, {1000 - thickness - 22.5, middle}},
                          Case{PlistValue("bottom"), DockPlacement::bottom, {500, thickness + 22.5}},
                          Case{PlistValue("top"), DockPlacement::bottom, {500, thickness + 22.5}},
                          Case{PlistValue(3), DockPlacement::bottom, {500, thickness + 22.5}},
                          Case{std::nullopt, DockPlacement::bottom, {500, thickness + 22.5}}}) {
        setSystemDock("orientation", c.orientation);
        const auto spot = BesideMacDock::measure();
        EXPECT_EQ(spot.edge, c.edge);
        EXPECT_DOUBLE_EQ(spot.point.x, c.point.x);
        EXPECT_DOUBLE_EQ(spot.point.y, c.point.y);
        // Measuring also stores its result, so the last spot can be read without measuring again.
        EXPECT_EQ(BesideMacDock::measuredSpot(), spot);
    }
    // The last case removed the orientation, so the Dock is still at the bottom and its thickness
    // shows in y.
    setSystemDock("tilesize", std::nullopt);
    EXPECT_DOUBLE_EQ(BesideMacDock::measure().point.y, BesideMacDock::macDockThickness(64) + 22.5)
        << "64 without a tile size";
}

TEST_F(BesideMacDockTests, TheMacOSDocksCentreComesFromAccessibility) {
    setSystemDock("orientation", "left");
    setSystemDock("tilesize", 48.0);
    macDockListAt(Rect(0, 100, 70, 400)); // top-left origin: the list spans y 100 to 500 from the top
    // The list's middle is 100 + 400 / 2 = 300 from the top, which is 500 from the bottom of the
    // 800-point screen. The full height is used here, not the 775 below the menu bar.
    EXPECT_DOUBLE_EQ(BesideMacDock::measure().point.y, 800 - 300);

    setSystemDock("orientation", "bottom");
    macDockListAt(Rect(300, 730, 300, 70));
    // The middle is 300 + 300 / 2 = 450; x runs the same way in both systems and is not flipped.
    EXPECT_DOUBLE_EQ(BesideMacDock::measure().point.x, 450);

    SimulatedWorld::shared().setPermission(Permission::accessibility, PermissionStatus::denied);
    EXPECT_DOUBLE_EQ(BesideMacDock::measure().point.x, 500) << "without permission: the screen's middle";
    SimulatedWorld::shared().setPermission(Permission::accessibility, PermissionStatus::allowed);
    // With no width the frame's middle would be x = 300, so 500 shows that the frame was passed
    // over.
    macDockListAt(Rect(300, 730, 0, 70));
    EXPECT_DOUBLE_EQ(BesideMacDock::measure().point.x, 500) << "an empty frame counts as none";
}

TEST_F(BesideMacDockTests, ARefreshAnnouncesOnlyAMovedMeasurement) {
    int announced = 0;
    auto observer =
        NotificationCenter::shared().observe("Harbex.dockPositionChanged", [&](const Notification&) { ++announced; });
    setSystemDock("orientation", "left");
    BesideMacDock::refresh(true);
    EXPECT_EQ(announced, 1);
    BesideMacDock::refresh(true);
    EXPECT_EQ(announced, 0 + 1) << "the same edge and point post nothing";
    // A smaller tile changes the thickness and with it the point, so there is a move that could
    // have been announced.
    setSystemDock("tilesize", 30.0);
    BesideMacDock::refresh(false);
    EXPECT_EQ(announced, 1) << "stored without announcing";
    setSystemDock("tilesize", 40.0);
    // The size went from 30 to 40, so the spot differs from the one stored silently and is posted.
    BesideMacDock::refresh(true);
    EXPECT_EQ(announced, 2);
}

TEST_F(BesideMacDockTests, WithoutAScreenTheMeasurementIsTheBottomAtTheOrigin) {
    // With no screen there is nothing to measure against, so even the left orientation set below
    // is not used.
    BesideMacDock::setScreenProvider([] { return std::optional<BesideMacDock::Screen>(); });
    setSystemDock("orientation", "left");
    EXPECT_EQ(BesideMacDock::measure(), (BesideMacDock::Spot{DockPlacement::bottom, Point{0, 0}}));
}
