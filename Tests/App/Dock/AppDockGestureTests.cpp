/*
 * Drives a complete AppDock in the demo world through its gesture entry points and checks the
 * placement, the panel, the stored settings, the notices and the undo history that result. A test
 * stores its settings, calls makeHost(), and then moves the simulated pointer and calls the
 * matching host method, such as pressBar(), dragBar() or releaseBar(). Pointer and host are driven
 * separately, so a test has to keep the two in step. settle() lets pending work and animations
 * advance wherever an effect does not come at once.
 */
#include "App/Dock/Support/BareDockShell.h"
#include "DemoAppsWorld.h"
#include "Dock/Core/DockNotices.h"
#include "Dock/Menus/Views/DockMenuPresenter.h"
#include "Dock/Model/DockPositioning.h"
#include "Dock/Model/FreePosition.h"
#include "Dock/Model/PositionOffsets.h"
#include "Dock/Profiles/LayoutHistory.h"
#include "Dock/Views/Panel/DockPanelHost.h"
#include "Look/DockAppearance.h"
#include "Platform/SystemPaths.h"
#include "Support/WaitUntil.h"
#include "UI/Qt/Snapshot.h"
#include "UI/Services.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include <filesystem>
#include <gtest/gtest.h>

namespace harbex::testing {

// The demo world's dock and the gestures on the bar as a whole: moving it,
// the locked layout, menu clicks through the catchers, the drag ghost, the
// icon size gliding to a new size and the glass following the settings.
class AppDockGestureTests : public DemoAppsWorld {
protected:
    void SetUp() override { DemoAppsWorld::SetUp(); }
    // The simulated pointer is shared, so a button still held after an ASSERT ended a test early
    // is let go here. The host is destroyed next, before the world it was built on is torn down.
    void TearDown() override {
        ui::simulatedPointer().release(ui::leftButton);
        host.reset();
        DockModelWorld::TearDown();
    }
    // The dock is built on demand and not in SetUp(), so that a test can store the settings it
    // should start with. settle() then gives it time for its first layout.
    void makeHost() {
        host = std::make_unique<AppDock>(*workspace, DockModelServices::standard(), shell, false);
        settle();
    }
    // A screen point (y down) on the bar above the first app's icon: empty bar space.
    Point aboveFirstIcon() {
        const DockLayout& layout = host->feed().bar().layout();
        const auto slots = host->feed().bar().slots();
        const DockMetrics& m = host->state().metrics.get();
        for (std::size_t i = 0; i < slots.size(); ++i) {
            // Slots and layout frames share their index, so the frame at i belongs to this slot.
            if (slots[i].content.kind() != DockSlotContent::Kind::app)
                continue;
            const Rect tile = host->popupAnchor(layout.frames[i].start, layout.frames[i].length);
            // Measures inwards from the screen edge past the gap, the near padding and the icon to
            // the middle of the far padding. With a gap of 4, a padding of 8 and icons of 48 that
            // would be 4 + 8 + 48 + 4 = 64.
            const double depth = m.edgeGap() + m.barPadding() + m.iconSize + m.barPadding() / 2;
            // The anchor counts y upwards from the bottom, while pointer positions count it
            // downwards, so the height is turned over here.
            return {tile.midX(), screenGeometry().height() - (tile.minY() + depth)};
        }
        ADD_FAILURE() << "no app tile";
        return {};
    }
    // The event goes to the panel at the pointer's present place, so move the simulated pointer
    // first. The local position is the screen position less the panel's origin, and sendEvent()
    // delivers it before it returns.
    void sendMouse(QEvent::Type type, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const Point at = ui::Services::shared().pointer().location();
        const Rect frame = host->panel().frame();
        const QPointF local(at.x - frame.minX(), at.y - frame.minY());
        QMouseEvent event(type, local, QPointF(at.x, at.y), button, button, modifiers);
        QCoreApplication::sendEvent(&host->panel(), &event);
    }
    DockModel* model() { return &host->model(); }
    // Declared ahead of host, which is constructed with it. Members are destroyed in reverse
    // order, so the shell outlives the dock even if TearDown() did not reset it.
    BareDockShell shell;
    std::unique_ptr<AppDock> host;
};

TEST_F(AppDockGestureTests, DraggingTheBarToTheLeftMovesTheDockThereAndTheReleaseKeepsIt) {
    defaults->set(DockSettings::freePosition.name, true);
    // Two nudges are stored so that the end of the test can tell them apart: the release has to
    // drop the one for "free" and keep the one for "bottom".
    defaults->set(DockSettings::positionOffsets.name, std::string(R"({"free":[40,0],"bottom":[0,-12]})"));
    makeHost();
    const Rect screen = screenGeometry();
    const Point press = aboveFirstIcon();
    ui::simulatedPointer().move(press);
    ui::simulatedPointer().press(ui::leftButton);
    ASSERT_TRUE(host->pressBar(press, false, false)) << "empty bar space starts a move";
    EXPECT_TRUE(host->barMove().isMoving());
    EXPECT_EQ(host->panel().cursor().shape(), Qt::ClosedHandCursor);

    const Point left{screen.width() * 0.05, screen.height() * 0.5};
    ui::simulatedPointer().move(left);
    host->dragBar(left, false);
    EXPECT_EQ(host->state().placement.get(), DockPlacement::left) << "the bar follows at once";
    // Kept for the comparison after the release, where the panel must still stand in exactly this
    // frame.
    const Rect moved = host->panel().frame();
    EXPECT_LT(moved.minX(), left.x);
    EXPECT_DOUBLE_EQ(host->panel().windowOpacity(), 1) << "no relocation fade while dragging";
    EXPECT_FALSE(host->state().isHovering.get());

    ui::simulatedPointer().release(ui::leftButton);
    ASSERT_TRUE(host->releaseBar());
    EXPECT_EQ(host->panel().cursor().shape(), Qt::ArrowCursor);
    settle(0.5);
    EXPECT_EQ(defaults->string(DockSettings::freePlacement.name), std::optional<std::string>("left"));
    const auto anchor = FreePosition::anchor();
    ASSERT_TRUE(anchor);
    // The anchor's y is a fraction of the screen height. The pointer was let go at height * 0.5,
    // so about 0.5 is expected, with 0.01 to spare for rounding.
    EXPECT_NEAR(anchor->y, 0.5, 0.01) << "the bar's middle stays under the pointer";
    EXPECT_EQ(defaults->string(DockSettings::positionOffsets.name), std::optional<std::string>(R"({"bottom":[0,-12]})"))
        << "the free nudge goes, the others stay";
    EXPECT_EQ(DockPositioning::source(), DockPositioning::Source::free);
    EXPECT_EQ(host->state().placement.get(), DockPlacement::left);
    EXPECT_EQ(host->panel().frame(), moved) << "placed where it was let go, without a fade";
    EXPECT_DOUBLE_EQ(host->panel().windowOpacity(), 1);
}

TEST_F(AppDockGestureTests, TheBarMovesOnlyWithTheFreePositionAndNotFromAnIcon) {
    makeHost();
    const Point above = aboveFirstIcon();
    // The two flags stand for Command and Control. Command alone does not help while the free
    // position is off.
    EXPECT_FALSE(host->pressBar(above, true, false)) << "free position off";
    defaults->set(DockSettings::freePosition.name, true);
    settle();
    const DockMetrics& m = host->state().metrics.get();
    // The first point lies half a padding above the icon, and y grows downwards. Adding that half
    // padding reaches the icon's edge, and half the icon size more reaches its middle.
    const Point onIcon{above.x, above.y + m.barPadding() / 2 + m.iconSize / 2};
    EXPECT_FALSE(host->pressBar(onIcon, false, false)) << "an icon without Command";
    EXPECT_TRUE(host->pressBar(onIcon, true, false)) << "Command moves from anywhere";
    // Ends the move just begun, so that the refusal checked next comes from Control and not from a
    // press still in progress.
    host->releaseBar();
    EXPECT_FALSE(host->pressBar(above, false, true)) << "never with Control";
    EXPECT_EQ(DockPositioning::source(), DockPositioning::Source::bottom) << "a press alone moves nothing";
}

// The panel does not always see the release (it may happen over another
// window): the next look at the pointer ends what the press began.
TEST_F(AppDockGestureTests, ALostReleaseEndsAMoveAndAResize) {
    defaults->set(DockSettings::freePosition.name, true);
    makeHost();
    const Point press = aboveFirstIcon();
    ui::simulatedPointer().move(press);
    ui::simulatedPointer().press(ui::leftButton);
    ASSERT_TRUE(host->pressBar(press, false, false));
    const Rect screen = screenGeometry();
    host->dragBar({screen.width() * 0.95, screen.height() * 0.5}, false);
    EXPECT_EQ(host->state().placement.get(), DockPlacement::right);
    // releaseBar() is left out on purpose. The button is up, and pointerDidMove() has to notice
    // that by itself, end the move and keep the placement reached so far.
    ui::simulatedPointer().release(ui::leftButton);
    host->pointerDidMove();
    EXPECT_FALSE(host->barMove().isMoving());
    EXPECT_EQ(FreePosition::placement(), DockPlacement::right) << "the move ended where it was";
    EXPECT_EQ(host->panel().cursor().shape(), Qt::ArrowCursor);

    // A resize starts on a separator, so the middle of the first one found serves as the handle.
    // It is looked up only now because the move above took the bar to the right edge, and the cell
    // is flipped to the y-down coordinates of the pointer.
    std::optional<Point> handle;
    const DockLayout& layout = host->feed().bar().layout();
    const auto slots = host->feed().bar().slots();
    for (std::size_t i = 0; i < slots.size() && !handle; ++i)
        if (slots[i].content.kind() == DockSlotContent::Kind::separator) {
            const Rect cell = host->flipped(host->popupAnchor(layout.frames[i].start, layout.frames[i].length));
            handle = Point{cell.midX(), cell.midY()};
        }
    ASSERT_TRUE(handle);
    ui::simulatedPointer().press(ui::leftButton);
    ASSERT_TRUE(host->beginResize(*handle));
    ui::simulatedPointer().release(ui::leftButton);
    host->pointerDidMove();
    EXPECT_FALSE(host->isResizing());
}

TEST_F(AppDockGestureTests, ALockedLayoutShowsItsNoticeOnceThePressMoves) {
    defaults->set(DockSettings::freePosition.name, true);
    defaults->set("layoutLocked", true);
    makeHost();
    int notices = 0;
    // The subscription lasts as long as this variable, so it must stay in scope for the whole
    // test. The local counter hides the fixture's own member named notices.
    Subscription counting = DockNotices::posted().connect([&](const DockNotice&) { ++notices; });
    const Point press = aboveFirstIcon();
    ui::simulatedPointer().move(press);
    ui::simulatedPointer().press(ui::leftButton);
    EXPECT_FALSE(host->pressBar(press, false, false)) << "the press goes on to the tiles";
    // Five points of travel are still taken as a click and seven as a drag, so the threshold for
    // the notice lies between them. The notice is then spent until the next press, however far the
    // pointer goes on.
    host->dragBar({press.x + 5, press.y}, false);
    EXPECT_EQ(notices, 0);
    host->dragBar({press.x + 7, press.y}, false);
    EXPECT_EQ(notices, 1);
    host->dragBar({press.x + 30, press.y}, false);
    EXPECT_EQ(notices, 1) << "once a press";
    EXPECT_EQ(host->state().placement.get(), DockPlacement::bottom);
    // The locked layout never let a move begin, so there is none for the release to end.
    EXPECT_FALSE(host->releaseBar());
}

TEST_F(AppDockGestureTests, RightAndControlClicksOpenMenusThroughTheCatchers) {
    makeHost();
    DockMenuPresenter& presenter = DockMenuPresenter::shared();
    const std::optional<DockSlot> app = firstAppSlot(*host);
    ASSERT_TRUE(app);
    const Rect tile = host->flipped(*host->popupAnchor(app->id));
    ui::simulatedPointer().move({tile.midX(), tile.midY()});

    sendMouse(QEvent::MouseButtonPress, Qt::RightButton);
    settle();
    EXPECT_TRUE(presenter.isOpen.get()) << "a right click";
    // The presenter is shared, so the menu is closed and given time to go before the next click.
    // Otherwise an open state left over from this one would pass for the next result.
    presenter.close();
    settle(0.5);

    sendMouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(presenter.isOpen.get()) << "a Control-click";
    presenter.close();
    settle(0.5);

    sendMouse(QEvent::MouseButtonPress, Qt::LeftButton);
    sendMouse(QEvent::MouseButtonRelease, Qt::LeftButton);
    settle();
    EXPECT_FALSE(presenter.isOpen.get()) << "a plain click falls through to the tile";
}

TEST_F(AppDockGestureTests, ADraggedTilesGhostShowsRemoveAndShrinksAwayWithTheTile) {
    defaults->set("iconSize", 64.0);
    makeHost();
    model()->pin(app("Notes"));
    settle();
    std::optional<DizeDoem> notes;
    for (const auto& item : model()->items.get())
        if (item.isPinned && item.id.find("Notes.app") != std::string::npos)
            notes = item;
    ASSERT_TRUE(notes);
    const std::string id = notes->id;
    const DockRootInputs in = host->rootInputs();
    // beginGhost is itself a callable that may be empty, so both it and its holder are checked
    // before the call below.
    ASSERT_TRUE(in.drops && in.drops->beginGhost) << "tile drags show the panel's ghost";

    const DockLayout& layout = host->feed().bar().layout();
    // Puts the pointer level with the bar's middle but 350 points above the bottom of the screen,
    // well away from the dock, as a tile being dragged off would be.
    ui::simulatedPointer().move({(layout.barStart + layout.barEnd) / 2, screenGeometry().maxY() - 350});
    ui::simulatedPointer().press(ui::leftButton);
    in.drops->beginGhost(model()->icon(*notes), {64, 64});
    // The ghost and the dragged id are set by hand in place of a real tile drag; the steps below
    // work on both.
    model()->draggingID = id;
    DragGhost& ghost = host->dragGhost();
    ASSERT_TRUE(ghost.isShowing());
    // Removal is armed by time spent away from the dock, not by distance alone. This step comes
    // before the wait, and the one 0.36 seconds later finds the ghost ready for removal.
    host->stepDragOff();
    settle(0.36);
    host->stepDragOff();
    EXPECT_TRUE(ghost.isRemoving()) << "armed: the badge shows";

    // The host learns of the release through the next step. Because removal was armed by then, the
    // ghost vanishes, and the dragged id is cleared once it has gone.
    ui::simulatedPointer().release(ui::leftButton);
    host->stepDragOff();
    EXPECT_TRUE(ghost.isVanishing()) << "removed: the ghost shrinks away";
    settle(0.3);
    EXPECT_FALSE(ghost.isShowing());
    EXPECT_EQ(model()->draggingID.get(), std::nullopt);
}

TEST_F(AppDockGestureTests, ANewIconSizeGlidesInFromTheShownOne) {
    defaults->set("iconSize", 48.0);
    makeHost();
    ASSERT_DOUBLE_EQ(host->state().metrics.get().iconSize, 48);
    defaults->set("iconSize", 64.0);
    settle();
    // The setting already says 64, but the metrics still hold the old size, so the glide starts
    // from what is on screen and does not jump.
    EXPECT_DOUBLE_EQ(host->state().metrics.get().iconSize, 48) << "the shown size first";
    EXPECT_TRUE(host->iconSizeAnimation().isRunning());
    settle(0.1);
    const double between = host->state().metrics.get().iconSize;
    EXPECT_GT(between, 50);
    EXPECT_LT(between, 63);
    // Forty steps of a sixtieth of a second are about 0.67 seconds, enough for the animation to
    // finish. It must then stand at exactly 64 and have stopped.
    for (int i = 0; i < 40; ++i)
        settle(1.0 / 60);
    EXPECT_DOUBLE_EQ(host->state().metrics.get().iconSize, 64);
    EXPECT_FALSE(host->iconSizeAnimation().isRunning());

    host->setSuppressed(true, false);
    defaults->set("iconSize", 32.0);
    settle();
    EXPECT_DOUBLE_EQ(host->state().metrics.get().iconSize, 32) << "a hidden dock takes the size at once";
}

TEST_F(AppDockGestureTests, TheGlassFollowsTheMaterialSettings) {
    makeHost();
    defaults->set("dockMaterial", std::string("solid"));
    defaults->set("solidColor", std::string("custom"));
    defaults->set("solidCustomColor", std::string("#1E6B52"));
    defaults->set("solidOpacity", 0.9);
    settle();
    const DockGlassStyle glass = host->state().glass.get();
    EXPECT_TRUE(glass.solid);
    ASSERT_TRUE(glass.color);
    // The hexadecimal pairs 1E, 6B and 52 are 30, 107 and 82. Comparing the hex strings keeps tiny
    // floating-point differences out of the result.
    EXPECT_EQ(glass.color->hexString(), Color(30 / 255.0, 107 / 255.0, 82 / 255.0).hexString());
    EXPECT_DOUBLE_EQ(glass.opacity, 0.9);
    EXPECT_EQ(DockAppearance::shared().glass.get(), glass) << "the popups get the same glass";

    const DockRootInputs in = host->rootInputs();
    // The folder has to exist before the picture is written; creating one that is already there
    // does no harm.
    std::filesystem::create_directories(HARBEX_TEST_ARTIFACT_DIR);
    EXPECT_TRUE(
        ui::writePng(DockRootView(in), in.geo.size, 1, std::string(HARBEX_TEST_ARTIFACT_DIR) + "/DockSolidGlass.png"));

    defaults->set("dockMaterial", std::string("liquid"));
    defaults->set("glassMode", std::string("custom"));
    // A value above the range: the stored 1.7 must reach the glass as 1.
    defaults->set("glassTint", 1.7);
    settle();
    EXPECT_FALSE(host->state().glass.get().solid);
    EXPECT_DOUBLE_EQ(host->state().glass.get().tint, 1);
}

// The whole drag of the bar, through every place it passed, is one step.
TEST_F(AppDockGestureTests, ABarMoveIsOneMoveDockStepThatUndoTakesBack) {
    defaults->set(DockSettings::freePosition.name, true);
    makeHost();
    LayoutHistory& history = host->layoutHistory();
    // The history is compared with this starting count, so the test does not depend on its being
    // empty after makeHost().
    const std::size_t before = history.undoSteps().size();
    const Rect screen = screenGeometry();
    const Point press = aboveFirstIcon();
    ui::simulatedPointer().move(press);
    ui::simulatedPointer().press(ui::leftButton);
    ASSERT_TRUE(host->pressBar(press, false, false));
    // Three stops along the left edge, each with time to settle, would add three steps if the
    // history recorded every place the bar passed.
    for (const double y : {0.3, 0.5, 0.7}) {
        const Point at{screen.width() * 0.05, screen.height() * y};
        ui::simulatedPointer().move(at);
        host->dragBar(at, false);
        settle(0.2);
    }
    EXPECT_EQ(history.undoSteps().size(), before) << "nothing while the bar is held";
    ui::simulatedPointer().release(ui::leftButton);
    ASSERT_TRUE(host->releaseBar());
    settle(0.5);
    ASSERT_EQ(DockPositioning::source(), DockPositioning::Source::free);
    ASSERT_EQ(history.undoSteps().size(), before + 1);
    EXPECT_EQ(history.undoTitle(), "Undo Move Dock");
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().text, "Moved Dock");

    // Undo restores the stored position soon, but the visible placement follows only after the
    // fade. The source is therefore checked after a short wait, and the placement is polled while
    // events and time move on.
    history.undo();
    settle(0.5);
    EXPECT_EQ(DockPositioning::source(), DockPositioning::Source::bottom);
    // The dock fades out at the old edge and comes back at the restored one.
    EXPECT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        settle(0.05);
        return host->state().placement.get() == DockPlacement::bottom;
    }));
    EXPECT_EQ(history.redoTitle(), "Redo Move Dock");
}

} // namespace harbex::testing
