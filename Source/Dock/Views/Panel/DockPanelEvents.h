#pragma once

#include "Dock/Menus/Views/DockEventCatcher.h"
#include "Foundation/Geometry.h"
#include "Foundation/MainQueue.h"

#include <QObject>

#include <functional>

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
    struct Dock {
        ui::Panel& panel;
        DockBarInput& barInput;
        DockPointerPoll& poll;
        // A menu click at a screen point.
        std::function<void(Point at, DockEventCatcher::Event event, bool controlHeld)> showMenu;
        // The system's look changed.
        std::function<void()> updateGlass;
        // The panel painted its first frame.
        std::function<void()> firstFrame;
    };

    // Watches the panel's events until it goes.
    explicit DockPanelEvents(Dock dock);
    ~DockPanelEvents() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Dock dock;
    TaskHandle glassRefresh;
    bool firstFramePainted = false;
};

} // namespace harbex
