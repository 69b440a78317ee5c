/*
 * Passes the dock's toasts to all subscribers through one shared signal and holds back quick
 * repeats of the locked-layout refusal.
 */
#include "Dock/Core/DockNotices.h"

#include "Dock/Core/DockSettings.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"

#include <optional>

namespace harbex::DockNotices {

namespace {

// Built on first use, so code that runs during static initialization also finds a finished signal.
Signal<DockNotice>& subject() {
    static Signal<DockNotice> signal;
    return signal;
}

std::optional<Date>& lastRefusal() {
    static std::optional<Date> date;
    return date;
}

} // namespace

const Signal<DockNotice>& posted() { return subject(); }

void post(const DockNotice& notice) { subject().emit(notice); }

void lockedAttempt() {
    const Date now = MainQueue::shared().now();
    // A refusal held back does not move the stored time: attempts at 0, 1 and 2 seconds show
    // toasts at 0 and 2. Exactly 1.5 seconds is still quiet.
    if (auto last = lastRefusal(); last && now.secondsSince(*last) <= lockedRepeatInterval)
        return;
    lastRefusal() = now;
    post(DockNotice{
        UUID::random(), lockedText,
        DockNotice::Action{"Unlock", [] { DockSettings::layoutLocked.set(*UserDefaults::standard(), false); }}});
}

bool isLayoutLocked() { return DockSettings::layoutLocked.get(*UserDefaults::standard()); }

void resetForTesting() { lastRefusal().reset(); }

} // namespace harbex::DockNotices
