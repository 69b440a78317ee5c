#include "Dock/Views/Panel/DockDesktop.h"

#include "Dock/Layout/DockStrut.h"
#include "Dock/Views/Panel/DockCoverage.h"
#include "UI/Qt/WaylandShell.h"
#include "UI/Qt/Windows.h"
#include "UI/Qt/X11.h"
#include "UI/Qt/X11Desktop.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace harbex {

DockDesktop::DockDesktop(ui::Panel& panel, Link& dock) : panel(panel), dock(dock) {
    // On a compositor with layer surfaces the panel is one, anchored to its edge.
    ui::wayland::setDock(panel, ui::Edge::bottom, 0);
    if (!ui::x11::watchDesktop())
        return;
    panel.installEventFilter(this);
    // The window type is read when the window is first shown: give it now.
    panel.winId();
    declare();
    changes = ui::x11::desktopChanges().connect([this](const ui::x11::DesktopChange& change) {
        if (change == ui::x11::DesktopChange::activeWindow)
            this->dock.checkFullScreen();
    });
}

DockDesktop::~DockDesktop() { panel.removeEventFilter(this); }

void DockDesktop::declare() {
    QWindow* window = panel.windowHandle();
    if (!window)
        return;
    ui::x11::declareDock(*window);
    ui::x11::setStrut(*window, strut);
}

bool DockDesktop::eventFilter(QObject* watched, QEvent* event) {
    // Showing may make a new native window (a change of level does): once it
    // is up, it is declared again and keeps its strip.
    if (watched == &panel && event->type() == QEvent::Show)
        QTimer::singleShot(0, this, [this] { declare(); });
    return QObject::eventFilter(watched, event);
}

void DockDesktop::reserve(DockPlacement edge, std::optional<Rect> strip, double screenTop) {
    std::optional<std::array<std::uint32_t, 12>> wanted;
    ownTop = 0;
    int zone = 0; // the strip's depth from the edge, for the compositor
    if (strip) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect desktop = screen ? screen->virtualGeometry() : QRect();
        // Desktop coordinates: y down from the top of the first screen.
        const Rect down(strip->minX() - desktop.x(), screenTop - strip->maxY() - desktop.y(), strip->width(),
                        strip->height());
        wanted = DockStrut::partial(edge, down, Size{double(desktop.width()), double(desktop.height())},
                                    panel.devicePixelRatioF());
        if (edge == DockPlacement::top)
            ownTop = down.maxY();
        switch (edge) {
        case DockPlacement::bottom: zone = int(std::lround(desktop.height() - down.minY())); break;
        case DockPlacement::top: zone = int(std::lround(down.maxY())); break;
        case DockPlacement::left: zone = int(std::lround(down.maxX())); break;
        case DockPlacement::right: zone = int(std::lround(desktop.width() - down.minX())); break;
        }
    }
    const ui::Edge side = edge == DockPlacement::bottom ? ui::Edge::bottom
                          : edge == DockPlacement::top  ? ui::Edge::top
                          : edge == DockPlacement::left ? ui::Edge::leading
                                                        : ui::Edge::trailing;
    ui::wayland::setDock(panel, side, std::max(0, zone));
    if (wanted == strut)
        return;
    strut = wanted;
    if (QWindow* window = panel.windowHandle(); window && ui::x11::available())
        ui::x11::setStrut(*window, strut);
}

std::optional<bool> DockDesktop::activeWindowIsFullScreen(const Rect& screen) const {
    // With our panels on a Wayland compositor the X server is XWayland, which knows
    // none of the native windows (its active window is none while one of them is in
    // front): the compositor's own list, as the workspace follows it, decides.
    if (ui::wayland::running())
        return std::nullopt;
    const auto active = ui::x11::activeWindow();
    if (!active)
        return std::nullopt;
    // One of our own windows in front (the settings window) is never full screen here.
    if (active->id == 0 || ui::x11::isOwnWindow(active->id))
        return false;
    const double scale = panel.devicePixelRatioF();
    const Rect frame(active->frame.minX() / scale, active->frame.minY() / scale, active->frame.width() / scale,
                     active->frame.height() / scale);
    return DockCoverage::activeWindowIsFullScreen(active->fullScreen, frame, screen);
}

double DockDesktop::othersTopInset(double visibleInset) {
    if (ownTop <= 0)
        topSeenWithout = visibleInset;
    return DockStrut::othersTopInset(visibleInset, ownTop, topSeenWithout.value_or(0));
}

} // namespace harbex
