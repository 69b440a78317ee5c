#pragma once

#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/Calendar.h"
#include "Foundation/Color.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Signal.h"
#include "Foundation/Subscription.h"
#include "Foundation/UserDefaults.h"
#include "Platform/RemindersDatabase.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harbex {

// The application's window onto the user's reminders: the open reminders due
// today and overdue (or all of them, with "remindersScope" "all"), in display
// order, and the writes the views offer. It asks the database only while a view
// watches it. Main thread only.
class RemindersStore {
public:
    struct Item {
        std::string id;
        std::string title;
        std::optional<Date> due;
        bool hasTime = false;
        std::string list;
        Color color;
        bool isOverdue = false;
        bool operator==(const Item&) const = default;
    };

    struct Environment {
        RemindersDatabase* database = nullptr;
        std::shared_ptr<UserDefaults> defaults;
        std::function<TimeZone()> timeZone = [] { return TimeZone::current(); };
    };

    static RemindersStore& shared();
    explicit RemindersStore(Environment environment);

    int status() const { return status_; }
    const std::vector<Item>& items() const { return items_; }
    bool hasLoaded() const { return hasLoaded_; }
    const std::set<std::string>& justCompleted() const { return justCompleted_; }
    const std::optional<std::string>& problem() const { return problem_; }
    int watcherCount() const { return watchers; }
    bool isObservingChanges() const { return observer.has_value(); }
    Signal<> didChange;

    void startWatching();
    void stopWatching();
    void reload();
    void requestAccess();
    void complete(const Item& item);
    void add(const std::string& title);
    bool scopeIsAll() const;
    // Shows the reminders app, or the privacy page for reminders.
    void openApp() { environment.database->openApp(); }
    void openPrivacySettings(const std::string& address) { environment.database->openAddress(address); }

    // A row's short due text: the time today, "Today", "Yesterday", "Tomorrow",
    // or the weekday, day and month; none without a due date.
    static std::optional<std::string> dueText(const Item& item, Date now, const TimeZone& zone);
    // Whether a goes before b: due dates first, earliest first, then titles
    // compared as people read them (case aside, numbers by value).
    static bool ordersBefore(const Item& a, const Item& b);

private:
    void publish(std::vector<Item> fresh);
    void refreshStatus() { status_ = environment.database->authorizationStatus(); }
    void changed() { didChange.emit(); }

    Environment environment;
    int status_ = RemindersDatabase::notDetermined;
    std::vector<Item> items_;
    bool hasLoaded_ = false;
    std::set<std::string> justCompleted_;
    std::optional<std::string> problem_;
    int watchers = 0;
    std::optional<Subscription> observer;
    // Each fetch is numbered; only the newest one's answer is published, so a
    // slow answer to an older question cannot replace a newer list.
    std::uint64_t fetchGeneration = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex
