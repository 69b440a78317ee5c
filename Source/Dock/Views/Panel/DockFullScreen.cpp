/*
 * Follows whether the front app fills the first screen and moves the dock out of the way or back
 * accordingly. check runs update now and once more later; update asks frontAppIsFullScreen and
 * acts only when the answer changes. Going full screen fades a floating dock out and unreveals an
 * edge dock, while leaving it brings the panel back after a short delay. Apart from that,
 * isCovered answers pointer questions from a briefly cached window list.
 */
#include "Dock/Views/Panel/DockFullScreen.h"

#include "Dock/Views/Panel/DockCoverage.h"
#include "Dock/Views/Panel/DockDesktop.h"
#include "Dock/Views/Panel/DockFade.h"
#include "Dock/Views/Panel/DockPanelController.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "UI/Qt/Windows.h"

#include <QGuiApplication>
#include <QScreen>

#include <limits>
#include <unistd.h>

namespace harbex {

namespace {

std::vector<DockCoverage::Window> windowsOf(const std::vector<WindowListEntry>& list, int above) {
    std::vector<DockCoverage::Window> result;
    for (const WindowListEntry& entry : list) {
        // Strictly above: a window on the given layer itself is dropped.
        if (entry.layer <= above)
            continue;
        DockCoverage::Window w;
        w.ownerPID = entry.ownerPID;
        // An empty name is left unset, and DockCoverage::covering skips windows without one.
        if (!entry.ownerName.empty())
            w.ownerName = entry.ownerName;
        w.layer = entry.layer;
        w.bounds = entry.bounds;
        w.alpha = entry.alpha;
        result.push_back(w);
    }
    return result;
}

} // namespace

DockFullScreen::DockFullScreen(Workspace& workspace, DockDesktop& desktop, ui::Panel& panel,
                               DockPanelController& controller, Link& dock)
    : workspace(workspace), desktop(desktop), panel(panel), controller(controller), dock(dock) {}

// Both pending tasks capture this, so they are cancelled before the object goes.
DockFullScreen::~DockFullScreen() {
    recheck.cancel();
    reveal.cancel();
}

bool DockFullScreen::frontAppIsFullScreen() const {
    // The desktop's answer is final when there is one, even if it is false. Only without an answer
    // does the window list below decide.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        if (const auto full =
                desktop.activeWindowIsFullScreen(Rect(screen->geometry().x(), screen->geometry().y(),
                                                      screen->geometry().width(), screen->geometry().height())))
            return *full;
    const RunningApplicationRef front = workspace.frontmostApplication();
    // Our own process in front never counts as full screen.
    if (!front || front->processIdentifier() == ::getpid())
        return false;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const auto list = WindowServer::shared().windowList(true);
    if (!list)
        return false;
    const QRect whole = screen->geometry();
    // The height comes from where the available area starts: a screen at y 0 whose free area
    // begins at 24 gives 24.
    const double menuBar = screen->availableGeometry().y() - whole.y();
    const auto windows = windowsOf(*list, std::numeric_limits<int>::min());
    return DockCoverage::isFullScreen(windows, front->processIdentifier(),
                                      Size{double(whole.width()), double(whole.height())}, menuBar);
}

void DockFullScreen::check() {
    update();
    // Calls in quick succession share one later test, 0.7 s after the last of them.
    recheck.cancel();
    recheck = MainQueue::shared().postAfter(0.7, [this] { update(); });
}

void DockFullScreen::update() {
    const bool full = frontAppIsFullScreen();
    if (full == fullScreen)
        return;
    // Stored before anything else is called, since hidesDock below reads it.
    fullScreen = full;
    // A reveal still waiting from an earlier exit must not bring the dock back over the new
    // full-screen window.
    reveal.cancel();
    dock.updateWorkArea();
    // Window managers stack a focused full-screen window over every dock: while
    // one is up, a dock at an edge that comes out over it is stacked by the X
    // server itself, above everything the manager stacks.
    panel.setOutsideWindowManager(full && !dock.dockFloats());
    // A suppressed dock has its state and stacking brought up to date, but is neither shown nor
    // hidden here.
    if (dock.isSuppressed())
        return;
    const Date now = MainQueue::shared().now();
    if (!full) {
        reveal = MainQueue::shared().postAfter(0.3, [this] {
            // Asked again, because the app may have gone back to full screen or the dock been
            // suppressed during the 0.3 s.
            if (frontAppIsFullScreen() || dock.isSuppressed())
                return;
            dock.applySettings();
            // A hidden panel starts transparent so that it fades in rather than flashes up. One
            // still visible goes on from the opacity it has.
            if (!panel.isVisible())
                panel.setWindowOpacity(0);
            panel.show();
            panel.orderFront();
            dock.pointerDidMove();
            if (panel.windowOpacity() < 1)
                fadeWindow(panel, 1, 0.3, QEasingCurve::OutQuad);
        });
        return;
    }
    dock.closePopups();
    controller.endHover(now);
    if (hidesDock()) {
        // At opacity 0 the panel is still on screen, so it has to let clicks through to the
        // windows beneath.
        panel.setIgnoresMouseEvents(true);
        fadeWindow(panel, 0, 0.15, QEasingCurve::InQuad);
        return;
    }
    dock.applySettings();
    controller.setRevealed(false, now);
    dock.pointerDidMove();
}

bool DockFullScreen::isCovered(Point point) {
    const Date now = MainQueue::shared().now();
    // The pointer can ask at every move, so the list is reused for 0.25 s.
    if (!coveringTime || now.secondsSince(*coveringTime) > 0.25) {
        // Set before the list is read: if the read fails, the point counts as uncovered until the
        // next try, 0.25 s later.
        coveringTime = now;
        coveringWindows.clear();
        if (const auto list = WindowServer::shared().windowList(true)) {
            std::vector<Rect> screens;
            for (const QScreen* screen : QGuiApplication::screens()) {
                const QRect g = screen->geometry();
                screens.emplace_back(g.x(), g.y(), g.width(), g.height());
            }
            // Only windows above the dock's own level lie over it.
            coveringWindows = DockCoverage::covering(windowsOf(*list, panel.level().value), screens);
        }
    }
    return DockCoverage::isCovered(point, dock.screenTop(), coveringWindows);
}

} // namespace harbex
