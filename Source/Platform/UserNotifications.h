#pragma once

#include "Foundation/Date.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Signal.h"
#include "Foundation/Subscription.h"
#include "Platform/Permissions.h"

#include <cstdint>
#include <map>
#include <memory>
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
    std::optional<Date> fireDate; // none: deliver at once
    std::map<std::string, std::string> userInfo;
    std::string threadIdentifier; // groups the notifications of one conversation or event

    bool operator==(const LocalNotification&) const = default;
};

class DesktopBus;

// Local notifications with identifiers: schedule, deliver, remove. A delivered
// notification is recorded (the dock shows it as a toast) and announced; with
// the desktop on, it is also shown by the desktop's notification server, and a
// click on it there comes back as an activation. Scheduling lives in the
// application, so nothing is announced while it is closed. Main thread only;
// delivery runs on the main queue's clock.
class UserNotifications {
public:
    static constexpr const char* serverName = "org.freedesktop.Notifications";
    static constexpr const char* serverPath = "/org/freedesktop/Notifications";

    static UserNotifications& shared();

    explicit UserNotifications(Permissions& permissions = Permissions::shared()) : permissions(permissions) {}

    PermissionStatus authorizationStatus() const { return permissions.status(Permission::notifications); }
    // Answers on the main queue whether alerts are allowed.
    void requestAuthorization(std::function<void(bool granted)> completion);

    // Schedules (or replaces, by identifier) a notification. Without
    // authorization it is dropped, as the system does, and nothing is shown.
    void add(LocalNotification notification);
    // Withdraws requests not yet delivered; a dated one whose date has come is delivered instead, as
    // the system would have delivered it by then.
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

    // From now on delivered notifications also go to the desktop's notification
    // server on `bus` (the session bus); without a server only the record and
    // the announcement remain.
    void useDesktop(DesktopBus& bus);
    // The server's ids of the notifications it shows, by identifier (tests).
    std::map<std::string, std::uint32_t> shownOnDesktop() const { return serverIds; }

private:
    void deliver(const std::string& identifier);
    void deliverDue();
    void withdraw(const std::string& identifier);
    void showOnDesktop(const LocalNotification& notification);
    void closedOnDesktop(std::uint32_t id, bool clicked);

    struct Scheduled {
        LocalNotification notification;
        TaskHandle task;
    };
    Permissions& permissions;
    std::map<std::string, Scheduled> scheduled;
    std::vector<LocalNotification> deliveredList;
    DesktopBus* desktop = nullptr;
    std::map<std::string, std::uint32_t> serverIds;
    std::vector<Subscription> desktopSignals;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex
