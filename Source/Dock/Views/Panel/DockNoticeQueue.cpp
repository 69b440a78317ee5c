#include "Dock/Views/Panel/DockNoticeQueue.h"

#include "Dock/Layout/DockInteractionState.h"
#include "Dock/Views/Panel/DockPanelController.h"
#include "UI/Animation.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Windows.h"
#include "UI/Services.h"

#include <algorithm>

namespace harbex {

DockNoticeQueue::DockNoticeQueue(Dock dock) : dock(std::move(dock)) {}

DockNoticeQueue::~DockNoticeQueue() { task.cancel(); }

void DockNoticeQueue::showNotice(const DockNotice& notice) {
    const Date now = MainQueue::shared().now();
    if (!times.post(now, dock.state.popupVisible.get(), notice.action.has_value()))
        return;
    pending = notice;
    schedule();
}

void DockNoticeQueue::showToast(const DockProfile& profile) {
    ui::withAnimation(ui::Animation::spring(0.3, 0.8), [&] { dock.state.profileToast = profile; });
    times.showToast(MainQueue::shared().now());
    schedule();
}

void DockNoticeQueue::popupOpened() {
    if (dock.state.notice.get()) {
        ui::withAnimation(ui::Animation::easeOut(0.2), [&] { dock.state.notice = std::nullopt; });
        noteNoticeFrame();
    }
    times.popupOpened();
    pending.reset();
}

void DockNoticeQueue::noteNoticeFrame() {
    Rect found;
    if (dock.state.notice.get()) {
        ui::visit(dock.panel.scene().layout(), [&](const ui::LayoutNode& node) {
            if (found.width() > 0)
                return false;
            if (node.node && node.node->testIdentity == "dock.noticeToast") {
                found = node.frame;
                return false;
            }
            return true;
        });
    }
    if (dock.state.noticeFrame == found)
        return;
    dock.state.noticeFrame = found;
    // The notice takes the pointer wherever it stands, beside the bar or above it.
    dock.controller.updateEntryRegion();
}

bool DockNoticeQueue::pointerOnNotice() const {
    const Rect frame = dock.state.noticeFrame;
    if (!dock.state.notice.get() || (frame.width() == 0 && frame.height() == 0))
        return false;
    const Point at = ui::Services::shared().pointer().location();
    const Rect panelFrame = dock.panel.frame();
    const double x = at.x - panelFrame.minX(), y = at.y - panelFrame.minY();
    return x >= frame.minX() - 4 && x <= frame.maxX() + 4 && y >= frame.minY() - 4 && y <= frame.maxY() + 4;
}

void DockNoticeQueue::advance() {
    const auto events = times.advance(MainQueue::shared().now(), dock.state.popupVisible.get(), pointerOnNotice());
    if (events.showNotice && pending) {
        dock.state.notice = pending;
        pending.reset();
        noteNoticeFrame();
    }
    if (events.hideNotice) {
        dock.state.notice = std::nullopt;
        noteNoticeFrame();
        dock.pointerDidMove();
    }
    if (events.hideToast)
        ui::withAnimation(ui::Animation::easeOut(0.25), [&] { dock.state.profileToast = std::nullopt; });
    schedule();
}

void DockNoticeQueue::schedule() {
    task.cancel();
    const auto next = times.nextDeadline();
    if (!next)
        return;
    const double delay = std::max(0.0, next->secondsSince(MainQueue::shared().now()));
    task = MainQueue::shared().postAfter(delay, [this] { advance(); });
}

} // namespace harbex
