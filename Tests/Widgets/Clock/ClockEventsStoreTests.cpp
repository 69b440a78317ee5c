/*
 * Checks the clock widget's event store: how alarms, reminders and countdowns get their dates, are
 * saved, ask for notifications, sound and complete. Tests either save a list in in-memory defaults
 * or add events through the store, advance a manual clock, and then look at the events, the sounds
 * played and the notification requests. The defaults outlive a store, so building another one over
 * them stands for a restart. Two tests swap the recording notification center for one that posts
 * to a private D-Bus daemon. New York is the time zone throughout, which gives the daylight-saving
 * cases known dates.
 */
#include "ClockTestSupport.h"
#include "Foundation/Log.h"
#include "Foundation/MainQueue.h"
#include "Platform/DesktopBus.h"
#include "Platform/Permissions.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/SystemSounds.h"
#include "Platform/UserNotifications.h"
#include "Support/PrivateBus.h"
#include "Widgets/Clock/ClockTime.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace harbex {
namespace {

using namespace testing_clock;

// Holds what a store depends on, so that a test can drop a store and build another over the same
// defaults, sounds and clock. Each test gets a fresh fixture.
class ClockEventsStoreTests : public ::testing::Test {
protected:
    // The environment holds plain pointers to fixture members, so a store must be gone before the
    // fixture is. The fixed zone keeps results independent of the machine's own.
    std::unique_ptr<ClockEventsStore> makeStore() {
        return std::make_unique<ClockEventsStore>(
            ClockEventsStore::Environment{defaults, &notifications, &sounds, [] { return newYork(); }});
    }
    // Writes the list straight into the defaults, past any store. Call it before makeStore(),
    // because a store reads its list when it is built.
    void store(const std::vector<ClockEvent>& events) {
        defaults->set(WidgetSettings::clockEvents.name, PlistValue(encodeClockEvents(events)));
    }
    // Builds an event without the adjustments of the add methods: the date is kept as given, even
    // when it is past. Only a countdown gets a duration.
    static ClockEvent event(ClockEvent::Kind kind, Date date, bool repeatsDaily = false) {
        ClockEvent event;
        event.kind = kind;
        event.date = date;
        event.repeatsDaily = repeatsDaily;
        if (kind == ClockEvent::Kind::countdown)
            event.duration = 600;
        return event;
    }

    // Sunday 10 January 2027, 09:00 in New York.
    ManualClock clock{at(newYork(), 2027, 1, 10, 9, 0)};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("ClockEventsStoreTests");
    RecordingNotificationCenter notifications;
    SystemSounds sounds;
};

// Only the hour and minute of `time` matter, which is why the table takes it from 3 January while
// the expected days differ. `after` is a strict lower bound: the same minute counts as passed.
struct OccurrenceCase {
    const char* name;
    Date time, after, expected;
};

TEST(ClockTimeTests, NextOccurrenceTable) {
    const TimeZone zone = newYork();
    const OccurrenceCase cases[] = {
        {"later today is today", at(zone, 2027, 1, 3, 10, 30), at(zone, 2027, 1, 10, 9, 0),
         at(zone, 2027, 1, 10, 10, 30)},
        {"earlier today is tomorrow", at(zone, 2027, 1, 3, 8, 15), at(zone, 2027, 1, 10, 9, 0),
         at(zone, 2027, 1, 11, 8, 15)},
        {"the current minute at second 0 is tomorrow", at(zone, 2027, 1, 3, 9, 0), at(zone, 2027, 1, 10, 9, 0),
         at(zone, 2027, 1, 11, 9, 0)},
        {"the current minute past second 0 is tomorrow", at(zone, 2027, 1, 3, 9, 0), at(zone, 2027, 1, 10, 9, 0, 30),
         at(zone, 2027, 1, 11, 9, 0)},
        {"seconds are dropped", at(zone, 2027, 1, 3, 10, 30, 45), at(zone, 2027, 1, 10, 9, 0),
         at(zone, 2027, 1, 10, 10, 30)},
        // 14 March 2027: 02:00 EST jumps to 03:00 EDT, so 02:30 does not exist.
        {"a daylight-saving gap gives the first time after it", at(zone, 2027, 1, 3, 2, 30),
         at(zone, 2027, 3, 14, 1, 0), utc(2027, 3, 14, 7, 0)},
        // 7 November 2027: 01:00–02:00 happens twice (EDT, then EST).
        {"a repeated hour gives its first occurrence", at(zone, 2027, 1, 3, 1, 30), at(zone, 2027, 11, 7, 0, 0),
         utc(2027, 11, 7, 5, 30)},
        {"the day after the spring change keeps the wall time", at(zone, 2027, 1, 3, 8, 0),
         at(zone, 2027, 3, 13, 23, 0), utc(2027, 3, 14, 12, 0)},
        {"the day after the autumn change keeps the wall time", at(zone, 2027, 1, 3, 8, 0),
         at(zone, 2027, 11, 6, 23, 0), utc(2027, 11, 7, 13, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClockTime::nextOccurrence(c.time, c.after, zone), c.expected) << c.name;
}

TEST(ClockTimeTests, RemainingRoundsUpAndSwitchesToHoursAtOneHour) {
    const Date from(1000);
    // Fractions round up before the split into fields: 90.4 becomes 91 seconds and reads 1:31, and
    // 59.2 becomes 60 and reads 1:00. 3599 is the last value without an hours field, and a date
    // already passed reads as zero.
    const std::pair<double, const char*> cases[] = {
        {90.4, "1:31"},    {2 * 3600 + 5 * 60 + 7, "2:05:07"},
        {59.2, "1:00"},    {3599, "59:59"},
        {3600, "1:00:00"}, {-5, "0:00"},
        {0, "0:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(ClockTime::remaining(from + seconds, from), text) << seconds;
}

TEST_F(ClockEventsStoreTests, AddAlarmTakesTheNextOccurrenceAndSchedulesItsNotification) {
    auto store = makeStore();
    // The day and the 12 seconds of the given date are dropped. 07:30 has passed at 09:00 on the
    // 10th, so the alarm lands on the 11th.
    const UUID id = store->addAlarm(at(newYork(), 2026, 6, 1, 7, 30, 12), "", false);

    ASSERT_EQ(store->events().size(), 1u);
    const ClockEvent& alarm = store->events()[0];
    EXPECT_EQ(alarm.id, id);
    EXPECT_EQ(alarm.date, at(newYork(), 2027, 1, 11, 7, 30));
    EXPECT_TRUE(alarm.isEnabled);
    EXPECT_EQ(notifications.authorizationRequests, 1);
    // Requests are keyed by the event's id, which is how the store can later withdraw or replace
    // one.
    ASSERT_EQ(notifications.pending.count(id.uuidString()), 1u);
    const auto& request = notifications.pending[id.uuidString()];
    // The alarm was added with an empty title, so the notification takes the name of the kind.
    EXPECT_EQ(request.title, "Alarm");
    EXPECT_NE(request.body.find("7:30"), std::string::npos) << request.body;
    // From 09:00 to 07:30 the next day is 22.5 hours.
    EXPECT_DOUBLE_EQ(request.interval, 22.5 * 3600);
}

TEST_F(ClockEventsStoreTests, AReminderInThePastOrTooSoonFiresFiveSecondsAfterItWasAdded) {
    auto store = makeStore();
    const Date now = clock.now();
    // The date becomes the later of the one asked for and now plus five seconds. Asking for
    // exactly now + 5 changes nothing, and now + 9 is kept.
    const std::pair<Date, Date> cases[] = {
        {now - 3600, now + 5}, {now, now + 5}, {now + 3, now + 5}, {now + 5, now + 5}, {now + 9, now + 9},
    };
    for (const auto& [asked, expected] : cases) {
        store->addReminder(asked, "Tea");
        // A new event goes to the end of the list, so back() is the one just added.
        EXPECT_EQ(store->events().back().date, expected) << asked - now;
    }
}

TEST_F(ClockEventsStoreTests, AnEventDueWithinASecondIsScheduledWithAOneSecondTrigger) {
    auto store = makeStore();
    const UUID id = store->addCountdown(1, "Eggs");
    // The countdown of one minute is due at 09:01:00, so half a second is left. Switching it off
    // and on asks for its notification again with that remainder, which is raised to one second;
    // the event's own date stays as it was.
    clock.advance(59.5);
    store->setEnabled(false, id);
    EXPECT_EQ(notifications.pending.count(id.uuidString()), 0u);
    store->setEnabled(true, id);
    EXPECT_EQ(store->events()[0].date, at(newYork(), 2027, 1, 10, 9, 1));
    EXPECT_DOUBLE_EQ(notifications.pending[id.uuidString()].interval, 1.0);
}

TEST_F(ClockEventsStoreTests, TickFiresEachKindWithItsSoundAndEffect) {
    // All four events fall due at 09:02, 120 seconds ahead: the countdown takes minutes, and the
    // others name the time.
    auto store = makeStore();
    const UUID daily = store->addAlarm(at(newYork(), 2027, 1, 10, 9, 2), "Stand up", true);
    const UUID once = store->addAlarm(at(newYork(), 2027, 1, 10, 9, 2), "", false);
    const UUID countdown = store->addCountdown(2, "");
    const UUID reminder = store->addReminder(at(newYork(), 2027, 1, 10, 9, 2), "Call");

    clock.advance(119);
    EXPECT_TRUE(sounds.played().empty());
    clock.advance(1);
    // The sounds follow the order of adding: the two alarms, the countdown, the reminder.
    EXPECT_EQ(sounds.played(), (std::vector<std::string>{"Radar", "Radar", "Glass", "Ping"}));

    // The countdown is removed once it fires, which moves the reminder up to index 2. The daily
    // alarm rolls to tomorrow and stays on, while the single alarm and the reminder keep their
    // dates and are switched off.
    ASSERT_EQ(store->events().size(), 3u);
    EXPECT_EQ(store->events()[0].id, daily);
    EXPECT_EQ(store->events()[0].date, at(newYork(), 2027, 1, 11, 9, 2));
    EXPECT_TRUE(store->events()[0].isEnabled);
    EXPECT_EQ(store->events()[1].id, once);
    EXPECT_FALSE(store->events()[1].isEnabled);
    EXPECT_EQ(store->events()[1].date, at(newYork(), 2027, 1, 10, 9, 2));
    EXPECT_EQ(store->events()[2].id, reminder);
    EXPECT_FALSE(store->events()[2].isEnabled);
    EXPECT_EQ(notifications.pending.count(countdown.uuidString()), 0u);
    // Only the daily alarm still has something to announce: tomorrow's.
    ASSERT_EQ(notifications.pending.size(), 1u);
    EXPECT_EQ(notifications.pending.begin()->first, daily.uuidString());
}

TEST_F(ClockEventsStoreTests, EventsDueInOneTickFireInListOrder) {
    for (bool countdownFirst : {true, false}) {
        auto store = makeStore();
        // The same instant as a one-minute countdown started now, so only the place in the list
        // can decide the order.
        const Date due = clock.now() + 60;
        if (countdownFirst)
            store->addCountdown(1, "");
        store->addReminder(due, "");
        if (!countdownFirst)
            store->addCountdown(1, "");
        // The sounds belong to the fixture and would still hold those of the first pass.
        sounds.clearPlayed();
        clock.advance(60);
        EXPECT_EQ(sounds.played(), countdownFirst ? (std::vector<std::string>{"Glass", "Ping"})
                                                  : (std::vector<std::string>{"Ping", "Glass"}));
        // The fired reminder is still in the saved list, switched off; without this the second
        // store would load it.
        defaults->remove(WidgetSettings::clockEvents.name);
    }
}

// Every kind reaches the desktop's notification server at its date, also when
// the store's own tick falls on that very second and completes the event before
// the delivery runs (here: a reminder a second before completed at the tick
// then, which posted every request again after that tick had set its next).
TEST_F(ClockEventsStoreTests, EachKindReachesTheDesktopsNotificationServerAtItsDate) {
    testing::PrivateBus daemon;
    // Without a dbus-daemon there is nothing to post to, so the test is skipped rather than
    // failed.
    if (daemon.address.empty())
        GTEST_SKIP() << "dbus-daemon could not be started";
    testing::FakeBusService server(daemon.address, {UserNotifications::serverName});
    std::uint32_t nextId = 1;
    // Answers with a new id each time, as a notification server does, so that two notifications
    // shown in one case don't share an id.
    server.onMethod(UserNotifications::serverName, "Notify", [&](const std::string&, const std::vector<BusValue>&) {
        return Expected<std::vector<BusValue>>(std::vector<BusValue>{BusValue::uint32(nextId++)});
    });
    SimulatedWorld world;
    // Granted up front, so that permission is not what keeps a notification from the server.
    world.setPermission(Permission::notifications, PermissionStatus::allowed);
    Permissions permissions(world);
    DesktopBus bus(DesktopBus::Kind::session, daemon.address);
    UserNotifications desktop(permissions);
    desktop.useDesktop(bus);
    bus.flush();
    // The stores below get a plain pointer to this center, so it is declared outside the loop and
    // outlives each of them.
    const auto center = ClockNotificationCenter::posting(desktop);

    struct Case {
        const char* name;
        // Takes the store as an argument because each case runs on a new one. The dates are worked
        // out when the case runs, from where the clock stands by then.
        std::function<UUID(ClockEventsStore&)> add;
        const char* title;
    };
    const std::vector<Case> cases = {
        {"alarm", [&](ClockEventsStore& s) { return s.addAlarm(clock.now() + 60, "Wake", false); }, "Wake"},
        {"daily alarm", [&](ClockEventsStore& s) { return s.addAlarm(clock.now() + 120, "", true); }, "Alarm"},
        {"reminder", [&](ClockEventsStore& s) { return s.addReminder(clock.now() + 30, ""); }, "Reminder"},
        {"countdown", [](ClockEventsStore& s) { return s.addCountdown(1, "Tea"); }, "Tea"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty saved list; otherwise events of the case before would be
        // loaded too.
        defaults->remove(WidgetSettings::clockEvents.name);
        // The server keeps the calls of earlier cases, so the checks below count from here.
        const std::size_t before = server.calls("Notify").size();
        auto store = std::make_unique<ClockEventsStore>(
            ClockEventsStore::Environment{defaults, center.get(), &sounds, [] { return newYork(); }});
        const UUID id = c.add(*store);
        // Looked up by id because the store may have changed the date: an alarm loses its seconds.
        const auto added = std::find_if(store->events().begin(), store->events().end(),
                                        [&](const ClockEvent& e) { return e.id == id; });
        ASSERT_NE(added, store->events().end());
        // Whole seconds from the store's start: its tick falls on the date.
        const Date date = added->date;
        const double after = date - clock.now();
        ASSERT_EQ(after, std::round(after));
        // In the first case the alarm is due after 60 seconds and this reminder after 59. The
        // clock goes forward 59 seconds, the reminder completes and must be the only new call, and
        // one more second brings the alarm.
        store->addReminder(date - 1, "Just before");
        clock.advance(after - 1);
        // The call travels through a separate daemon process, so it is waited for, within a limit,
        // instead of being checked at once.
        ASSERT_TRUE(clock.runUntil([&] { return server.calls("Notify").size() == before + 1; }, 3));
        // Argument 3 of Notify is the summary, the notification's title.
        EXPECT_EQ(server.calls("Notify").back().arguments.at(3).asText(), "Just before");
        clock.advance(1);
        ASSERT_TRUE(clock.runUntil([&] { return server.calls("Notify").size() == before + 2; }, 3))
            << "the server was never asked to show it";
        EXPECT_EQ(server.calls("Notify").back().arguments.at(3).asText(), c.title);
        // Either nothing is left to fire, or, as with the daily alarm, the next date lies ahead.
        EXPECT_FALSE(store->next() && store->next()->date <= clock.now()) << "the event completed at its date";
        // The store goes before the clock moves on, so the extra second passes with no store
        // ticking.
        store.reset();
        clock.advance(1);
    }
}

// An alarm set in one run of the application reaches the server at its date in
// the next run: the desktop's notifications of the first died with it.
TEST_F(ClockEventsStoreTests, AnAlarmSetBeforeARestartStillReachesTheServer) {
    testing::PrivateBus daemon;
    if (daemon.address.empty())
        GTEST_SKIP() << "dbus-daemon could not be started";
    testing::FakeBusService server(daemon.address, {UserNotifications::serverName});
    server.onMethod(UserNotifications::serverName, "Notify", [&](const std::string&, const std::vector<BusValue>&) {
        return Expected<std::vector<BusValue>>(std::vector<BusValue>{BusValue::uint32(1)});
    });
    SimulatedWorld world;
    world.setPermission(Permission::notifications, PermissionStatus::allowed);
    Permissions permissions(world);
    DesktopBus bus(DesktopBus::Kind::session, daemon.address);
    // One run of the application. Its notifications object, center and store are built in that
    // order and destroyed in reverse when `work` returns, so the store goes before the center it
    // points to. The bus, the server and the defaults belong to the test and last through both
    // runs.
    const auto run = [&](const std::function<void(ClockEventsStore&)>& work) {
        UserNotifications desktop(permissions);
        desktop.useDesktop(bus);
        bus.flush();
        const auto center = ClockNotificationCenter::posting(desktop);
        ClockEventsStore store(
            ClockEventsStore::Environment{defaults, center.get(), &sounds, [] { return newYork(); }});
        work(store);
    };
    // The alarm is due at 09:02:00. Only its saved form in the defaults is left when this run
    // ends.
    run([&](ClockEventsStore& store) { store.addAlarm(clock.now() + 120, "Stand up", false); });
    clock.advance(30); // the application is closed meanwhile
    run([&](ClockEventsStore&) {
        // 30 seconds closed and 89 here make 119 of the 120, so the alarm is one second away.
        clock.advance(89);
        EXPECT_TRUE(server.calls("Notify").empty()) << "not before its date";
        clock.advance(1);
        // A failed ASSERT returns from the enclosing function only, here this lambda, which must
        // therefore return void.
        ASSERT_TRUE(clock.runUntil([&] { return server.calls("Notify").size() == 1; }, 3))
            << "the alarm never reached the server after the restart";
        EXPECT_EQ(server.calls("Notify").back().arguments.at(3).asText(), "Stand up");
    });
}

TEST_F(ClockEventsStoreTests, AMissingSoundFallsBackToGlass) {
    // A reminder plays Ping when that sound exists; with Glass alone available the store has to
    // choose that.
    sounds.setAvailable({"Glass"});
    auto store = makeStore();
    store->addReminder(clock.now() + 10, "");
    clock.advance(10);
    EXPECT_EQ(sounds.played(), (std::vector<std::string>{"Glass"}));
}

TEST_F(ClockEventsStoreTests, ARemovedCountdownNeverNotifiesOrSounds) {
    auto store = makeStore();
    const UUID id = store->addCountdown(5, "Pasta");
    EXPECT_EQ(notifications.pending.count(id.uuidString()), 1u);
    // One of the countdown's five minutes passes before it is removed. The 600 seconds afterwards
    // run well past its date, so a wake-up left behind would show as a sound.
    clock.advance(60);
    store->remove(id);
    EXPECT_TRUE(store->events().empty());
    EXPECT_TRUE(notifications.pending.empty());
    clock.advance(600);
    EXPECT_TRUE(sounds.played().empty());
}

TEST_F(ClockEventsStoreTests, StartUpCompletesOverdueEventsSilently) {
    const Date now = clock.now();
    // 08:50 today is also past at 09:00, so this one has to roll to 08:50 tomorrow, not just to
    // the next day after its old date.
    ClockEvent daily = event(ClockEvent::Kind::alarm, now - 3 * 86400 - 600, true); // 08:50 three days ago
    ClockEvent once = event(ClockEvent::Kind::alarm, now - 60);
    ClockEvent countdown = event(ClockEvent::Kind::countdown, now - 1);
    // Due exactly at start-up, which already counts as overdue.
    ClockEvent reminder = event(ClockEvent::Kind::reminder, now);
    ClockEvent future = event(ClockEvent::Kind::reminder, now + 60);
    ClockEvent switchedOff = event(ClockEvent::Kind::alarm, now - 60);
    switchedOff.isEnabled = false;
    store({daily, once, countdown, reminder, future, switchedOff});

    auto store = makeStore();
    EXPECT_TRUE(sounds.played().empty());
    // Six events were saved and the overdue countdown is dropped, so the ones after it move down
    // by one index.
    ASSERT_EQ(store->events().size(), 5u);
    EXPECT_EQ(store->events()[0].date, at(newYork(), 2027, 1, 11, 8, 50));
    EXPECT_TRUE(store->events()[0].isEnabled);
    // A single alarm that was missed is only switched off; its date stays.
    EXPECT_FALSE(store->events()[1].isEnabled);
    EXPECT_EQ(store->events()[1].date, once.date);
    EXPECT_EQ(store->events()[2].id, reminder.id);
    EXPECT_FALSE(store->events()[2].isEnabled);
    EXPECT_EQ(store->events()[3], future);
    // Switched off and past, it is left exactly as it was.
    EXPECT_EQ(store->events()[4], switchedOff);
    EXPECT_EQ(notifications.pending.count(countdown.id.uuidString()), 0u);
    EXPECT_EQ(notifications.pending.size(), 2u); // the daily alarm and the future reminder
    // What was saved is what the store holds.
    EXPECT_EQ(decodeClockEvents(*defaults->data(WidgetSettings::clockEvents.name)), store->events());
}

// A new run of the application asks again for every enabled event still ahead,
// with the time left from now; the ones switched off stay unasked.
TEST_F(ClockEventsStoreTests, StartUpSchedulesEveryEnabledFutureEventAgain) {
    const Date now = clock.now();
    ClockEvent alarm = event(ClockEvent::Kind::alarm, now + 3600, true);
    ClockEvent reminder = event(ClockEvent::Kind::reminder, now + 60);
    ClockEvent countdown = event(ClockEvent::Kind::countdown, now + 300);
    ClockEvent switchedOff = event(ClockEvent::Kind::alarm, now + 120);
    switchedOff.isEnabled = false;
    store({alarm, reminder, countdown, switchedOff});

    auto store = makeStore();
    // Three of the four: the alarm that is switched off gets no request.
    EXPECT_EQ(notifications.pending.size(), 3u);
    for (const auto& [event, interval] :
         std::vector<std::pair<ClockEvent, double>>{{alarm, 3600}, {reminder, 60}, {countdown, 300}}) {
        ASSERT_EQ(notifications.pending.count(event.id.uuidString()), 1u);
        // The interval counts from the start of this store, not from when the event was first set.
        EXPECT_DOUBLE_EQ(notifications.pending[event.id.uuidString()].interval, interval);
    }
    EXPECT_EQ(notifications.pending.count(switchedOff.id.uuidString()), 0u);
    // `pending` is keyed by id and would hide a request made twice; the count of additions would
    // not.
    EXPECT_EQ(notifications.added.size(), 3u) << "each asked for once";
}

// The store wakes the application only for an event it will fire: at the next
// enabled one's date, approached a minute at a time, and not at all with none.
TEST_F(ClockEventsStoreTests, TheStoreWaitsOnlyForTheNextEnabledEvent) {
    const Date now = clock.now();
    ClockEvent switchedOff = event(ClockEvent::Kind::alarm, now + 30);
    switchedOff.isEnabled = false;
    struct Case {
        const char* name;
        std::vector<ClockEvent> events;
        std::optional<double> wake; // seconds from now
    };
    const Case cases[] = {
        {"nothing set", {}, std::nullopt},
        {"only an alarm switched off", {switchedOff}, std::nullopt},
        {"a reminder in ten seconds", {switchedOff, event(ClockEvent::Kind::reminder, now + 10)}, 10.0},
        {"an alarm in an hour", {event(ClockEvent::Kind::alarm, now + 3600)}, 60.0},
    };
    for (const Case& each : cases) {
        // This must come before the local `store` below, which hides the fixture's method of the
        // same name.
        store(each.events);
        // The queue is shared by the process. Clearing it before the store is built leaves the
        // store's own wake-up as the only work that can be found.
        MainQueue::shared().removeAllWork();
        auto store = makeStore();
        const std::optional<Date> due = MainQueue::shared().nextDueDate();
        if (each.wake) {
            ASSERT_TRUE(due.has_value()) << each.name;
            EXPECT_DOUBLE_EQ(due->secondsSince(now), *each.wake) << each.name;
        } else {
            EXPECT_FALSE(due.has_value()) << each.name;
        }
    }
}

TEST_F(ClockEventsStoreTests, AFarAlarmRingsAtItsDateAndThenNothingWaits) {
    MainQueue::shared().removeAllWork();
    auto store = makeStore();
    // Reached in waits of up to a minute, so this also checks that the waits chain and end on the
    // date itself: silent half a second before, sounding on it.
    store->addAlarm(clock.now() + 3600, "", false);
    clock.advance(3599.5);
    EXPECT_TRUE(sounds.played().empty());
    clock.advance(0.5);
    EXPECT_EQ(sounds.played(), std::vector<std::string>{"Radar"});
    // The alarm switched itself off after ringing, so the store has no further event to wake for.
    EXPECT_FALSE(MainQueue::shared().nextDueDate().has_value());
}

TEST_F(ClockEventsStoreTests, EventsOfAKindSortByDateAndNextPrefersListOrderOnTies) {
    auto store = makeStore();
    // Added with the later date first, so that list order and date order differ.
    const UUID late = store->addReminder(clock.now() + 600, "late");
    const UUID first = store->addReminder(clock.now() + 60, "first");
    // One minute from now, the same instant as "first" but later in the list.
    const UUID tie = store->addCountdown(1, "tie");
    const auto reminders = store->events(ClockEvent::Kind::reminder);
    ASSERT_EQ(reminders.size(), 2u);
    EXPECT_EQ(reminders[0].id, first);
    EXPECT_EQ(reminders[1].id, late);
    // "first" and "tie" are both due at 09:01, and the earlier in the list wins. With "first"
    // switched off, "tie" is next, and with all three off there is none.
    EXPECT_EQ(store->next()->id, first);
    store->setEnabled(false, first);
    EXPECT_EQ(store->next()->id, tie);
    store->setEnabled(false, tie);
    store->setEnabled(false, late);
    EXPECT_FALSE(store->next());
}

TEST_F(ClockEventsStoreTests, SwitchingAnAlarmOnRollsItToTheNextOccurrenceButAReminderKeepsItsDate) {
    auto store = makeStore();
    const UUID alarm = store->addAlarm(at(newYork(), 2027, 1, 10, 9, 1), "", false);
    const UUID reminder = store->addReminder(clock.now() + 30, "");
    // At 09:02 both have fired, the reminder at 09:00:30 and the alarm at 09:01, and both are
    // switched off.
    clock.advance(120);
    store->setEnabled(true, alarm);
    store->setEnabled(true, reminder);
    // 09:01 has passed today, so the alarm moves to tomorrow. The reminder keeps its date of
    // 09:00:30 although that is already past.
    EXPECT_EQ(store->events()[0].date, at(newYork(), 2027, 1, 11, 9, 1));
    EXPECT_EQ(store->events()[1].date, at(newYork(), 2027, 1, 10, 9, 0, 30));
    // The passed reminder completes again at the next tick: a sound, then off.
    sounds.clearPlayed();
    clock.advance(1);
    EXPECT_EQ(sounds.played(), (std::vector<std::string>{"Ping"}));
    EXPECT_FALSE(store->events()[1].isEnabled);
}

TEST_F(ClockEventsStoreTests, StoredFormLoadsExtraKeysAndMissingDurationButOneBadElementEmptiesIt) {
    // `colour` is not a key of an event. It is ignored, so the element still loads.
    const std::string good = R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","kind":"alarm","title":"Wake",)"
                             R"("date":820000000.5,"repeatsDaily":true,"isEnabled":true,"colour":"red"})";
    // The second list has a null duration and loads; its countdown is long overdue but switched
    // off, so start-up leaves it in place. The next two pair a good element with one of an unknown
    // kind and one without a title, and each loses the good element too.
    const std::pair<std::string, size_t> cases[] = {
        {"[" + good + "]", 1},
        {R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","kind":"countdown","title":"","date":1,)"
         R"("repeatsDaily":false,"isEnabled":false,"duration":null}])",
         1},
        {"[" + good +
             R"(,{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E50","kind":"timer","title":"",)"
             R"("date":1,"repeatsDaily":false,"isEnabled":true}])",
         0},
        {"[" + good +
             R"(,{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E50","kind":"alarm",)"
             R"("date":1,"repeatsDaily":false,"isEnabled":true}])",
         0},
        {"not json", 0},
    };
    for (const auto& [text, count] : cases) {
        defaults->set(WidgetSettings::clockEvents.name, PlistValue(PlistValue::Data(text.begin(), text.end())));
        auto store = makeStore();
        EXPECT_EQ(store->events().size(), count) << text;
    }
    const std::string text = "[" + good + "]";
    // Decoded directly, not through a store, whose start-up may move the date of an overdue alarm.
    // The half second must survive both reading and writing.
    auto decoded = decodeClockEvents(PlistValue::Data(text.begin(), text.end()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ((*decoded)[0].date, Date::fromReferenceDate(820000000.5));
    EXPECT_EQ(decodeClockEvents(encodeClockEvents(*decoded)), decoded);
}

TEST_F(ClockEventsStoreTests, AnUnreadableListIsKeptAsideAndLoggedBeforeTheFirstOverwrite) {
    // The first element is well formed, but the second has an unknown kind and no other keys, so
    // the list as a whole can't be read and "Keep me" would be lost by an overwrite.
    const std::string text = R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","kind":"alarm","title":"Keep me",)"
                             R"("date":820000000,"repeatsDaily":true,"isEnabled":true},{"kind":"timer"}])";
    const PlistValue::Data bytes(text.begin(), text.end());
    defaults->set(WidgetSettings::clockEvents.name, PlistValue(bytes));
    // Capturing starts before the store is built, so that what it logs while loading or saving is
    // seen.
    auto log = Log::captureForTesting();

    auto store = makeStore();
    EXPECT_TRUE(store->events().empty());
    EXPECT_EQ(defaults->data(WidgetSettings::clockEvents.name), bytes); // loading alone writes nothing
    EXPECT_FALSE(defaults->contains(WidgetSettings::clockEventsUndecodable.name));

    // The first save. It puts the old bytes under the second key before the list holding only
    // "New" replaces them.
    store->addAlarm(at(newYork(), 2027, 1, 10, 10, 0), "New", false);
    EXPECT_EQ(defaults->data(WidgetSettings::clockEventsUndecodable.name), bytes);
    EXPECT_TRUE(log.contains(WidgetSettings::clockEventsUndecodable.name));
    EXPECT_EQ(decodeClockEvents(*defaults->data(WidgetSettings::clockEvents.name))->size(), 1u);

    // Only the first overwrite sets the bytes aside; later saves leave them.
    store->addCountdown(1, "");
    // By now the main key holds a readable list; setting that aside as well would wipe out the
    // bytes being kept.
    EXPECT_EQ(defaults->data(WidgetSettings::clockEventsUndecodable.name), bytes);
}

} // namespace
} // namespace harbex

namespace harbex {
namespace {

TEST(ClockEventsStoreDaylightSavingTests, ADailyAlarmRollsAcrossBothChangesAtItsWallTime) {
    using namespace testing_clock;
    // Saturday 13 March 2027, 02:29 in New York; that night 02:00–03:00 is skipped.
    ManualClock clock(at(newYork(), 2027, 3, 13, 2, 29));
    auto defaults = UserDefaults::inMemory("ClockEventsStoreDaylightSavingTests");
    RecordingNotificationCenter notifications;
    SystemSounds sounds;
    // Declared after everything it points to, so it is destroyed first.
    ClockEventsStore store({defaults, &notifications, &sounds, [] { return newYork(); }});
    const UUID id = store.addAlarm(at(newYork(), 2027, 3, 13, 2, 30), "", true);
    // 02:30 on the 13th is still EST, five hours behind UTC, and one minute ahead of the clock.
    EXPECT_EQ(store.events()[0].date, utc(2027, 3, 13, 7, 30));

    clock.advance(60);
    EXPECT_EQ(sounds.played(), (std::vector<std::string>{"Radar"}));
    // The skipped 02:30 becomes 03:00 EDT, 23 hours of elapsed time later.
    EXPECT_EQ(store.events()[0].date, utc(2027, 3, 14, 7, 0));
    // From 07:30 UTC on the 13th to 07:00 UTC on the 14th is 23.5 hours, half an hour short of a
    // day because the alarm falls on the end of the gap.
    EXPECT_DOUBLE_EQ(notifications.pending[id.uuidString()].interval, 23.5 * 3600);
    clock.advance(23.5 * 3600);
    EXPECT_EQ(sounds.played().size(), 2u);
    // The roll takes its hour and minute from the event's stored date, which reads 03:00 since the
    // change, so the following day is 03:00 as well.
    EXPECT_EQ(store.events()[0].date, at(newYork(), 2027, 3, 15, 3, 0));
}

} // namespace
} // namespace harbex
