#pragma once

#include "Foundation/Date.h"
#include "Foundation/Geometry.h"
#include "Foundation/MainQueue.h"

#include <optional>
#include <vector>

namespace harbex {

class DockDesktop;
class DockPanelController;
class Workspace;

namespace ui {
class Panel;
}

// The dock and the windows around it: whether the front app fills the first
// screen (the window manager says, or the window server's list), the dock
// tucking away or hiding while one does and coming back after, and which
// windows lie over the dock. Main thread only.
class DockFullScreen {
public:
    // The dock it tucks away and brings back.
    class Link {
    public:
        virtual bool isSuppressed() const = 0;
        // A floating dock hides entirely in full screen; an edge dock tucks away.
        virtual bool dockFloats() const = 0;
        // The first screen's top, for the window server's points.
        virtual double screenTop() const = 0;
        virtual void applySettings() = 0;
        virtual void updateWorkArea() = 0;
        virtual void closePopups() = 0;
        virtual void pointerDidMove() = 0;

    protected:
        ~Link() = default;
    };

    DockFullScreen(Workspace& workspace, DockDesktop& desktop, ui::Panel& panel, DockPanelController& controller,
                   Link& dock);
    ~DockFullScreen();
    DockFullScreen(const DockFullScreen&) = delete;
    DockFullScreen& operator=(const DockFullScreen&) = delete;

    // Re-tested now and 0.7 s later (after an app activates).
    void check();
    bool isOn() const { return fullScreen; }
    // Whether the front app fills the first screen, from the window server's list.
    bool frontAppIsFullScreen() const;
    bool hidesDock() const { return fullScreen && dock.dockFloats(); }
    // Whether a screen point (y up) lies under another window above the dock.
    bool isCovered(Point point);

private:
    void update();

    Workspace& workspace;
    DockDesktop& desktop;
    ui::Panel& panel;
    DockPanelController& controller;
    Link& dock;
    bool fullScreen = false;
    TaskHandle recheck;
    TaskHandle reveal;
    // The windows over the dock, read at most four times a second.
    std::vector<Rect> coveringWindows;
    std::optional<Date> coveringTime;
};

} // namespace harbex
