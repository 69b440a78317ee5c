#include "Dock/Views/Panel/DockPointerPoll.h"

#include "Dock/Views/Panel/DockBarInput.h"
#include "Dock/Views/Panel/DockHoverPreview.h"
#include "Dock/Views/Panel/DockPanelController.h"
#include "UI/Services.h"

#include <utility>

namespace harbex {

DockPointerPoll::DockPointerPoll(Dock dock) : dock(std::move(dock)) {}

DockPointerPoll::~DockPointerPoll() {
    poll.cancel();
    resting.invalidate();
}

void DockPointerPoll::pointerDidMove() {
    const std::optional<Point> fromEvent = std::exchange(seen, std::nullopt);
    lastLook = MainQueue::shared().now();
    if (dock.isSuppressed()) {
        schedule();
        return;
    }
    DockBarInput& bar = dock.barInput;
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
    const Point up{at.x, dock.screenTop() - at.y};
    dock.preview.pressAt(up);
    dock.controller.trackPointer(up, now);
    dock.controller.tick(now);
    schedule(fromEvent.has_value());
}

double DockPointerPoll::interval() const {
    if (dock.controller.isFollowingPointer())
        return followingPoll;
    return restingPoll;
}

void DockPointerPoll::pointerEntered() {
    if (lookPosted)
        return;
    // While the dock follows the pointer, an event that says where it is comes in the place of
    // the next poll, unless the last look was a moment ago.
    const bool following = poll.isPending() && pollSeconds <= pollAfterEvent;
    if (following && (!seen || (lastLook && MainQueue::shared().now() - *lastLook < eventLookGap)))
        return;
    lookPosted = true;
    MainQueue::shared().post([this] {
        lookPosted = false;
        pointerDidMove();
    });
}

void DockPointerPoll::schedule(bool afterEvent) {
    poll.cancel();
    pollSeconds = interval();
    if (afterEvent && pollSeconds < restingPoll)
        pollSeconds = pollAfterEvent;
    if (pollSeconds >= restingPoll) {
        if (!resting.isValid())
            resting =
                MainQueue::shared().scheduleRepeating(restingPoll, restingTolerance, [this] { pointerDidMove(); });
        return;
    }
    resting.invalidate();
    poll = MainQueue::shared().postAfter(pollSeconds, [this] { pointerDidMove(); });
}

} // namespace harbex
