#include "App/Dock/DockLauncher.h"
#include "AssembledApp.h"
#include "Platform/SystemPaths.h"

#include <algorithm>
#include <set>

namespace dockhovertests {

using namespace harbex;
using namespace harbex::testing;

// The pointer over the dock rebuilds the dock's view only where it changes what
// the dock shows: each rebuild lays out, compares and draws the whole bar.
class DockHover : public AssembledApp {
protected:
    std::uint64_t rebuilds() { return dock().panel().scene().rebuilds(); }
    // Moves back and forth across the middle of a tile, a few points at a time.
    void moveAcross(QPoint middle) {
        for (const int dx : {-6, -3, 0, 3, 6, 3, 0})
            movePointer(middle + QPoint(dx, 0));
        settle(0.5);
    }
};

class MagnifyingDockHover : public DockHover {
protected:
    PlistValue::Dictionary initialSettings() override {
        return {{"onboardingCompleted", true}, {"hoverEffect", std::string("magnify")}};
    }
};

TEST_F(DockHover, MovesWithinATileBuildNothingAndTheNextTileOnce) {
    const auto maps = appSlot("Maps");
    const auto notes = appSlot("Notes");
    ASSERT_TRUE(maps && notes);
    const QPoint mapsPoint = slotPoint(maps->id);
    movePointer(mapsPoint);
    settle(0.5);
    const std::uint64_t before = rebuilds();
    moveAcross(mapsPoint);
    EXPECT_EQ(rebuilds(), before) << "the highlighted tile stays the same";

    movePointer(slotPoint(notes->id));
    settle(0.5);
    EXPECT_GT(rebuilds(), before) << "another tile is highlighted";
}

// The magnification follows every move of the pointer, and moving and scaling the tiles
// builds nothing: the dock's view places them anew at each layout.
TEST_F(MagnifyingDockHover, EveryMoveOverTheBarMovesTheTilesWithoutARebuild) {
    const auto maps = appSlot("Maps");
    ASSERT_TRUE(maps);
    const QPoint mapsPoint = slotPoint(maps->id);
    movePointer(mapsPoint);
    settle(0.5);
    const std::uint64_t before = rebuilds();
    ui::Inspector inspector(dock().panel().scene());
    std::set<std::pair<double, double>> shown; // the tile's start and length on screen
    for (const int dx : {-6, -3, 0, 3, 6, 3, 0}) {
        movePointer(mapsPoint + QPoint(dx, 0));
        const Rect frame = inspector.frame(inspector.get(ui::TestId{"slot:" + maps->id}));
        shown.insert({frame.minX(), frame.width()});
    }
    EXPECT_GE(shown.size(), 4u) << "the magnification follows the pointer";
    EXPECT_EQ(rebuilds(), before) << "moving the tiles builds no view";
}

// Within a tile the magnifying pointer only moves and scales the tiles: each move asks the
// tiles' placers again and lays out nothing from the root, and the tiles stand where a whole
// layout puts them.
TEST_F(MagnifyingDockHover, MovesWithinATileLayOutNothingFromTheRoot) {
    const auto maps = appSlot("Maps");
    ASSERT_TRUE(maps);
    const QPoint mapsPoint = slotPoint(maps->id);
    movePointer(mapsPoint);
    settle(0.5);
    ui::Scene& scene = dock().panel().scene();
    ui::Inspector inspector(scene);
    const ui::TestId tile{"slot:" + maps->id};
    (void)inspector.frame(inspector.get(tile));
    std::uint64_t layouts = scene.layouts();
    const std::uint64_t placings = scene.placings();
    std::set<std::pair<double, double>> shown;
    for (const int dx : {-6, -3, 3, 6}) {
        movePointer(mapsPoint + QPoint(dx, 0));
        const Rect placed = inspector.frame(inspector.get(tile));
        shown.insert({placed.minX(), placed.width()});
        EXPECT_EQ(scene.layouts(), layouts) << "moved " << dx;
        scene.setNeedsLayout();
        EXPECT_EQ(inspector.frame(inspector.get(tile)), placed) << "as a whole layout places it, moved " << dx;
        EXPECT_EQ(scene.layouts(), layouts + 1);
        layouts = scene.layouts();
    }
    EXPECT_GE(shown.size(), 3u) << "the magnification follows the pointer";
    EXPECT_GE(scene.placings(), placings + 4);
}

// Moving on to another tile of a magnifying dock lays out its label alone, where the old one
// lay, and nothing from the root: the label names the tile and stands where a whole layout puts it.
TEST_F(MagnifyingDockHover, TheHoveredTilesChangeLaysOutOnlyItsLabel) {
    const auto maps = appSlot("Maps");
    ASSERT_TRUE(maps);
    ui::Scene& scene = dock().panel().scene();
    ui::Inspector inspector(scene);
    QPoint at = slotPoint(maps->id);
    movePointer(at);
    settle(0.5);
    for (int change = 0; change < 3; ++change) {
        SCOPED_TRACE(change);
        const auto left = dock().state().hoveredID.get();
        ASSERT_TRUE(left);
        const std::uint64_t layouts = scene.layouts();
        for (int step = 0; step < 40 && dock().state().hoveredID.get() == left; ++step)
            movePointer(at += QPoint(6, 0));
        settle(0.5);
        const auto hovered = dock().state().hoveredID.get();
        ASSERT_TRUE(hovered && hovered != left) << "the pointer went on to the next tile";
        const auto slots = dock().feed().bar().slots();
        const auto slot = std::find_if(slots.begin(), slots.end(), [&](const DockSlot& s) { return s.id == *hovered; });
        ASSERT_NE(slot, slots.end());
        const auto title = slot->title();
        ASSERT_TRUE(title);
        const Rect label = inspector.frame(inspector.get(ui::TestId{"dock.label"}));
        EXPECT_TRUE(inspector.find(*title));
        EXPECT_EQ(scene.layouts(), layouts) << "nothing laid out from the root";
        scene.setNeedsLayout();
        EXPECT_EQ(inspector.frame(inspector.get(ui::TestId{"dock.label"})), label) << "as a whole layout places it";
        EXPECT_TRUE(inspector.find(*title));
    }
}

// A sweep that goes on while the bar changes under it (a tile comes, the bar takes another size,
// the pointer leaves and comes back) still places every tile and running dot where a whole
// layout puts them.
TEST_F(MagnifyingDockHover, TilesPlacedMidSweepStandWhereAWholeLayoutPutsThemWhateverChanged) {
    const auto maps = appSlot("Maps");
    ASSERT_TRUE(maps);
    ui::Scene& scene = dock().panel().scene();
    ui::Inspector inspector(scene);
    auto tiles = [&] {
        std::vector<std::pair<std::string, Rect>> shown;
        for (const DockSlot& slot : dock().feed().bar().slots())
            for (const std::string part : {"slot:", "dot:"})
                if (const auto found = inspector.find(ui::TestId{part + slot.id}))
                    shown.emplace_back(part + slot.id, inspector.frame(*found));
        return shown;
    };
    ASSERT_FALSE(appSlot("Calculator")) << "the demo dock does not keep it";
    const std::string calculator = SystemPaths::resolve("/Applications/Calculator.app");
    const std::vector<std::pair<const char*, std::function<void()>>> changes{
        {"a tile came", [&] { dock().model().pin(calculator); }},
        {"the bar took another size", [&] { settings()->set("iconSize", 60); }},
        {"the pointer left", [&] { movePointer(slotPoint(maps->id) + QPoint(0, -400)); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        const QPoint start = slotPoint(maps->id);
        for (const int dx : {-6, 0, 6})
            movePointer(start + QPoint(dx, 0));
        change();
        for (const int dx : {9, 12, 15, 18})
            movePointer(start + QPoint(dx, 0));
        settle(0.5);
        const auto placed = tiles();
        ASSERT_TRUE(std::any_of(placed.begin(), placed.end(), [](const auto& p) {
            return p.first.starts_with("dot:");
        })) << "running apps show their dots";
        scene.setNeedsLayout();
        EXPECT_EQ(tiles(), placed) << "as a whole layout places them";
    }
    EXPECT_TRUE(appSlot("Calculator")) << "the tile that came is on the bar";
}

// Over a magnifying dock the hovered tile shows only in its label: moving on to another tile
// puts that tile's name in the label without building the dock's view, and the next build
// shows the same label.
TEST_F(MagnifyingDockHover, TheLabelFollowsTheHoveredTileWithoutARebuild) {
    const auto maps = appSlot("Maps");
    const auto notes = appSlot("Notes");
    ASSERT_TRUE(maps && notes);
    movePointer(slotPoint(maps->id));
    settle(0.5);
    ui::Inspector inspector(dock().panel().scene());
    ASSERT_TRUE(inspector.find("Maps"));
    const std::uint64_t before = rebuilds();
    movePointer(slotPoint(notes->id));
    settle(0.5);
    EXPECT_EQ(dock().state().hoveredID.get(), std::optional<std::string>(notes->id));
    EXPECT_TRUE(inspector.find("Notes"));
    EXPECT_FALSE(inspector.find("Maps"));
    EXPECT_EQ(rebuilds(), before) << "only the label changed";
    dock().panel().scene().invalidate();
    EXPECT_TRUE(inspector.find("Notes")) << "as the view builds it";
    EXPECT_GT(rebuilds(), before);
}

// While the pointer moves over the panel, its events place the pointer: the
// dock follows them even where the pointer source, asked otherwise, says it is elsewhere.
TEST_F(DockHover, ThePanelsOwnMoveEventsPlaceThePointer) {
    const auto notes = appSlot("Notes");
    ASSERT_TRUE(notes);
    const QPoint notesPoint = slotPoint(notes->id);
    ui::simulatedPointer().move({5, 5});
    QWidget& panel = dock().panel();
    QTest::mouseMove(panel.windowHandle(), panel.mapFromGlobal(notesPoint));
    settle(0.005); // the look the event asks for, before the next one falls due
    EXPECT_EQ(dock().state().hoveredID.get(), std::optional<std::string>(notes->id));
    // With no event since, the next looks ask the pointer source.
    settle(0.3);
    EXPECT_EQ(dock().state().hoveredID.get(), std::nullopt);
}

} // namespace dockhovertests

namespace dockhovertests {

// A tile the magnifier grows takes a click where it is drawn: the launcher's opens it.
TEST_F(MagnifyingDockHover, AMagnifiedLauncherOpensOnAClick) {
    std::optional<DockSlot> launcher;
    for (const DockSlot& slot : dock().feed().bar().slots())
        if (slot.content.kind() == DockSlotContent::Kind::launcher)
            launcher = slot;
    ASSERT_TRUE(launcher);
    const QPoint at = slotPoint(launcher->id);
    movePointer(at + QPoint(8, 0));
    settle(0.5);
    click(slotPoint(launcher->id));
    settle(0.5);
    EXPECT_TRUE(app->launcher() && app->launcher()->isVisible());
}

} // namespace dockhovertests
