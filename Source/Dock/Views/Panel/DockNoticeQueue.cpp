/*
 * Drives the dock's notice and profile toast from one timer. Posting either records its time in
 * the shared deadlines and calls schedule, which waits for the next one; advance then applies what
 * fell due to the state and schedules again. Each change of the shown notice is followed by
 * noteNoticeFrame, so that the controller's input region fits what is shown.
 */
#include "Dock/Views/Panel/DockNoticeQueue.h"

#include "Dock/Layout/DockInteractionState.h"
#include "Dock/Views/Panel/DockPanelController.h"
#include "UI/Animation.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Windows.h"
#include "UI/Services.h"

#include <algorithm>

namespace harbex {

DockNoticeQueue::DockNoticeQueue(DockInteractionState& state, ui::Panel& panel, DockPanelController& controller,
                                 Link& dock)
    : state(state), panel(panel), controller(controller), dock(dock) {}

// The task captures this, so it must not outlive the queue.
DockNoticeQueue::~DockNoticeQueue() { task.cancel(); }

void DockNoticeQueue::showNotice(const DockNotice& notice) {
    const Date now = MainQueue::shared().now();
    // A refused notice leaves an earlier pending one in place.
    if (!times.post(now, state.popupVisible.get(), notice.action.has_value()))
        return;
    pending = notice;
    schedule();
}

void DockNoticeQueue::showToast(const DockProfile& profile) {
    ui::withAnimation(ui::Animation::spring(0.3, 0.8), [&] { state.profileToast = profile; });
    times.showToast(MainQueue::shared().now());
    schedule();
}

void DockNoticeQueue::popupOpened() {
    if (state.notice.get()) {
        ui::withAnimation(ui::Animation::easeOut(0.2), [&] { state.notice = std::nullopt; });
        noteNoticeFrame();
    }
    times.popupOpened();
    pending.reset();
}

void DockNoticeQueue::noteNoticeFrame() {
    Rect found;
    if (state.notice.get()) {
        ui::visit(panel.scene().layout(), [&](const ui::LayoutNode& node) {
            // The first matching node with a width wins.
            if (found.width() > 0)
                return false;
            if (node.node && node.node->testIdentity == "dock.noticeToast") {
                found = node.frame;
                return false;
            }
            return true;
        });
    }
    if (state.noticeFrame == found)
        return;
    state.noticeFrame = found;
    // The notice takes the pointer wherever it stands, beside the bar or above it.
    controller.updateEntryRegion();
}

bool DockNoticeQueue::pointerOnNotice() const {
    const Rect frame = state.noticeFrame;
    if (!state.notice.get() || (frame.width() == 0 && frame.height() == 0))
        return false;
    const Point at = ui::Services::shared().pointer().location();
    const Rect panelFrame = panel.frame();
    const double x = at.x - panelFrame.minX(), y = at.y - panelFrame.minY();
    // The 4 point margin matches the controller's entry region: a frame from x 100 to 300 counts
    // from 96 to 304.
    return x >= frame.minX() - 4 && x <= frame.maxX() + 4 && y >= frame.minY() - 4 && y <= frame.maxY() + 4;
}

void DockNoticeQueue::advance() {
    const auto events = times.advance(MainQueue::shared().now(), state.popupVisible.get(), pointerOnNotice());
    // popupOpened may have dropped the notice while the timer was still waiting.
    if (events.showNotice && pending) {
        state.notice = pending;
        pending.reset();
        noteNoticeFrame();
    }
    if (events.hideNotice) {
        state.notice = std::nullopt;
        noteNoticeFrame();
        // Comes last, so that the pointer is read with the notice and its frame already gone.
        dock.pointerDidMove();
    }
    if (events.hideToast)
        ui::withAnimation(ui::Animation::easeOut(0.25), [&] { state.profileToast = std::nullopt; });
    schedule();
}

void DockNoticeQueue::schedule() {
    task.cancel();
    const auto next = times.nextDeadline();
    if (!next)
        return;
    // A deadline already past gives 0, not a negative delay.
    const double delay = std::max(0.0, next->secondsSince(MainQueue::shared().now()));
    task = MainQueue::shared().postAfter(delay, [this] { advance(); });
}

} // namespace harbex
