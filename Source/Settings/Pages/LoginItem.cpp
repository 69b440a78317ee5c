/*
 * Switches launch at login on or off and shows the system's answer. System calls run on a serial
 * queue, away from the main thread, and each change is followed by a status read whose result is
 * posted back to the main queue. Request numbers drop outdated answers.
 */
#include "Settings/Pages/LoginItem.h"

#include "Foundation/MainQueue.h"
#include "Foundation/SerialQueue.h"
#include "Platform/LoginItems.h"

namespace harbex {

namespace {
std::unique_ptr<LoginItem>& sharedSlot() {
    static std::unique_ptr<LoginItem> slot;
    return slot;
}
} // namespace

LoginItem::System LoginItem::System::live() {
    return {
        [] { return MainAppLoginItem::rawStatus(); },
        [] { (void)MainAppLoginItem::registerItem(); }, // failures show in the status read afterwards
        [] { (void)MainAppLoginItem::unregisterItem(); },
    };
}

LoginItem& LoginItem::shared() {
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<LoginItem>();
    return *slot;
}

void LoginItem::resetShared() { sharedSlot().reset(); }

LoginItem::LoginItem(System system)
    : system(std::move(system)), queue(std::make_unique<SerialQueue>("QZ.Harbex.loginItem")) {}

LoginItem::~LoginItem() {
    *alive = false;
    queue.reset(); // finishes what is queued; its results find the item gone
}

// Any other value, 0 included, reads as off.
LoginItem::State LoginItem::stateOf(int rawStatus) {
    switch (rawStatus) {
    case 1: return State::on;
    case 2: return State::needsApproval;
    case 3: return State::unavailable;
    default: return State::off;
    }
}

void LoginItem::publishAfterwards(std::uint64_t request) {
    // The alive flag is copied, so the posted block can check it after the item is gone.
    queue->async([this, request, alive = alive, status = system.status] {
        const State read = stateOf(status ? status() : 0);
        MainQueue::shared().post([this, request, alive, read] {
            // A newer request is queued behind this one: its answer is the one to show.
            if (!*alive || request != lastRequest)
                return;
            if (state.get() != read)
                state = read;
        });
    });
}

void LoginItem::refresh() {
    assertMainThread();
    // Takes no new number, so a refresh does not outdate a pending change's answer.
    publishAfterwards(lastRequest);
}

void LoginItem::setEnabled(bool enabled) {
    assertMainThread();
    const std::uint64_t request = ++lastRequest;
    // Shown at once; the status read corrects it, for example to needsApproval on 2.
    const State shown = enabled ? State::on : State::off;
    if (state.get() != shown)
        state = shown;
    queue->async([change = enabled ? system.registerItem : system.unregisterItem] {
        if (change)
            change();
    });
    publishAfterwards(request);
}

void LoginItem::applyDefaultOnce(bool freshInstall, UserDefaults& defaults) {
    assertMainThread();
    if (ShellSettings::launchAtLoginDefaultApplied.boolValue(defaults))
        return;
    // Set for existing installs too, so the default is considered only once.
    ShellSettings::launchAtLoginDefaultApplied.set(defaults, true);
    if (freshInstall)
        setEnabled(true);
}

} // namespace harbex
