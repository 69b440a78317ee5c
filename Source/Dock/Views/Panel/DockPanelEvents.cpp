/*
 * Watches the dock panel through an event filter and routes its input to the bar, the menus, the
 * pointer poll and the glass. Mouse and wheel handlers answer whether they used the event: true
 * ends it here, false lets it go on to the panel. A resize is asked first on press, release and
 * move, so it takes precedence over moving the bar.
 */
#include "Dock/Views/Panel/DockPanelEvents.h"

#include "Dock/Menus/Views/DockEventCatcherEvents.h"
#include "Dock/Views/Panel/DockBarInput.h"
#include "Dock/Views/Panel/DockPointerPoll.h"
#include "UI/Qt/Windows.h"
#include "UI/Services.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace harbex {

DockPanelEvents::DockPanelEvents(ui::Panel& panel, DockBarInput& barInput, DockPointerPoll& poll, Link& dock)
    : panel(panel), barInput(barInput), poll(poll), dock(dock) {
    panel.installEventFilter(this);
}

DockPanelEvents::~DockPanelEvents() {
    // The delayed refresh captures this object, so it must not outlive it.
    glassRefresh.cancel();
    panel.removeEventFilter(this);
}

bool DockPanelEvents::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &panel)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (pressed(*static_cast<QMouseEvent*>(event)))
            return true;
        break;
    case QEvent::MouseButtonRelease:
        if (released())
            return true;
        break;
    case QEvent::Wheel:
        if (wheeled(*static_cast<QWheelEvent*>(event)))
            return true;
        break;
    case QEvent::MouseMove:
        if (moved(*static_cast<QMouseEvent*>(event)))
            return true;
        // A move the bar did not take also wakes the poll, after moved() has handed it the
        // position.
        [[fallthrough]];
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
        // The pointer reached the dock's entry region, moved over it or left it: look now.
        poll.panelSawPointer();
        break;
    case QEvent::ThemeChange:
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
        // The system's look changed: the glass follows a moment later.
        glassRefresh.cancel();
        // Each new change replaces the pending refresh, so a burst gives one: changes at 0 and
        // 0.05 s refresh the glass once, at 0.15 s.
        glassRefresh = MainQueue::shared().postAfter(0.1, [this] { dock.updateGlass(); });
        break;
    case QEvent::ContextMenu:
        // The press already went to the catcher.
        return true;
    case QEvent::Paint:
        // The filter runs before the panel handles its paint, so the frame is not yet drawn at
        // this call.
        if (!firstFramePainted) {
            firstFramePainted = true;
            dock.firstFramePainted();
        }
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

bool DockPanelEvents::pressed(const QMouseEvent& mouse) {
    const Point at = ui::Services::shared().pointer().location();
    // The menu click goes to the catcher of the tile or the bar under it.
    const CatcherInput input = catcherInput(mouse);
    if (DockEventCatcher::isMenuClick(input.event, input.controlHeld)) {
        // Runs after this handler returns; the point and input are copied because the mouse event
        // is gone by then.
        MainQueue::shared().post([this, at, input] { dock.showMenu(at, input.event, input.controlHeld); });
        return true;
    }
    if (mouse.button() != Qt::LeftButton)
        return false;
    // Command is Ctrl here, Control the Meta key (as the UI layer reads them).
    const bool command = mouse.modifiers().testFlag(Qt::ControlModifier);
    const bool control = mouse.modifiers().testFlag(Qt::MetaModifier);
    // With a modifier held the press skips the resize, even on a handle, and goes to pressBar().
    if (!command && !control && barInput.beginResize(at))
        return true;
    return barInput.pressBar(at, command, control);
}

bool DockPanelEvents::released() {
    if (barInput.isResizing()) {
        barInput.endResize();
        return true;
    }
    return barInput.releaseBar();
}

bool DockPanelEvents::wheeled(const QWheelEvent& wheel) {
    const bool precise = !wheel.pixelDelta().isNull();
    // Without pixel deltas the wheel's angle is turned into notches: 120 becomes 1, -240 becomes
    // -2.
    const QPointF delta = precise ? QPointF(wheel.pixelDelta()) : QPointF(wheel.angleDelta()) / 120.0;
    return barInput.scrollResize(ui::Services::shared().pointer().location(), delta.x(), delta.y(), precise);
}

bool DockPanelEvents::moved(const QMouseEvent& mouse) {
    if (barInput.isResizing()) {
        barInput.resizeTo(ui::Services::shared().pointer().location());
        return true;
    }
    if (mouse.buttons() & Qt::LeftButton) {
        const bool snaps = mouse.modifiers().testFlag(Qt::AltModifier);
        barInput.dragBar(ui::Services::shared().pointer().location(), snaps);
        // Until the bar really moves, the event still reaches the poll and the panel.
        if (barInput.barMove().isMoving())
            return true;
    }
    const QPoint screen = mouse.globalPosition().toPoint();
    poll.pointerSeen({double(screen.x()), double(screen.y())});
    return false;
}

} // namespace harbex
