#include "Dock/Core/DockNotices.h"

#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"

#include <optional>

namespace harbex::DockNotices {

namespace {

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
    if (auto last = lastRefusal(); last && now.secondsSince(*last) <= lockedRepeatInterval)
        return;
    lastRefusal() = now;
    post(DockNotice{UUID::random(), lockedText,
                    DockNotice::Action{"Unlock", [] { UserDefaults::standard()->set("layoutLocked", false); }}});
}

bool isLayoutLocked() { return UserDefaults::standard()->boolValue("layoutLocked"); }

void resetForTesting() { lastRefusal().reset(); }

} // namespace harbex::DockNotices
