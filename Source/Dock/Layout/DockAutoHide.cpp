/*
 * Keeps the dock's shown state and label permission, with up to three pending deadlines. The owner
 * passes in the time, sleeps until nextDeadline and then calls advance, which clears each due
 * deadline and reports what changed.
 */
#include "Dock/Layout/DockAutoHide.h"

#include <algorithm>

namespace harbex {

bool DockAutoHide::setRevealed(bool value, Date now) {
    if (value == revealed)
        return false;
    revealed = value;
    labelsAt.reset();
    if (value)
        labelsAt = now + labelsDelay;
    else
        labels = false;
    return true;
}

void DockAutoHide::scheduleHide(Date now) {
    if (hideAt || !revealed)
        return;
    hideAt = now + hideDelay;
}

void DockAutoHide::scheduleReveal(Date now) {
    // A reveal can be scheduled while the dock is shown; when due, it still sets
    // revealedByPointer, but not revealed.
    if (revealAt)
        return;
    revealAt = now + revealDelay;
}

std::optional<Date> DockAutoHide::nextDeadline() const {
    std::optional<Date> next;
    for (const auto& at : {hideAt, revealAt, labelsAt}) {
        if (at && (!next || at->secondsSince1970 < next->secondsSince1970))
            next = at;
    }
    return next;
}

DockAutoHide::Changes DockAutoHide::advance(Date now, const std::function<bool()>& mayHide) {
    Changes changes;
    const bool labelsBefore = labels;
    const auto due = [&](const std::optional<Date>& at) { return at && at->secondsSince1970 <= now.secondsSince1970; };
    if (due(hideAt)) {
        // The deadline is spent even if mayHide is empty or refuses, so another attempt needs a
        // new scheduleHide.
        hideAt.reset();
        if (mayHide && mayHide() && setRevealed(false, now)) {
            changes.revealed = true;
        }
    }
    // Coming after the hide, a reveal due in the same call wins.
    if (due(revealAt)) {
        revealAt.reset();
        changes.revealedByPointer = true;
        if (setRevealed(true, now))
            changes.revealed = true;
    }
    if (due(labelsAt)) {
        labelsAt.reset();
        labels = true;
    }
    changes.labels = labels != labelsBefore;
    return changes;
}

} // namespace harbex
