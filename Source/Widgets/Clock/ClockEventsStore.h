#pragma once

#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/Calendar.h"
#include "Foundation/Log.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Signal.h"
#include "Foundation/UserDefaults.h"
#include "Widgets/Clock/ClockEvent.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class SystemSounds;
class UserNotifications;

// One local notification the store asks the system to deliver.
struct ClockNotificationRequest {
    std::string identifier; // the event's UUID string
    std::string title;
    std::string body;
    double interval = 1; // seconds from now, at least 1
    bool operator==(const ClockNotificationRequest&) const = default;
};

// What the store needs of the user notification center.
class ClockNotificationCenter {
public:
    virtual ~ClockNotificationCenter() = default;
    // Asks for alerts and sounds; the answer is not awaited.
    virtual void requestAuthorization() = 0;
    virtual void removePending(const std::vector<std::string>& identifiers) = 0;
    virtual void add(const ClockNotificationRequest& request) = 0;

    // The platform's user notifications.
    static ClockNotificationCenter& system();
    // Requests posted to these user notifications.
    static std::unique_ptr<ClockNotificationCenter> posting(UserNotifications& notifications);
};

// The application's own alarms, countdowns and one-off reminders: kept under
// "clockEvents", fired with a sound when the next of them falls due, and mirrored as
// local notifications so that the system announces them while the application is closed.
class ClockEventsStore {
public:
    // Where a stored list that could not be read is kept before it is overwritten.

    struct Environment {
        std::shared_ptr<UserDefaults> defaults;
        ClockNotificationCenter* notifications = nullptr;
        SystemSounds* sounds = nullptr;
        std::function<TimeZone()> timeZone = [] { return TimeZone::current(); };
    };

    static ClockEventsStore& shared();
    // Loads, completes what fell due meanwhile, and waits for the next event.
    explicit ClockEventsStore(Environment environment);
    ~ClockEventsStore();
    ClockEventsStore(const ClockEventsStore&) = delete;
    ClockEventsStore& operator=(const ClockEventsStore&) = delete;

    const std::vector<ClockEvent>& events() const { return list; }
    Signal<> didChange;

    std::vector<ClockEvent> events(ClockEvent::Kind kind) const;
    std::optional<ClockEvent> next() const;

    UUID addAlarm(Date at, std::string title, bool repeatsDaily);
    UUID addReminder(Date at, std::string title);
    UUID addCountdown(int minutes, std::string title);
    void setEnabled(bool enabled, const UUID& id);
    void remove(const UUID& id);

    // Completes every enabled event due by the given moment.
    void check(Date tickDate);

    // The longest the store waits before it looks at the time again: the event
    // loop's timer does not count the time the machine slept, so a far date is
    // approached in steps and an alarm due during a sleep rings soon after it.
    static constexpr double longestWait = 60;

private:
    void complete(const UUID& id, bool alert);
    void saveAndSchedule();
    // Asks the notification center anew for every enabled event still ahead.
    void schedule();
    void publish();
    // Wakes at the next enabled event's date (or sooner, see longestWait); with
    // none enabled nothing waits.
    void arm();
    Date now() const { return MainQueue::shared().now(); }

    Environment environment;
    std::vector<ClockEvent> list;
    std::optional<PlistValue::Data> undecodable;
    TaskHandle due;
    Log log = Log::make("ClockEvents");
};

} // namespace harbex
