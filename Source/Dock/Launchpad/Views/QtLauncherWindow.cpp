#include "Dock/Launchpad/Views/QtLauncherWindow.h"

#include "Dock/Launchpad/Views/LaunchpadCard.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Scene.h"
#include "UI/Qt/WaylandShell.h"
#include "UI/Qt/Windows.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>

namespace harbex {

// Watches the application's mouse downs and the panel's focus.
class QtLauncherWindow::Watcher : public QObject {
public:
    explicit Watcher(QtLauncherWindow& owner) : owner(owner) { qApp->installEventFilter(this); }
    ~Watcher() override {
        if (qApp)
            qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Every event of the application comes here (each pointer move over the dock): the
        // kinds watched are told apart before anything is asked of the window.
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::Wheel && type != QEvent::WindowDeactivate)
            return false;
        if (!owner.isVisible())
            return false;
        auto* panel = owner.panel_.get();
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            QWidget* window = widget->window();
            if (!ours(window, panel)) {
                report();
                return false;
            }
            // A click on the transparent part of the panel, around the card, is outside too.
            if (window == panel) {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                const QPoint at = panel->mapFromGlobal(mouse->globalPosition().toPoint());
                if (const auto& card = LauncherCardFrame::current()) {
                    const bool inside = at.x() >= card->minX() && at.x() <= card->maxX() &&
                                        at.y() >= card->minY() - 68 && at.y() <= card->maxY();
                    if (!inside)
                        report();
                }
            }
        }
        // Text fields pass the wheel on to the panel, so the panel sees each event once.
        if (event->type() == QEvent::Wheel && watched == panel)
            return wheel(*static_cast<QWheelEvent*>(event));
        if (watched == panel && event->type() == QEvent::WindowDeactivate &&
            QApplication::activePopupWidget() == nullptr) {
            // The window system may tell of a menu's activation only after the menu
            // has closed again (a quick choice on a busy machine): the keyboard went to
            // one of our own windows, so it has not left the launcher, and it comes back.
            const QWidget* active = QApplication::activeWindow();
            if (!active || !ours(active, panel))
                report();
            else if (!active->isVisible())
                QTimer::singleShot(0, panel, [panel] {
                    if (panel->isVisible())
                        panel->activateWindow();
                });
        }
        return false;
    }

private:
    // Menus, popovers and tooltips opened from the launcher belong to it.
    static bool ours(const QWidget* window, const QWidget* panel) {
        return window == panel || window->windowType() == Qt::Popup || window->windowType() == Qt::ToolTip ||
               window->parentWidget() == panel;
    }

    // The wheel as the launcher's grid wants it: phases, precision and whether
    // the pointer is over the grid.
    bool wheel(const QWheelEvent& event) {
        if (!owner.onWheel)
            return false;
        LauncherWheelEvent e;
        switch (event.phase()) {
        case Qt::ScrollBegin: e.phase = LauncherWheelEvent::Phase::began; break;
        case Qt::ScrollUpdate: e.phase = LauncherWheelEvent::Phase::changed; break;
        case Qt::ScrollEnd: e.phase = LauncherWheelEvent::Phase::ended; break;
        case Qt::ScrollMomentum: e.momentum = true; break;
        case Qt::NoScrollPhase: break;
        }
        e.precise = !event.pixelDelta().isNull();
        // Qt reports eighths of a degree, 120 to a notch; a notch is a line.
        e.scrollingDeltaY = e.precise ? event.pixelDelta().y() : event.angleDelta().y() / 120.0;
        const QPointF at = owner.panel_->mapFromGlobal(event.globalPosition());
        e.overGrid = false;
        for (const ui::LayoutNode* node : owner.panel_->scene().hitPath({at.x(), at.y()}))
            if (node->node->testIdentity == "launcher.grid")
                e.overGrid = true;
        return owner.onWheel(e);
    }
    void report() {
        if (owner.onOutsideClick)
            owner.onOutsideClick();
    }
    QtLauncherWindow& owner;
};

QtLauncherWindow::QtLauncherWindow() : panel_(std::make_unique<ui::Panel>([] { return ui::EmptyView(); })) {
    panel_->setLevel(ui::WindowLevel::dock + 1);
    panel_->setCanBecomeKey(true);
    // Over everything, full-screen windows too, where the compositor has layers.
    ui::wayland::setLayer(*panel_, ui::wayland::Layer::overlay);
    panel_->setShowsToolTipsWhenInactive(true);
    // Closed, the launcher neither follows the library nor keeps its screen-sized picture.
    panel_->setRestsWhileHidden(true);
    panel_->onCancel = [this] {
        if (onCancel)
            onCancel();
    };
    watcher = std::make_unique<Watcher>(*this);
}

QtLauncherWindow::~QtLauncherWindow() = default;

bool QtLauncherWindow::isVisible() const { return panel_->isVisible(); }

void QtLauncherWindow::setContent(std::function<ui::View()> body, Size size) {
    panel_->scene().setBody(std::move(body));
    panel_->resize(int(size.width), int(size.height));
}

void QtLauncherWindow::setFrame(const Rect& frame) { panel_->setFrame(frame); }

void QtLauncherWindow::setAlpha(double alpha) { panel_->setWindowOpacity(alpha); }

void QtLauncherWindow::makeKeyAndOrderFront() {
    panel_->show();
    panel_->orderFront();
    panel_->activateWindow();
}

void QtLauncherWindow::orderOut() { panel_->hide(); }

void QtLauncherWindow::displayOnce() { panel_->prepare(); }

std::optional<Rect> QtLauncherWindow::screenFrame(const std::string& testId) const {
    std::optional<Rect> found;
    ui::visit(panel_->scene().presentation(), [&](const ui::LayoutNode& node) {
        if (!found && node.node->testIdentity == testId)
            found = node.frame;
        return !found;
    });
    if (!found)
        return std::nullopt;
    const QPoint origin = panel_->mapToGlobal(QPoint(int(found->minX()), int(found->minY())));
    return Rect(origin.x(), origin.y(), found->width(), found->height());
}

} // namespace harbex
