#include "Dock/Views/Panel/DockPointerPoll.h"

#include "Dock/Views/Panel/DockBarInput.h"
#include "Dock/Views/Panel/DockHoverPreview.h"
#include "Dock/Views/Panel/DockPanelController.h"
#include "UI/Services.h"

#include <utility>

namespace harbex {

DockPointerPoll::DockPointerPoll(DockPanelController& controller, DockBarInput& barInput, DockHoverPreview& preview,
                                 Link& dock)
    : controller(controller), barInput(barInput), preview(preview), dock(dock) {}

DockPointerPoll::~DockPointerPoll() {
    poll.cancel();
    posted.cancel();
    resting.invalidate();
}

void DockPointerPoll::pointerDidMove() {
    const std::optional<Point> fromEvent = std::exchange(seen, std::nullopt);
    lastLook = MainQueue::shared().now();
    if (dock.isSuppressed()) {
        schedule();
        return;
    }
    DockBarInput& bar = barInput;
    // A move or a resize whose release went elsewhere ends at the next look (the
    // buttons are asked for only then: each asking is a round trip to the display).
    if ((bar.barMove().isMoving() || bar.isResizing()) &&
        !(ui::Services::shared().pointer().pressedButtons() & ui::leftButton)) {
        if (bar.barMove().isMoving())
            bar.releaseBar();
        if (bar.isResizing())
            bar.endResize();
    }
    // A dragged bar neither hovers nor magnifies under the pointer that drags it.
    if (bar.barMove().drag()) {
        schedule();
        return;
    }
    const Date now = MainQueue::shared().now();
    // The pointer source has y down from the top of the first screen. While the pointer
    // moves over the panel its events say where it is; asking the display is a round
    // trip, left for when none came since the last look (the pointer rests or is elsewhere).
    const Point at = fromEvent ? *fromEvent : ui::Services::shared().pointer().location();
    if (lastAt != at) {
        lastAt = at;
        movedAt = now;
    }
    const Point up{at.x, dock.screenTop() - at.y};
    preview.pressAt(up);
    controller.trackPointer(up, now);
    controller.tick(now);
    schedule(fromEvent.has_value());
}

double DockPointerPoll::interval() const {
    if (controller.isFollowingPointer() && !isStill())
        return followingPoll;
    return restingPoll;
}

bool DockPointerPoll::isStill() const {
    const Date now = MainQueue::shared().now();
    if (!movedAt || now - *movedAt < stillBeforeResting)
        return false;
    // Easing, a hide or reveal due, a bar in the pointer's hands or a preview card up
    // (a press beside it closes it, and only a look sees that press) all need every frame.
    if (controller.nextTick(now))
        return false;
    const DockBarInput& bar = barInput;
    if (bar.barMove().isMoving() || bar.barMove().drag() || bar.isResizing())
        return false;
    return !preview.isShown();
}

bool DockPointerPoll::needsRestingLooks() const {
    // A pointer resting on the dock may leave it without the panel's telling; a bar
    // moved or resized may be let go elsewhere; a press beside a preview card closes it.
    if (controller.isFollowingPointer() || preview.isShown())
        return true;
    const DockBarInput& bar = barInput;
    return bar.barMove().isMoving() || bar.barMove().drag() || bar.isResizing();
}

void DockPointerPoll::barChanged() {
    const bool wasStill = isStill();
    movedAt = MainQueue::shared().now();
    if (wasStill && controller.isFollowingPointer())
        panelSawPointer();
}

void DockPointerPoll::panelSawPointer() {
    movedAt = MainQueue::shared().now();
    if (posted.isPending())
        return;
    // While the dock follows the pointer, an event that says where it is comes in the place of
    // the next poll, unless the last look was a moment ago.
    const bool following = poll.isPending() && pollSeconds <= pollAfterEvent;
    if (following && (!seen || (lastLook && MainQueue::shared().now() - *lastLook < eventLookGap)))
        return;
    // Cancelled with the poll: the panel's last events (a leave as it hides) may come
    // as the dock is taken down.
    posted = MainQueue::shared().postAfter(0, [this] { pointerDidMove(); });
}

void DockPointerPoll::schedule(bool afterEvent) {
    poll.cancel();
    pollSeconds = interval();
    if (afterEvent && pollSeconds < restingPoll)
        pollSeconds = pollAfterEvent;
    if (pollSeconds >= restingPoll) {
        // Away from the dock, with nothing of it in the pointer's hands, there is nothing to
        // look for: the panel's entry region tells when the pointer arrives, so an idle dock
        // is not woken each second to ask the display where the pointer is.
        if (!needsRestingLooks()) {
            resting.invalidate();
            return;
        }
        if (!resting.isValid())
            resting =
                MainQueue::shared().scheduleRepeating(restingPoll, restingTolerance, [this] { pointerDidMove(); });
        return;
    }
    resting.invalidate();
    poll = MainQueue::shared().postAfter(pollSeconds, [this] { pointerDidMove(); });
}

} // namespace harbex
