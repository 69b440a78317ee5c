/*
 * Checks how stored preferences become the dock's edge, floating state, offsets and magnification.
 * Each test writes values through the fixture's defaults or setSystemDock and then asks static
 * functions for the result, so the order of writes and reads inside a test matters. Two readings
 * of the system dock, its measured edge and its magnification, are kept for a while, and the tests
 * for them change the source in between to show it.
 */
#include "Dock/Core/DockMode.h"
#include "Dock/Model/DockPosition.h"
#include "Dock/Model/DockPositioning.h"
#include "Dock/Model/FreePosition.h"
#include "Dock/Model/PositionOffsets.h"
#include "DockModelTestSupport.h"

namespace harbex::testing {
namespace {

class DockPlacementTests : public DockModelFixture {};

TEST_F(DockPlacementTests, StoredTextsReadWithFallbacksAndRoundTrip) {
    EXPECT_EQ(DockPositions::current(), DockPosition::bottom);
    EXPECT_EQ(DockModes::current(), DockMode::replace);
    EXPECT_EQ(HoverEffects::current(), HoverEffect::highlight);

    // An unknown text reads as the default instead of failing. Matching is case sensitive:
    // "Magnify" falls back to highlight here, while "magnify" further down is accepted.
    defaults->set("dockPlacement", "middle");
    defaults->set("dockMode", "Replace");
    defaults->set("hoverEffect", "Magnify");
    EXPECT_EQ(DockPositions::current(), DockPosition::bottom);
    EXPECT_EQ(DockModes::current(), DockMode::replace);
    EXPECT_EQ(HoverEffects::current(), HoverEffect::highlight);

    for (auto position : DockPositions::allCases) {
        DockPositions::setCurrent(position);
        EXPECT_EQ(DockPositions::current(), position);
        // Pins the stored format: the raw value itself is written under the key.
        EXPECT_EQ(defaults->string("dockPlacement"), std::string(rawValue(position)));
    }
    for (auto mode : DockModes::allCases) {
        DockModes::setCurrent(mode);
        EXPECT_EQ(DockModes::current(), mode);
    }
    defaults->set("hoverEffect", "magnify");
    EXPECT_EQ(HoverEffects::current(), HoverEffect::magnify);
}

TEST_F(DockPlacementTests, CenterFloatsOnTheBottomEdge) {
    // Center is a position but not an edge, so the placement becomes bottom while the source stays
    // center, which keeps its offsets apart from those of bottom.
    DockPositions::setCurrent(DockPosition::center);
    EXPECT_EQ(DockPlacements::current(), DockPlacement::bottom);
    EXPECT_TRUE(DockPositioning::floats());
    EXPECT_EQ(DockPositioning::source(), DockPositioning::Source::center);
}

TEST_F(DockPlacementTests, FreePositionNeedsAnAnchor) {
    DockPositions::setCurrent(DockPosition::left);
    // The switch alone changes nothing: until an anchor is stored, the source stays the chosen
    // position.
    defaults->set("freePosition", true);
    EXPECT_EQ(DockPositioning::source(), DockPositioning::Source::left);
    EXPECT_FALSE(DockPositioning::floats());

    // Saving stores the edge together with the anchor, so the placement is now top although the
    // chosen position is still left.
    FreePosition::save(DockPlacement::top, {0.25, 0.75});
    EXPECT_EQ(DockPositioning::source(), DockPositioning::Source::free);
    EXPECT_TRUE(DockPositioning::floats());
    EXPECT_EQ(DockPlacements::current(), DockPlacement::top);
    EXPECT_EQ(FreePosition::anchor()->x, 0.25);
    EXPECT_EQ(FreePosition::anchor()->y, 0.75);

    // An unreadable free edge falls back to the chosen position, left here, and not to the general
    // default of bottom.
    defaults->set("freePlacement", "nowhere");
    EXPECT_EQ(FreePosition::placement(), DockPlacement::left);

    // The freePosition switch is still on afterwards; losing the anchor is enough to return to
    // left.
    FreePosition::clearAnchor();
    EXPECT_FALSE(defaults->contains("freeAnchorX"));
    EXPECT_FALSE(defaults->contains("freeAnchorY"));
    EXPECT_FALSE(defaults->contains("freePlacement"));
    EXPECT_EQ(DockPositioning::source(), DockPositioning::Source::left);
}

TEST_F(DockPlacementTests, BesideTheMacDockOnlyWhenNotReplacing) {
    defaults->set("moveBesideMacDock", true);
    DockPositions::setCurrent(DockPosition::top);
    EXPECT_EQ(DockPositioning::source(), DockPositioning::Source::top); // mode replace

    setSystemDock("orientation", "left");
    // The measurement needs a screen; without one it is the bottom edge.
    SimulatedWorld::shared().setDisplays({Display{1, "Screen", Rect(0, 0, 1440, 900), 2, true}});
    for (auto mode : {DockMode::alongside, DockMode::widgetsOnly}) {
        DockModes::setCurrent(mode);
        EXPECT_EQ(DockPositioning::source(), DockPositioning::Source::beside);
        EXPECT_TRUE(DockPositioning::floats());
        EXPECT_EQ(DockPlacements::current(), DockPlacement::left);
    }
    // The measurement is reused until the next one.
    setSystemDock("orientation", "right");
    EXPECT_EQ(DockPlacements::current(), DockPlacement::left);
}

TEST_F(DockPlacementTests, ResolveSnapsToTheNearestEdge) {
    const Rect frame{0, 0, 1440, 900};
    // The point is 100 from the left side and 450 from both horizontal edges.
    EXPECT_EQ(FreePosition::resolve({100, 450}, frame), DockPlacement::left);
    // The side wins even over a closer edge: this point is 40 from the right but only 10 from the
    // edge at y = 0.
    EXPECT_EQ(FreePosition::resolve({1400, 10}, frame), DockPlacement::right);
    // With x in the middle, y decides. It grows upwards, so 449 belongs to the bottom, and exactly
    // half of 900 already counts as top.
    EXPECT_EQ(FreePosition::resolve({720, 449}, frame), DockPlacement::bottom);
    EXPECT_EQ(FreePosition::resolve({720, 450}, frame), DockPlacement::top);
}

TEST_F(DockPlacementTests, DockCoordinatesPerEdge) {
    const Rect frame{100, 50, 1000, 800};
    const Point point{300, 200};
    // The frame spans x 100 to 1100 and y 50 to 850. For the bottom edge, along is 300 - 100 = 200
    // and depth is 200 - 50 = 150.
    EXPECT_EQ(dockCoordinates(DockPlacement::bottom, point, frame).along, 200);
    EXPECT_EQ(dockCoordinates(DockPlacement::bottom, point, frame).depth, 150);
    // On a side edge, along runs downwards from the top: 850 - 200 = 650.
    EXPECT_EQ(dockCoordinates(DockPlacement::left, point, frame).along, 650);
    EXPECT_EQ(dockCoordinates(DockPlacement::left, point, frame).depth, 200);
    // Depth is measured inwards from the edge itself: 1100 - 300 = 800 from the right, and 850 -
    // 200 = 650 from the top.
    EXPECT_EQ(dockCoordinates(DockPlacement::right, point, frame).depth, 800);
    EXPECT_EQ(dockCoordinates(DockPlacement::top, point, frame).depth, 650);
    EXPECT_TRUE(isVertical(DockPlacement::left));
    EXPECT_FALSE(isVertical(DockPlacement::top));
}

TEST_F(DockPlacementTests, OffsetsRoundClampAndDisappearAtZero) {
    const std::string one = PositionOffsets::json({12.4, -3.6}, "bottom", "");
    EXPECT_EQ(one, R"({"bottom":[12,-4]})");
    // A zero offset removes its key, and when no key is left the text is empty rather than "{}".
    EXPECT_EQ(PositionOffsets::json({0, 0}, "bottom", one), "");
    // 2500 is held at 2000 and -0.4 rounds to 0. The entry stays because only one of its two
    // numbers is zero, and the bottom entry is carried over.
    EXPECT_EQ(PositionOffsets::json({2500, -0.4}, "free", one), R"({"bottom":[12,-4],"free":[2000,0]})");
    EXPECT_EQ(PositionOffsets::json({-9000, 0}, "top", ""), R"({"top":[-2000,0]})");
    // Unreadable earlier text counts as having no entries.
    EXPECT_EQ(PositionOffsets::json({0, 0}, "top", "not json"), "");

    // An entry must hold two numbers; with one, the whole offset reads as zero.
    EXPECT_EQ(PositionOffsets::offset("free", R"({"free":[40]})").width, 0);
    EXPECT_EQ(PositionOffsets::offset("free", R"({"free":[40,2]})").width, 40);
    EXPECT_TRUE(PositionOffsets::all("").empty());

    // The current offset is looked up by the source in force: bottom by default, then center once
    // the position changes.
    defaults->set("positionOffsets", R"({"bottom":[0,-12],"center":[5,5]})");
    EXPECT_EQ(PositionOffsets::current().height, -12);
    DockPositions::setCurrent(DockPosition::center);
    EXPECT_EQ(PositionOffsets::current().width, 5);
}

TEST_F(DockPlacementTests, MagnificationScale) {
    setSystemDock("largesize", 128);
    setSystemDock("tilesize", 64);
    // The system source gives the ratio of its own sizes, 128 / 64 = 2, whatever icon size is
    // passed in.
    EXPECT_EQ(Magnification::scale(76), 2);
    EXPECT_EQ(Magnification::scale(30), 2);

    defaults->set("magnificationSource", "custom");
    defaults->set("magnifiedSize", 128.0);
    // The custom source divides by the icon size passed in. A magnified size of 50 would give 50 /
    // 76, below 1, so the scale is held at 1 and icons never shrink.
    EXPECT_DOUBLE_EQ(Magnification::scale(76), 128.0 / 76);
    defaults->set("magnifiedSize", 50.0);
    EXPECT_EQ(Magnification::scale(76), 1);
}

TEST_F(DockPlacementTests, SystemReadingIsReusedForOneSecond) {
    setSystemDock("magnification", true);
    setSystemDock("largesize", 100);
    // This first reading starts the second. At 0.9 the switch and the size are both still the old
    // ones; at 0.9 + 0.2 = 1.1 both are read afresh.
    EXPECT_TRUE(Magnification::system().isOn);
    setSystemDock("magnification", false);
    setSystemDock("largesize", 90);
    clock.advance(0.9);
    EXPECT_TRUE(Magnification::system().isOn);
    EXPECT_EQ(Magnification::system().size, 100);
    clock.advance(0.2);
    EXPECT_FALSE(Magnification::system().isOn);
    EXPECT_EQ(Magnification::system().size, 90);
}

TEST_F(DockPlacementTests, SystemIconSizeComesFromTheBackupFirst) {
    EXPECT_EQ(Magnification::systemIconSize(), 64);
    setSystemDock("tilesize", 48);
    EXPECT_EQ(Magnification::systemIconSize(), 48);
    // The backup wins over the live value of 48.
    defaults->set("systemDockBackup", PlistValue::Dictionary{{"tilesize", 36}});
    EXPECT_EQ(Magnification::systemIconSize(), 36);
    // A backup holding this marker instead of a number gives the default of 64, not the live 48.
    defaults->set("systemDockBackup", PlistValue::Dictionary{{"tilesize", "__unset__"}});
    EXPECT_EQ(Magnification::systemIconSize(), 64);
}

} // namespace
} // namespace harbex::testing
