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
    glassRefresh.cancel();
    panel.removeEventFilter(this);
}

bool DockPanelEvents::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &panel)
        return QObject::eventFilter(watched, event);
    DockBarInput& bar = barInput;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const Point at = ui::Services::shared().pointer().location();
        // The menu click goes to the catcher of the tile or the bar under it.
        const CatcherInput input = catcherInput(*event);
        if (DockEventCatcher::isMenuClick(input.event, input.controlHeld)) {
            MainQueue::shared().post([this, at, input] { dock.showMenu(at, input.event, input.controlHeld); });
            return true;
        }
        if (mouse->button() != Qt::LeftButton)
            break;
        // Command is Ctrl here, Control the Meta key (as the UI layer reads them).
        const bool command = mouse->modifiers().testFlag(Qt::ControlModifier);
        const bool control = mouse->modifiers().testFlag(Qt::MetaModifier);
        if (!command && !control && bar.beginResize(at))
            return true;
        if (bar.pressBar(at, command, control))
            return true;
        break;
    }
    case QEvent::MouseButtonRelease:
        if (bar.isResizing()) {
            bar.endResize();
            return true;
        }
        if (bar.releaseBar())
            return true;
        break;
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const bool precise = !wheel->pixelDelta().isNull();
        const QPointF delta = precise ? QPointF(wheel->pixelDelta()) : QPointF(wheel->angleDelta()) / 120.0;
        if (bar.scrollResize(ui::Services::shared().pointer().location(), delta.x(), delta.y(), precise))
            return true;
        break;
    }
    case QEvent::MouseMove:
        if (bar.isResizing()) {
            bar.resizeTo(ui::Services::shared().pointer().location());
            return true;
        }
        if (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton) {
            const bool snaps = static_cast<QMouseEvent*>(event)->modifiers().testFlag(Qt::AltModifier);
            bar.dragBar(ui::Services::shared().pointer().location(), snaps);
            if (bar.barMove().isMoving())
                return true;
        }
        {
            const QPoint screen = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            poll.pointerSeen({double(screen.x()), double(screen.y())});
        }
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
        glassRefresh = MainQueue::shared().postAfter(0.1, [this] { dock.updateGlass(); });
        break;
    case QEvent::ContextMenu:
        // The press already went to the catcher.
        return true;
    case QEvent::Paint:
        if (!firstFramePainted) {
            firstFramePainted = true;
            dock.firstFramePainted();
        }
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace harbex
