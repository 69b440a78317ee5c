#pragma once

#include "Foundation/Date.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Signal.h"
#include "Platform/Permissions.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// A local notification that the application schedules for itself.
struct LocalNotification {
    std::string identifier;
    std::string title;
    std::string subtitle;
    std::string body;
    bool playsSound = false;
    std::optional<Date> fireDate;  // none: deliver at once
    std::map<std::string, std::string> userInfo;
    std::string threadIdentifier; // groups the notifications of one conversation or event

    bool operator==(const LocalNotification&) const = default;
};

// Local notifications with identifiers: schedule, deliver, remove. Simulated:
// a delivered notification is recorded (the dock can show it as a toast) and
// announced. Main thread only; delivery runs on the main queue's clock.
class UserNotifications {
public:
    static UserNotifications& shared();

    explicit UserNotifications(Permissions& permissions = Permissions::shared()) : permissions(permissions) {}

    PermissionStatus authorizationStatus() const { return permissions.status(Permission::notifications); }
    // Answers on the main queue whether alerts are allowed.
    void requestAuthorization(std::function<void(bool granted)> completion);

    // Schedules (or replaces, by identifier) a notification. Without
    // authorization it is dropped, as the system does, and nothing is shown.
    void add(LocalNotification notification);
    void removePending(const std::vector<std::string>& identifiers);
    void removeAllPending();
    void removeDelivered(const std::vector<std::string>& identifiers);
    void removeAllDelivered();

    std::vector<LocalNotification> pending() const;
    // Oldest first.
    std::vector<LocalNotification> delivered() const;

    Signal<LocalNotification> didDeliver;

    // The user clicked a delivered notification: it leaves the list and
    // `didActivate` hears it on the main thread. Unknown identifiers do nothing.
    void activate(const std::string& identifier);
    Signal<LocalNotification> didActivate;

private:
    void deliver(const std::string& identifier);

    struct Scheduled {
        LocalNotification notification;
        TaskHandle task;
    };
    Permissions& permissions;
    std::map<std::string, Scheduled> scheduled;
    std::vector<LocalNotification> deliveredList;
};

} // namespace harbex
