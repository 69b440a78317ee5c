/*
 * Shows the popup's content in a panel and turns presses elsewhere into onMouseDown reports. An
 * application-wide event filter covers the program's own windows and the panel's loss of focus,
 * while a desktop watch, held from orderFront to orderOut, covers presses outside. Both stay
 * silent while the panel is hidden.
 */
#include "Dock/Folders/Views/QtFolderPopupHost.h"

#include "UI/Qt/Layout.h"
#include "UI/Qt/Windows.h"
#include "UI/Qt/X11Desktop.h"

#include <QApplication>
#include <QMouseEvent>

#include <cmath>

namespace harbex {

class QtFolderPopupHost::Watcher : public QObject {
public:
    explicit Watcher(QtFolderPopupHost& owner) : owner(owner) { qApp->installEventFilter(this); }
    // The application object may already be gone at shutdown, so it is tested before the filter is
    // removed.
    ~Watcher() override {
        if (qApp)
            qApp->removeEventFilter(this);
    }

protected:
    // Every path returns false, so the event still reaches its target: a press that is reported
    // also acts on the window it hit.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!owner.isVisible())
            return false;
        auto* panel = owner.panel_.get();
        // An application filter also sees events sent to QWindow objects, which are not widgets;
        // the type test keeps the cast valid.
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
            QWidget* window = static_cast<QWidget*>(watched)->window();
            // Menus and tooltips opened from the card belong to it.
            const bool ours = window == panel || window->windowType() == Qt::Popup ||
                              window->windowType() == Qt::ToolTip || window->parentWidget() == panel;
            if (!ours) {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                FolderPopupMouseDown down;
                down.where = owner.classify ? owner.classify(window) : FolderPopupMouseDown::Where::otherWindow;
                down.pointer = {mouse->globalPosition().x(), mouse->globalPosition().y()};
                report(down);
            }
        }
        // Focus that moved to a menu or to another window of this program is not a click
        // elsewhere, so both must be absent.
        if (watched == panel && event->type() == QEvent::WindowDeactivate &&
            QApplication::activePopupWidget() == nullptr && QApplication::activeWindow() == nullptr)
            report({FolderPopupMouseDown::Where::otherApplication, {}});
        return false;
    }

private:
    void report(const FolderPopupMouseDown& down) {
        if (owner.onMouseDown)
            owner.onMouseDown(down);
    }
    QtFolderPopupHost& owner;
};

QtFolderPopupHost::QtFolderPopupHost() : panel_(std::make_unique<ui::Panel>([] { return ui::EmptyView(); })) {
    panel_->setLevel(ui::WindowLevel::dock + 1);
    panel_->setCanBecomeKey(true);
    panel_->setShowsToolTipsWhenInactive(true);
    panel_->onCancel = [this] {
        if (onCancel)
            onCancel();
    };
    // The filter reads panel_, so the panel must exist first. The watcher is also declared after
    // it and is therefore destroyed before it.
    watcher = std::make_unique<Watcher>(*this);
}

QtFolderPopupHost::~QtFolderPopupHost() { outsidePresses.reset(); }

bool QtFolderPopupHost::isVisible() const { return panel_->isVisible(); }

void QtFolderPopupHost::setContent(std::function<ui::View()> newBody) {
    // The copy is taken before the move, since fittingSize builds the view again from it.
    body = newBody;
    panel_->scene().setBody(std::move(newBody));
}

Size QtFolderPopupHost::fittingSize() {
    if (!body)
        return {};
    const Size size = ui::sizeThatFits(body(), ui::Proposal::unspecified());
    // Rounds up so that the content is not cut off: 200.2 by 90 becomes 201 by 90.
    return {std::ceil(size.width), std::ceil(size.height)};
}

void QtFolderPopupHost::setFrame(const Rect& frame) { panel_->setFrame(frame); }

void QtFolderPopupHost::orderFront() {
    panel_->setWindowOpacity(1);
    panel_->show();
    panel_->orderFront();
    panel_->activateWindow();
    // A click on the bare desktop, or in a program that takes no focus from us,
    // moves no focus: the desktop tells of it while the popup shows.
    if (!outsidePresses)
        outsidePresses = ui::x11::watchPressesOutside([this] {
            if (isVisible() && onMouseDown)
                onMouseDown({FolderPopupMouseDown::Where::otherApplication, {}});
        });
}

void QtFolderPopupHost::orderOut() {
    outsidePresses.reset();
    panel_->hide();
}

} // namespace harbex
