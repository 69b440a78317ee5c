/*
 * Keeps notifications in two places, `scheduled` until their time comes and `deliveredList`
 * afterwards, with the identifier as the key throughout. `add` sets a timer on the main queue, and
 * `deliver` moves the entry across, shows it on the desktop if there is one and tells the
 * listeners. The desktop server has numbers of its own, which `serverIds` ties to our identifiers
 * once its reply is in; clicks and closings come back by number and are translated there.
 * Listeners may call back into this object, so entries leave their container before a signal is
 * emitted.
 */
#include "Platform/UserNotifications.h"

#include "Platform/DesktopBus.h"
#include "Platform/MainBundle.h"

#include <algorithm>

namespace harbex {

UserNotifications& UserNotifications::shared() {
    static UserNotifications notifications;
    return notifications;
}

// Any status other than allowed reaches the completion as false; an empty completion is accepted.
void UserNotifications::requestAuthorization(std::function<void(bool)> completion) {
    permissions.request(Permission::notifications, [completion = std::move(completion)](PermissionStatus status) {
        if (completion)
            completion(status == PermissionStatus::allowed);
    });
}

void UserNotifications::add(LocalNotification notification) {
    assertMainThread();
    if (authorizationStatus() != PermissionStatus::allowed)
        return;
    // An old timer left running would find the new entry under the same identifier and deliver it
    // too early.
    withdraw(notification.identifier);

    auto& queue = MainQueue::shared();
    // A date already past gives no negative delay: with the clock at 100, a date of 130 waits 30
    // seconds and one of 90 waits 0.
    const double delay = notification.fireDate ? std::max(0.0, *notification.fireDate - queue.now()) : 0.0;
    // Copied before the notification is moved into the entry, as both the timer and the map key
    // still need it.
    const std::string identifier = notification.identifier;
    Scheduled entry{std::move(notification), {}};
    entry.task = queue.postAfter(delay, [this, identifier] { deliver(identifier); });
    scheduled[identifier] = std::move(entry);
}

void UserNotifications::deliver(const std::string& identifier) {
    auto it = scheduled.find(identifier);
    if (it == scheduled.end())
        return;
    LocalNotification notification = std::move(it->second.notification);
    // Gone from `scheduled` before the listeners run, so one of them can add the same identifier
    // again without its new entry being lost here.
    scheduled.erase(it);
    // One record per identifier: a repeat drops the old one and goes to the end, which keeps the
    // list oldest first.
    std::erase_if(deliveredList, [&](const LocalNotification& old) { return old.identifier == identifier; });
    deliveredList.push_back(notification);
    showOnDesktop(notification);
    didDeliver.emit(notification);
}

namespace {

// Notification servers may read the body as markup.
std::string escaped(const std::string& text) {
    // Each input character is looked at once, so the ampersand of an inserted entity is not
    // escaped a second time.
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

// `bus` is kept as a plain pointer and must outlive its use here. A second call drops the earlier
// subscriptions and follows the new bus instead.
void UserNotifications::useDesktop(DesktopBus& bus) {
    desktop = &bus;
    desktopSignals.clear();
    // `alive` has no other strong owner, so the weak pointer expires with this object; the
    // callbacks test it before they touch `this`.
    std::weak_ptr<bool> weak = alive;
    const std::string rule = std::string("type='signal',interface='") + serverName + "',path='" + serverPath + "'";
    // The arguments are the server's number and the action's key. The key is not looked at, since
    // "default" is the only action we offer.
    desktopSignals.push_back(bus.subscribe(rule + ",member='ActionInvoked'", [this, weak](const BusSignal& signal) {
        if (!weak.lock() || signal.arguments.size() < 2)
            return;
        if (auto id = signal.arguments[0].integer())
            closedOnDesktop(static_cast<std::uint32_t>(*id), true);
    }));
    desktopSignals.push_back(
        bus.subscribe(rule + ",member='NotificationClosed'", [this, weak](const BusSignal& signal) {
            if (!weak.lock() || signal.arguments.empty())
                return;
            if (auto id = signal.arguments[0].integer())
                closedOnDesktop(static_cast<std::uint32_t>(*id), false);
        }));
}

void UserNotifications::showOnDesktop(const LocalNotification& notification) {
    if (!desktop)
        return;
    auto previous = serverIds.find(notification.identifier);
    // Zero asks for a new notification. If the server still shows this identifier as number 7,
    // sending 7 updates that one in place.
    const std::uint32_t replaces = previous == serverIds.end() ? 0 : previous->second;
    // The subtitle has no field of its own at the server, so it becomes the first line of the
    // body; the line break appears only when both have text.
    std::string body = notification.subtitle.empty() ? notification.body
                       : notification.body.empty()   ? notification.subtitle
                                                     : notification.subtitle + "\n" + notification.body;
    std::vector<std::pair<std::string, BusValue>> hints;
    if (!notification.threadIdentifier.empty())
        hints.emplace_back("x-harbex-thread", BusValue::string(notification.threadIdentifier));
    // The server shows our own icon beside the text; outside a bundle it shows its generic one.
    const auto iconPath = MainBundle::resourcePath("AppIcon", "png");
    const std::string icon = iconPath ? "file://" + *iconPath : std::string();
    // Only the body is escaped. The final -1 leaves the time on screen to the server.
    BusCall call{serverName,
                 serverPath,
                 serverName,
                 "Notify",
                 {BusValue::string("Harbex"), BusValue::uint32(replaces), BusValue::string(icon),
                  BusValue::string(notification.title), BusValue::string(escaped(body)),
                  // A click on the notification is its default action.
                  BusValue::strings({"default", "Show"}), BusValue::properties(std::move(hints)), BusValue::int32(-1)}};
    std::weak_ptr<bool> weak = alive;
    // The number is known only when the reply comes; a failed or empty reply leaves `serverIds` as
    // it was.
    desktop->call(std::move(call), [this, weak, identifier = notification.identifier](BusReply reply) {
        if (!weak.lock() || !reply || reply->empty())
            return;
        if (auto id = reply->front().integer())
            serverIds[identifier] = static_cast<std::uint32_t>(*id);
    });
}

void UserNotifications::closedOnDesktop(std::uint32_t id, bool clicked) {
    // The server's signals also cover other programs' notifications; a number we did not record
    // ends here.
    auto found =
        std::find_if(serverIds.begin(), serverIds.end(), [&](const auto& entry) { return entry.second == id; });
    if (found == serverIds.end())
        return;
    // A copy, because a listener of the activation may remove the map entry that holds the
    // original.
    const std::string identifier = found->first;
    // Closing on the desktop forgets the number only: the notification stays in `deliveredList`.
    if (!clicked) {
        serverIds.erase(found);
        return;
    }
    activate(identifier);
}

void UserNotifications::deliverDue() {
    // The system delivers a request at its date, whoever else runs at that same moment: a dated one
    // whose date has come is no longer pending, and the delivery its timer has not yet run happens now.
    const Date present = MainQueue::shared().now();
    // Collected first, since `deliver` erases from `scheduled` and its listeners may change it
    // too. Undated entries are left out and stay pending.
    std::vector<std::pair<Date, std::string>> due;
    for (const auto& [identifier, entry] : scheduled)
        if (const auto& date = entry.notification.fireDate; date && *date <= present)
            due.emplace_back(*date, identifier);
    // Earliest date first; equal dates keep the map's order by identifier. With a at 9, b at 5 and
    // c at 5, the order is b, c, a.
    std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [date, identifier] : due) {
        // A listener of an earlier delivery may have withdrawn this one; `deliver` then finds
        // nothing and returns.
        if (auto it = scheduled.find(identifier); it != scheduled.end())
            it->second.task.cancel();
        deliver(identifier);
    }
}

void UserNotifications::removePending(const std::vector<std::string>& identifiers) {
    deliverDue();
    for (const auto& identifier : identifiers)
        withdraw(identifier);
}

// Drops the entry without delivering it, even when its date has come; callers that want due ones
// delivered run `deliverDue` first.
void UserNotifications::withdraw(const std::string& identifier) {
    auto it = scheduled.find(identifier);
    if (it == scheduled.end())
        return;
    it->second.task.cancel();
    scheduled.erase(it);
}

void UserNotifications::removeAllPending() {
    deliverDue();
    for (auto& [identifier, entry] : scheduled)
        entry.task.cancel();
    scheduled.clear();
}

void UserNotifications::removeDelivered(const std::vector<std::string>& identifiers) {
    std::erase_if(deliveredList, [&](const LocalNotification& notification) {
        return std::find(identifiers.begin(), identifiers.end(), notification.identifier) != identifiers.end();
    });
    // Goes by `serverIds` and not by the list, so a notification that a click took off the list
    // can still be closed on the desktop.
    for (const auto& identifier : identifiers) {
        auto shown = serverIds.find(identifier);
        if (shown == serverIds.end())
            continue;
        if (desktop)
            desktop->call({serverName, serverPath, serverName, "CloseNotification", {BusValue::uint32(shown->second)}});
        // Forgotten at once; the server's closing signal that follows then matches nothing.
        serverIds.erase(shown);
    }
}

void UserNotifications::activate(const std::string& identifier) {
    assertMainThread();
    auto it = std::find_if(deliveredList.begin(), deliveredList.end(), [&](const LocalNotification& notification) {
        return notification.identifier == identifier;
    });
    if (it == deliveredList.end())
        return;
    // Moved out and erased before the signal, so listeners see the list without it and may change
    // it.
    LocalNotification clicked = std::move(*it);
    deliveredList.erase(it);
    didActivate.emit(clicked);
}

void UserNotifications::removeAllDelivered() {
    // The identifiers are copied because `removeDelivered` erases from the list they come from.
    std::vector<std::string> identifiers;
    for (const auto& notification : deliveredList)
        identifiers.push_back(notification.identifier);
    removeDelivered(identifiers);
}

// In the order of the identifiers, not of the dates.
std::vector<LocalNotification> UserNotifications::pending() const {
    std::vector<LocalNotification> list;
    for (const auto& [identifier, entry] : scheduled)
        list.push_back(entry.notification);
    return list;
}

std::vector<LocalNotification> UserNotifications::delivered() const { return deliveredList; }

} // namespace harbex
