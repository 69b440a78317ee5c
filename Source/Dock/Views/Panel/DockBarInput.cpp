/*
 * Turns presses, drags, releases and scrolls on the bar into a new icon size or a new bar
 * position. A resize runs through beginResize, resizeTo and endResize and lives in resizing; a
 * move runs through pressBar, dragBar and releaseBar and lives in barMove_. Incoming points have y
 * down and are flipped to y up before they are compared with the dock. A resize writes the icon
 * size while dragging, whereas a move stores its position at the release.
 */
#include "Dock/Views/Panel/DockBarInput.h"

#include "Dock/Core/DockNotices.h"
#include "Dock/Layout/DockBarGestures.h"
#include "Dock/Layout/DockInteractionState.h"
#include "Dock/Layout/DockLayoutEngine.h"
#include "Dock/Layout/DockPointerRules.h"
#include "Dock/Layout/DockSettingsWatch.h"
#include "Dock/Model/FreePosition.h"
#include "Dock/Model/PositionOffsets.h"
#include "Dock/Profiles/LayoutHistory.h"
#include "Dock/Views/DockBarFeed.h"
#include "Dock/Views/Panel/DockPanelController.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "UI/Qt/Windows.h"

namespace harbex {

// Holds references to all five arguments, so they must outlive this object.
DockBarInput::DockBarInput(ui::Panel& panel, DockPanelController& controller, const DockInteractionState& state,
                           DockBarFeed& feed, Link& dock)
    : panel(panel), controller(controller), state(state), feed(feed), dock(dock) {}

std::optional<std::string> DockBarInput::resizeHandleAt(Point up) {
    if (dock.isSuppressed())
        return std::nullopt;
    const Rect dockRect = DockPointerRules::dockRect(controller.panelFrame(), state.topInset.get());
    const DockCoordinates coordinates = dockCoordinates(state.placement.get(), up, dockRect);
    return DockBarGestures::resizeHandle(coordinates, feed.bar().slots(), feed.place(), state.metrics.get());
}

bool DockBarInput::beginResize(Point at) {
    // The local variable hides the method of the same name, hence the explicit this.
    const Point up = this->up(at);
    if (!resizeHandleAt(up))
        return false;
    const double size = dock.settings().iconSize;
    // A stored size of 0 or less falls back on the size now in use, so the drag starts from what
    // is on screen.
    resizing = BarResize{up, size > 0 ? size : state.metrics.get().iconSize};
    panel.setCursor(isVertical(state.placement.get()) ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    return true;
}

void DockBarInput::resizeTo(Point at) {
    if (!resizing)
        return;
    const Point up = this->up(at);
    // Measured from the press and applied to the starting size, not to the last step, so rounding
    // does not add up and moving back to the press point restores the size.
    const double moved = DockBarGestures::movedAwayFromEdge(state.placement.get(), resizing->from, up);
    DockIconSize::set(*UserDefaults::standard(), DockBarGestures::resizedByDrag(resizing->startSize, moved));
}

void DockBarInput::endResize() {
    if (resizing)
        panel.unsetCursor();
    resizing.reset();
}

bool DockBarInput::scrollResize(Point at, double dx, double dy, bool precise) {
    const Date now = MainQueue::shared().now();
    // After a scroll at 10.0 s, one at 10.4 s goes on resizing anywhere over the panel, though the
    // handle has moved away. It also renews the time, so the burst can last until 10.9 s.
    const bool continuing = lastScrollResize && now.secondsSince(*lastScrollResize) < scrollResizeGrace &&
                            !dock.isSuppressed() && controller.panelFrame().contains(up(at));
    if (!continuing && !resizeHandleAt(up(at)))
        return false;
    lastScrollResize = now;
    const double stored = dock.settings().iconSize;
    // Without a resulting size nothing is written, yet the scroll still counts as handled and
    // keeps the burst going.
    if (auto size =
            DockBarGestures::resizedByScroll(stored > 0 ? stored : state.metrics.get().iconSize, dx, dy, precise))
        DockIconSize::set(*UserDefaults::standard(), *size);
    return true;
}

bool DockBarInput::pressBar(Point at, bool commandHeld, bool controlHeld) {
    const Point up = this->up(at);
    const Rect dockRect = DockPointerRules::dockRect(controller.panelFrame(), state.topInset.get());
    const DockCoordinates coordinates = dockCoordinates(state.placement.get(), up, dockRect);
    DockBarMove::Press press;
    press.at = up;
    press.commandHeld = commandHeld;
    press.controlHeld = controlHeld;
    press.overNotice = dock.pointerOnNotice();
    press.overEmptyBarSpace =
        DockBarGestures::isOverEmptyBarSpace(coordinates, feed.bar().slots(), feed.place(), state.metrics.get());
    DockBarMove::Settings settings;
    const DockPanelSettings& stored = dock.settings();
    settings.layoutLocked = stored.layoutLocked;
    settings.freePosition = stored.freePosition;
    settings.besideMacDock = stored.besideMacDock;
    settings.suppressed = dock.isSuppressed();
    // A refused press leaves no trace: the cursor and the history gesture are touched after this
    // check, and releaseBar undoes both.
    if (!barMove_.press(press, settings))
        return false;
    panel.setCursor(Qt::ClosedHandCursor);
    dock.layoutHistory().beginGesture("move");
    return true;
}

void DockBarInput::dragBar(Point at, bool snaps) {
    const Point up = this->up(at);
    bool lockedNotice = false;
    // Runs before the checks below, so the locked notice can appear even when the bar cannot move.
    // The settings are tested again here because they may change during the drag.
    const bool moving = barMove_.dragged(up, lockedNotice);
    if (lockedNotice)
        DockNotices::lockedAttempt();
    const auto screen = dock.firstScreen();
    if (!moving || !screen || !dock.settings().freePosition || dock.settings().besideMacDock)
        return;
    DockBarMove::Lie lie;
    lie.screen = screen->frame;
    lie.edge = FreePosition::resolve(up, screen->frame);
    lie.shown = state.placement.get();
    lie.metrics = state.metrics.get();
    lie.dock = DockPointerRules::dockRect(controller.panelFrame(), state.topInset.get());
    const DockGeometry geometry{state.placement.get(), state.windowSize.get()};
    const DockLayout resting = DockLayoutEngine::layout(feed.bar().slots(), lie.metrics, geometry.axisLength(),
                                                        std::nullopt, 0, state.alongCenter.get());
    lie.barStart = resting.barStart;
    lie.barEnd = resting.barEnd;
    lie.snaps = snaps;
    // Read before step, so the hover is ended when the drag begins and not again at each later
    // step.
    const bool started = !barMove_.drag();
    barMove_.step(up, lie);
    if (started)
        controller.endHover(MainQueue::shared().now());
    dock.applySettings();
}

bool DockBarInput::releaseBar() {
    std::optional<DockBarMove::Drag> ended;
    if (!barMove_.release(ended))
        return false;
    panel.unsetCursor();
    dock.layoutHistory().endGesture("move");
    const auto screen = dock.firstScreen();
    // A press that never became a drag ends here: it was handled, but there is no new place to
    // store.
    if (!ended || !screen)
        return true;
    // The place and the removed nudge of the free position are applied once,
    // together, where the bar was let go: not key by key as they are written.
    auto& defaults = *UserDefaults::standard();
    const Rect& f = screen->frame;
    storingDrop = true;
    // The anchor is stored as a fraction of the screen: (360, 90) on a 1440 by 900 screen at the
    // origin becomes (0.25, 0.1), which still fits when the screen's size changes.
    FreePosition::save(ended->placement,
                       Point{(ended->anchor.x - f.minX()) / f.width(), (ended->anchor.y - f.minY()) / f.height()});
    DockSettings::positionOffsets.setValue(
        defaults, PositionOffsets::json(Size{}, "free", DockSettings::positionOffsets.string(defaults).value_or("")));
    storingDrop = false;
    // Set before the placement below, which can then tell that it follows a drop; placedAfterDrop
    // clears it.
    justDropped_ = true;
    dock.applySettings();
    return true;
}

} // namespace harbex
