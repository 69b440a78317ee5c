#pragma once

#include "Dock/Menus/Views/DockEventCatcher.h"
#include "Foundation/Geometry.h"
#include "Foundation/MainQueue.h"

#include <QObject>

class QMouseEvent;
class QWheelEvent;

namespace harbex {

class DockBarInput;
class DockPointerPoll;

namespace ui {
class Panel;
}

// The dock panel's own events, watched as they arrive: a menu click goes to
// the menus, presses, drags and wheels on the bar to its resize and move, the
// pointer's arrival to the poll, a change of the system's look to the glass,
// and the first paint is told once. Main thread only.
class DockPanelEvents : public QObject {
public:
    // The dock the events arrive at. Points are the window system's (y down).
    class Link {
    public:
        // A menu click at a screen point; whether a menu opened.
        virtual bool showMenu(Point at, DockEventCatcher::Event event, bool controlHeld) = 0;
        // The system's look changed.
        virtual void updateGlass() = 0;
        // The panel painted its first frame.
        virtual void firstFramePainted() = 0;

    protected:
        ~Link() = default;
    };

    // Watches the panel's events until it goes.
    DockPanelEvents(ui::Panel& panel, DockBarInput& barInput, DockPointerPoll& poll, Link& dock);
    ~DockPanelEvents() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A press, a release, a wheel and a move over the panel: whether the bar's
    // resize, move or menu took it.
    bool pressed(const QMouseEvent& mouse);
    bool released();
    bool wheeled(const QWheelEvent& wheel);
    bool moved(const QMouseEvent& mouse);

    ui::Panel& panel;
    DockBarInput& barInput;
    DockPointerPoll& poll;
    Link& dock;
    TaskHandle glassRefresh;
    bool firstFramePainted = false;
};

} // namespace harbex
