#include "Platform/UserNotifications.h"

#include <algorithm>

namespace harbex {

UserNotifications& UserNotifications::shared() {
    static UserNotifications notifications;
    return notifications;
}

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
    removePending({notification.identifier});

    auto& queue = MainQueue::shared();
    const double delay = notification.fireDate ? std::max(0.0, *notification.fireDate - queue.now()) : 0.0;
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
    scheduled.erase(it);
    std::erase_if(deliveredList, [&](const LocalNotification& old) { return old.identifier == identifier; });
    deliveredList.push_back(notification);
    didDeliver.emit(notification);
}

void UserNotifications::removePending(const std::vector<std::string>& identifiers) {
    for (const auto& identifier : identifiers) {
        auto it = scheduled.find(identifier);
        if (it == scheduled.end())
            continue;
        it->second.task.cancel();
        scheduled.erase(it);
    }
}

void UserNotifications::removeAllPending() {
    for (auto& [identifier, entry] : scheduled)
        entry.task.cancel();
    scheduled.clear();
}

void UserNotifications::removeDelivered(const std::vector<std::string>& identifiers) {
    std::erase_if(deliveredList, [&](const LocalNotification& notification) {
        return std::find(identifiers.begin(), identifiers.end(), notification.identifier) != identifiers.end();
    });
}

void UserNotifications::activate(const std::string& identifier) {
    assertMainThread();
    auto it = std::find_if(deliveredList.begin(), deliveredList.end(),
                           [&](const LocalNotification& notification) { return notification.identifier == identifier; });
    if (it == deliveredList.end())
        return;
    LocalNotification clicked = std::move(*it);
    deliveredList.erase(it);
    didActivate.emit(clicked);
}

void UserNotifications::removeAllDelivered() { deliveredList.clear(); }

std::vector<LocalNotification> UserNotifications::pending() const {
    std::vector<LocalNotification> list;
    for (const auto& [identifier, entry] : scheduled)
        list.push_back(entry.notification);
    return list;
}

std::vector<LocalNotification> UserNotifications::delivered() const { return deliveredList; }

} // namespace harbex
