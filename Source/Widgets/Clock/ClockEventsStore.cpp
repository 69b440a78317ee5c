/*
 * Keeps the list of clock events, stores it, and makes each event fire. Every edit or completion
 * ends in saveAndSchedule, which writes the list, renews the notification requests, arms a single
 * timer for the next enabled event and then tells the observers. When the timer runs out, check
 * completes whatever is due and the wait is armed again. The timer drives the sounds and the list,
 * while the notification requests are separate copies of the same dates, so the two have to be
 * refreshed together.
 */
#include "Widgets/Clock/ClockEventsStore.h"

#include "Platform/SystemSounds.h"
#include "Platform/UserNotifications.h"
#include "Widgets/Clock/ClockTime.h"

#include <algorithm>

namespace harbex {

namespace {

class SystemNotificationCenter : public ClockNotificationCenter {
public:
    explicit SystemNotificationCenter(UserNotifications& notifications) : notifications(notifications) {}
    void requestAuthorization() override { notifications.requestAuthorization({}); }
    void removePending(const std::vector<std::string>& identifiers) override {
        notifications.removePending(identifiers);
    }
    void add(const ClockNotificationRequest& request) override {
        LocalNotification notification;
        notification.identifier = request.identifier;
        notification.title = request.title;
        notification.body = request.body;
        notification.playsSound = true;
        // The request carries a relative interval, which becomes an absolute date here. It is
        // measured on the same main queue clock the store used to compute it.
        notification.fireDate = MainQueue::shared().now() + request.interval;
        notifications.add(std::move(notification));
    }

private:
    // Held by reference, so it must outlive this object.
    UserNotifications& notifications;
};

} // namespace

ClockNotificationCenter& ClockNotificationCenter::system() {
    static SystemNotificationCenter center(UserNotifications::shared());
    return center;
}

std::unique_ptr<ClockNotificationCenter> ClockNotificationCenter::posting(UserNotifications& notifications) {
    return std::make_unique<SystemNotificationCenter>(notifications);
}

ClockEventsStore& ClockEventsStore::shared() {
    static ClockEventsStore store(
        Environment{UserDefaults::standard(), &ClockNotificationCenter::system(), &SystemSounds::shared()});
    return store;
}

// `defaults` and `notifications` must be set, while `sounds` may be null. The parameter hides the
// member of the same name and has been moved from, hence `this->environment` in the body.
ClockEventsStore::ClockEventsStore(Environment environment) : environment(std::move(environment)) {
    if (auto bytes = WidgetSettings::clockEvents.data(*this->environment.defaults)) {
        if (auto decoded = decodeClockEvents(*bytes))
            list = std::move(*decoded);
        else
            undecodable = std::move(*bytes);
    }
    // Whatever fell due while the application was not running completes silently.
    const Date start = now();
    // A copy, because complete changes dates in `list` and erases countdowns from it while this
    // loop runs.
    const std::vector<ClockEvent> loaded = list;
    bool completed = false;
    for (const ClockEvent& event : loaded)
        if (event.isEnabled && event.date <= start) {
            complete(event.id, false);
            completed = true;
        }
    // The requests died with the last run of the application, which delivers them:
    // every enabled event still ahead is asked for again (a completion did so already).
    if (!completed && !list.empty())
        schedule();
    arm();
}

// The waiting task captures `this`, so it must not outlive the store.
ClockEventsStore::~ClockEventsStore() { due.cancel(); }

std::vector<ClockEvent> ClockEventsStore::events(ClockEvent::Kind kind) const {
    std::vector<ClockEvent> result;
    std::copy_if(list.begin(), list.end(), std::back_inserter(result),
                 [kind](const ClockEvent& event) { return event.kind == kind; });
    // Stable, so events with equal dates stay in the order they were added. Disabled events are
    // included.
    std::stable_sort(result.begin(), result.end(),
                     [](const ClockEvent& a, const ClockEvent& b) { return a.date < b.date; });
    return result;
}

std::optional<ClockEvent> ClockEventsStore::next() const {
    std::optional<ClockEvent> best;
    // The comparison is strict, so of two events with the same date the one earlier in the list
    // wins.
    for (const ClockEvent& event : list)
        if (event.isEnabled && (!best || event.date < best->date))
            best = event;
    return best;
}

UUID ClockEventsStore::addAlarm(Date at, std::string title, bool repeatsDaily) {
    ClockEvent event;
    event.kind = ClockEvent::Kind::alarm;
    event.title = std::move(title);
    event.date = ClockTime::nextOccurrence(at, now(), environment.timeZone());
    event.repeatsDaily = repeatsDaily;
    list.push_back(event);
    environment.notifications->requestAuthorization();
    saveAndSchedule();
    return event.id;
}

UUID ClockEventsStore::addReminder(Date at, std::string title) {
    ClockEvent event;
    event.kind = ClockEvent::Kind::reminder;
    event.title = std::move(title);
    // A moment that is past or nearly reached is moved to five seconds from now. Otherwise
    // schedule would skip the reminder as already due and the timer would complete it at once.
    event.date = std::max(at, now() + 5);
    list.push_back(event);
    environment.notifications->requestAuthorization();
    saveAndSchedule();
    return event.id;
}

UUID ClockEventsStore::addCountdown(int minutes, std::string title) {
    ClockEvent event;
    event.kind = ClockEvent::Kind::countdown;
    event.title = std::move(title);
    // 25 minutes give 1500 seconds, used both for the firing date and as the duration kept with
    // the event.
    const double seconds = static_cast<double>(minutes) * 60;
    event.date = now() + seconds;
    event.duration = seconds;
    list.push_back(event);
    environment.notifications->requestAuthorization();
    saveAndSchedule();
    return event.id;
}

void ClockEventsStore::setEnabled(bool enabled, const UUID& id) {
    auto found = std::find_if(list.begin(), list.end(), [&](const ClockEvent& event) { return event.id == id; });
    if (found == list.end())
        return;
    found->isEnabled = enabled;
    // An alarm gets a fresh date when switched on, since one that passed while it was off would
    // count as due at the next check. Other kinds keep their date.
    if (enabled && found->kind == ClockEvent::Kind::alarm)
        found->date = ClockTime::nextOccurrence(found->date, now(), environment.timeZone());
    saveAndSchedule();
}

void ClockEventsStore::remove(const UUID& id) {
    std::erase_if(list, [&](const ClockEvent& event) { return event.id == id; });
    // Withdrawn here because schedule only removes requests for events still in the list, and this
    // one has just left it.
    environment.notifications->removePending({id.uuidString()});
    saveAndSchedule();
}

void ClockEventsStore::check(Date tickDate) {
    // Completing an event edits the list and notifies observers, who may edit it too. The loop
    // therefore walks a copy, and complete looks each id up again and ignores one that has gone.
    const std::vector<ClockEvent> snapshot = list;
    for (const ClockEvent& event : snapshot)
        if (event.isEnabled && event.date <= tickDate)
            complete(event.id, true);
}

void ClockEventsStore::complete(const UUID& id, bool alert) {
    auto found = std::find_if(list.begin(), list.end(), [&](const ClockEvent& event) { return event.id == id; });
    if (found == list.end())
        return;
    // If the kind's own sound does not play, "Glass" is tried instead.
    if (alert && environment.sounds) {
        if (!environment.sounds->play(std::string(ClockEvent::soundName(found->kind))))
            environment.sounds->play("Glass");
    }
    // A daily alarm moves to its next date and stays enabled, a countdown disappears, and a
    // one-off alarm or reminder stays in the list switched off.
    if (found->kind == ClockEvent::Kind::alarm && found->repeatsDaily)
        found->date = ClockTime::nextOccurrence(found->date, now(), environment.timeZone());
    else if (found->kind == ClockEvent::Kind::countdown)
        list.erase(found);
    else
        found->isEnabled = false;
    saveAndSchedule();
}

void ClockEventsStore::saveAndSchedule() {
    if (undecodable) {
        // The list that could not be read is about to be replaced: keep its bytes
        // so that nothing the user set up is lost without a trace.
        WidgetSettings::clockEventsUndecodable.set(*environment.defaults, PlistValue(*undecodable));
        log.error("The stored clock events could not be read; their " + std::to_string(undecodable->size()) +
                  " bytes are kept under \"" + WidgetSettings::clockEventsUndecodable.key() +
                  "\" before the list is overwritten.");
        undecodable.reset();
    }
    // Observers come last, so they find the list stored, the requests renewed and the timer armed.
    WidgetSettings::clockEvents.set(*environment.defaults, PlistValue(encodeClockEvents(list)));
    schedule();
    arm();
    publish();
}

void ClockEventsStore::schedule() {
    // Disabled events are included, which is how switching one off withdraws its request.
    std::vector<std::string> identifiers;
    for (const ClockEvent& event : list)
        identifiers.push_back(event.id.uuidString());
    environment.notifications->removePending(identifiers);

    // Read once, so that the due test and the interval of each request are measured from the same
    // moment.
    const Date present = now();
    const TimeZone zone = environment.timeZone();
    for (const ClockEvent& event : list) {
        if (!event.isEnabled || event.date <= present)
            continue;
        ClockNotificationRequest request;
        request.identifier = event.id.uuidString();
        request.title = event.title.empty() ? std::string(ClockEvent::displayName(event.kind)) : event.title;
        request.body =
            event.kind == ClockEvent::Kind::countdown ? "Countdown finished" : ClockTime::shortTime(event.date, zone);
        // An event 0.4 seconds ahead asks for 1 second, the least a request allows.
        request.interval = std::max(1.0, event.date - present);
        environment.notifications->add(request);
    }
}

void ClockEventsStore::publish() { didChange.emit(); }

void ClockEventsStore::arm() {
    due.cancel();
    const std::optional<ClockEvent> first = next();
    if (!first)
        return;
    // An overdue event gives a wait of 0. One that is 150 seconds away is reached in waits of 60,
    // 60 and 30, with check finding nothing due after the first two.
    const double wait = std::clamp(first->date - now(), 0.0, longestWait);
    due = MainQueue::shared().postAfter(wait, [this] {
        check(now());
        // A completion armed the wait again; a step towards a far date did not.
        if (!due.isPending())
            arm();
    });
}

} // namespace harbex
