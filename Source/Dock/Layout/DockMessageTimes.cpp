/*
 * Tracks when a toast ends, when a posted notice appears and when a showing notice ends. A post
 * only sets pendingAt; advance later turns it into a showing notice through present, and a further
 * advance ends that. An opening popup clears both notice deadlines but leaves the toast running.
 */
#include "Dock/Layout/DockMessageTimes.h"

namespace harbex {

namespace {

// Equality counts as due, so calling advance exactly at nextDeadline() acts on that deadline.
bool isDue(const std::optional<Date>& at, Date now) { return at && at->secondsSince1970 <= now.secondsSince1970; }

} // namespace

bool DockMessageTimes::post(Date now, bool popupVisible, bool hasAction) {
    if (popupVisible)
        return false;
    pendingAt = now + noticeDelay;
    pendingHasAction = hasAction;
    return true;
}

void DockMessageTimes::present(Date now, bool hasAction) {
    noticeEnd = now + (hasAction ? noticeWithActionDuration : noticeDuration);
}

bool DockMessageTimes::popupOpened() {
    pendingAt.reset();
    const bool wasShowing = noticeEnd.has_value();
    noticeEnd.reset();
    return wasShowing;
}

DockMessageTimes::Events DockMessageTimes::advance(Date now, bool popupVisible, bool pointerOnNotice) {
    Events events;
    if (isDue(toastEnd, now)) {
        toastEnd.reset();
        events.hideToast = true;
    }
    if (isDue(noticeEnd, now)) {
        if (pointerOnNotice) {
            noticeEnd = now + holdStep;
        } else {
            noticeEnd.reset();
            events.hideNotice = true;
        }
    }
    if (isDue(pendingAt, now)) {
        pendingAt.reset();
        if (!popupVisible) {
            present(now, pendingHasAction);
            events.showNotice = true;
            events.noticeHasAction = pendingHasAction;
            // If the old notice ran out in this same call, the new one takes its place, so no
            // separate removal is reported.
            events.hideNotice = false;
        }
    }
    return events;
}

std::optional<Date> DockMessageTimes::nextDeadline() const {
    std::optional<Date> next;
    for (const auto& at : {toastEnd, pendingAt, noticeEnd}) {
        if (at && (!next || at->secondsSince1970 < next->secondsSince1970))
            next = at;
    }
    return next;
}

std::optional<std::size_t> profileIndexForHotKey(int number, std::size_t count) {
    // With 3 profiles, number 3 gives index 2, while 0 and 4 give none.
    if (number < 1 || static_cast<std::size_t>(number) > count)
        return std::nullopt;
    return static_cast<std::size_t>(number - 1);
}

} // namespace harbex
